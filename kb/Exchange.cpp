#include "kb/Exchange.h"

#include "base/CodePage.h"
#include "base/Numbers.h"
#include "kb/ExchangeSheet.h"
#include "kb/KbLogging.h"
#include "kb/Keywords.h"
#include "kb/SqlDialect.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <limits>
#include <vector>

namespace sabeli {

namespace {

const QString kSep = QStringLiteral("##");
const QString kTopicTag = QStringLiteral("TOPIC##");
const QString kRecordTag = QStringLiteral("QA##");
const QString kCrLf = QStringLiteral("\r\n");

// How often the progress hears of an import between commits.
constexpr qint64 kProgressLines = 256;

int legacyTopic(const QString &category) {
    static const QStringList names{QStringLiteral("售前相关"), QStringLiteral("售后相关"),
                                   QStringLiteral("在售宝贝"), QStringLiteral("物流相关")};
    const qsizetype i = names.indexOf(category);
    return i < 0 ? 1 : int(i) + 2;
}

// A field quoted in a reason, cut so that a reason stays one short line.
QString shown(const QString &field) {
    constexpr qsizetype kShown = 20;
    return field.size() > kShown ? field.left(kShown) + QStringLiteral("…") : field;
}

// The decimal integer in `text` when it lies within [low, high].
bool numberIn(const QString &text, qint64 low, qint64 high, int &value) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < low || v > high)
        return false;
    value = int(v);
    return true;
}

QString fieldCountReason(int fields) {
    return QStringLiteral("字段不全：应有 %1 个以 ## 分隔的字段").arg(fields);
}

// Why a question or answer cannot be stored as it is; empty when it can.
QString textReason(const KnowledgeBase &kb, const QString &question, const QString &answer) {
    if (splitQuestion(question).question.trimmed().isEmpty())
        return QStringLiteral("问题为空");
    if (answer.trimmed().isEmpty())
        return QStringLiteral("答案为空");
    return kb.questionLengthProblem(question);
}

// Failures of the store itself rather than of one record: every later write
// would fail the same way, so the import stops at the first.
bool storeRefusesWrites(const QString &engineError) {
    static const char *const clues[] = {"readonly", "read-only", "permission denied", "denied", "disk is full",
                                        "no space", "i/o error", "locked", "busy", "gone away", "lost connection"};
    for (const char *clue : clues)
        if (engineError.contains(QLatin1String(clue), Qt::CaseInsensitive))
            return true;
    return false;
}

// The pieces of a line that a lone CR before a record tag splits: a writer
// that ended a line with CR alone, in a file whose other lines end with LF.
QStringList linesOf(const QString &text) {
    QStringList pieces;
    qsizetype from = 0;
    for (qsizetype cr = text.indexOf(QLatin1Char('\r')); cr >= 0; cr = text.indexOf(QLatin1Char('\r'), cr + 1)) {
        const QStringView after = QStringView(text).mid(cr + 1);
        if (after.startsWith(kTopicTag) || after.startsWith(kRecordTag)) {
            pieces.append(text.mid(from, cr - from));
            from = cr + 1;
        }
    }
    pieces.append(from == 0 ? text : text.mid(from));
    return pieces;
}

class Importer {
public:
    Importer(KnowledgeBase &kb, ImportResult &r, ImportSource &reader, Progress *progress)
        : m_kb(kb), m_r(r), m_reader(reader), m_progress(progress) {}

    void run() {
        if (m_progress)
            m_progress->begin(ProgressPhase::Import, m_reader.size());
        loadTopics();
        m_batched = m_kb.beginBatch();
        TextLine first;
        if (m_reader.next(first)) {
            m_lines = first.number;
            if (!first.text.contains(kSep))
                chatRecord(first);
            else
                taggedOrLegacy(first);
        }
        if (!m_stopped && !m_cancelled && !m_reader.error().isEmpty())
            stop(m_reader.error());
        if (!m_stopped)
            commit(false);
        if (m_stopped)
            m_kb.abandonBatch();
        else if (m_cancelled) {
            m_r.complete = false;
            m_r.cancelled = true;
        }
        if (m_progress) {
            m_progress->advance({m_reader.position(), m_lines, m_r.imported});
            m_progress->end();
        }
    }

private:
    // The next line, or false at the end, once the import stopped or when
    // the progress asks to cancel. A cancel commits the records stored so
    // far (whole records, one statement each) rather than undoing them: the
    // count shown is what stays, and whatever else the program wrote while
    // the batch was open is kept too.
    bool next(TextLine &line) {
        if (m_stopped || m_cancelled)
            return false;
        if (m_progress && m_progress->cancelled()) {
            m_cancelled = true;
            return false;
        }
        if (!m_reader.next(line))
            return false;
        m_lines = line.number;
        if (m_progress && m_lines % kProgressLines == 0)
            m_progress->advance({m_reader.position(), m_lines, m_r.imported});
        return true;
    }

    void reject(qint64 line, const QString &reason) {
        ++m_r.failureCount;
        if (m_r.failures.size() < ImportResult::kMaxListedFailures)
            m_r.failures.append({line, reason});
    }

    // One examined line: stored through `write` unless `reason` rejects it.
    // `answer` is checked against the store's size limit.
    template <typename Write>
    void examine(const TextLine &line, QString reason, const QString &answer, Write write) {
        ++m_r.examined;
        // A line that could not be read says so, whatever its fields seem.
        if (!line.problem.isEmpty())
            reason = line.problem;
        if (!reason.isEmpty()) {
            reject(line.number, reason);
            return;
        }
        if (!answerFits(answer)) {
            ++m_r.tooLong;
            reject(line.number, answerSizeProblem(answer));
            return;
        }
        const bool stored = write();
        ++m_statements;
        if (stored) {
            ++m_r.imported;
            if (m_batched)
                m_uncommitted.push_back(line.number);
        } else if (m_kb.batchLost() || storeRefusesWrites(m_kb.lastError())) {
            const QString why = m_kb.describeFailure(m_kb.lastError());
            stop(why);
            reject(line.number, QStringLiteral("数据库没有保存：%1").arg(why));
            return;
        } else {
            reject(line.number, QStringLiteral("数据库没有保存：%1").arg(m_kb.lastError()));
        }
        if (m_statements >= kImportBatchStatements)
            commit();
    }

    // An examined line whose row the knowledge base holds already.
    void alreadyThere() {
        ++m_r.examined;
        ++m_r.alreadyThere;
    }

    void loadTopics() {
        m_topics.clear();
        for (const Row &t : m_kb.selectTopicsForTree()) {
            try {
                m_topics.insert(t.integer(u"id"), t.optionalText(u"name").value_or(QString()));
            } catch (const DbError &e) {
                qCWarning(lcKb) << "import: a topic without an id is passed over:" << e.description();
            }
        }
    }

    // What identifies a record for "already there": its topic, question and
    // answer as the store keeps them.
    QByteArray recordKey(int parent, const QString &question, const QString &answer) const {
        const bool server = m_kb.dialect() == Dialect::MariaDB;
        // Line ends do not tell records apart: a spreadsheet program keeps
        // a CR LF of a cell as LF.
        const QByteArray q = sheetCellText(server ? toServerText(question) : question).toUtf8();
        const QByteArray a = sheetCellText(server ? toServerText(answer) : answer).toUtf8();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(QByteArray::number(parent) + ':' + QByteArray::number(q.size()) + ':');
        hash.addData(q);
        hash.addData(a);
        return hash.result();
    }

    bool recordKnown(int parent, const QString &question, const QString &answer) {
        if (!m_recordsLoaded) {
            m_recordsLoaded = true;
            for (const Row &r : m_kb.query(QStringLiteral("select parent, question, answer from t_qa"))) {
                try {
                    m_records.insert(recordKey(r.integer(u"parent"), r.optionalText(u"question").value_or(QString()),
                                               r.optionalText(u"answer").value_or(QString())));
                } catch (const DbError &e) {
                    qCWarning(lcKb) << "import: a record without a topic is passed over:" << e.description();
                }
            }
        }
        return m_records.contains(recordKey(parent, question, answer));
    }

    // A record line: already there, or stored through `write` unless
    // `reason` rejects it.
    template <typename Write>
    void examineRecord(const TextLine &line, const QString &reason, int parent, const QString &question,
                       const QString &answer, Write write) {
        if (reason.isEmpty() && line.problem.isEmpty() && recordKnown(parent, question, answer)) {
            alreadyThere();
            return;
        }
        const int before = m_r.imported;
        examine(line, reason, answer, write);
        if (m_r.imported > before)
            m_records.insert(recordKey(parent, question, answer));
    }

    // Statements that are not lines of their own (the seeded topics).
    void counted(int statements) {
        m_statements += statements;
        if (m_batched && m_kb.batchLost())
            stop(m_kb.lastError());
    }

    // `reopen` false at the end: a batch left open would swallow the caller's
    // next writes and lose them when the knowledge base closes.
    void commit(bool reopen = true) {
        m_statements = 0;
        if (!m_batched)
            return;
        if (!m_kb.endBatch()) {
            stop(m_kb.lastError());
            return;
        }
        m_uncommitted.clear();
        if (m_progress)
            m_progress->advance({m_reader.position(), m_lines, m_r.imported});
        m_batched = reopen && m_kb.beginBatch();
    }

    // Ends the import: what was not committed is lost, and each of its lines
    // says so.
    void stop(const QString &why) {
        if (m_stopped)
            return;
        m_stopped = true;
        m_r.complete = false;
        m_r.imported -= int(m_uncommitted.size());
        for (const qint64 line : m_uncommitted)
            reject(line, QStringLiteral("没有保存：导入中断"));
        const qint64 from = m_uncommitted.empty() ? m_lines : m_uncommitted.front();
        m_r.error = QStringLiteral("导入在第 %1 行停止：%2。第 %3 行以前的记录已保存，以后的没有保存")
                        .arg(m_lines)
                        .arg(why)
                        .arg(from);
        m_uncommitted.clear();
    }

    void chatRecord(TextLine line) {
        if (line.text.isEmpty() && !next(line))
            return;
        const QString &head = line.text;
        const qsizetype colon = head.indexOf(QLatin1Char(':'));
        const QString own = colon < 0 ? head : head.left(colon);
        const QString ownParen = own + QLatin1Char('(');
        const QString ownColon = own + QLatin1Char(':');

        QString question, answer;
        do {
            QString text;
            if (!line.problem.isEmpty() || !chatMessageText(line.text, text)) {
                if (!line.problem.isEmpty())
                    reject(line.number, line.problem);
                question.clear();
                answer.clear();
                continue;
            }
            if (!line.text.contains(ownParen) && !line.text.contains(ownColon)) {
                question = text.startsWith(QStringLiteral("【群发】")) ? QString() : text;
                answer.clear();
            } else {
                answer = text.contains(QStringLiteral("本人不在，请发送")) ? QString() : text;
            }
            if (!question.isEmpty() && !answer.isEmpty()) {
                const QString q = question, a = answer;
                examineRecord(line, m_kb.questionLengthProblem(q), kSelfLearnedTopic, q, a,
                              [&] { return m_kb.insertSelfLearned(q, a); });
                question.clear();
                answer.clear();
            }
        } while (next(line));
    }

    void taggedOrLegacy(TextLine line) {
        do {
            if (!line.text.contains(QLatin1Char('\r'))) {
                taggedOrLegacyLine(line);
                continue;
            }
            for (const QString &piece : linesOf(line.text)) {
                TextLine one = line;
                one.text = piece;
                taggedOrLegacyLine(one);
            }
        } while (next(line));
    }

    void taggedOrLegacyLine(const TextLine &line) {
        if (line.text.startsWith(kTopicTag))
            topicLine(line);
        else if (line.text.startsWith(kRecordTag))
            recordLine(line);
        else
            legacyLine(line);
    }

    void topicLine(const TextLine &line) {
        QStringList f;
        QString reason;
        int id = 0, parent = 0;
        if (!splitFields(line.text.mid(kTopicTag.size()), 4, f))
            reason = fieldCountReason(4);
        else if (!numberIn(f[0], 1, kSelfLearnedTopic - 1, id))
            reason = QStringLiteral("主题编号应为 1 到 %1 的整数，这里是“%2”").arg(kSelfLearnedTopic - 1).arg(shown(f[0]));
        else if (f[1].trimmed().isEmpty())
            reason = QStringLiteral("主题名称为空");
        else if (!numberIn(f[3], kAutomaticBase, kManualBase, parent))
            reason = QStringLiteral("主题所属知识库应为 0 或 1，这里是“%1”").arg(shown(f[3]));
        else if (m_topics.contains(id) && line.problem.isEmpty()) {
            const QString existing = m_topics.value(id);
            if (existing == f[1]) {
                alreadyThere();
                return;
            }
            reason = QStringLiteral("主题编号 %1 已经是主题“%2”，文件里的“%3”没有导入").arg(id).arg(shown(existing), shown(f[1]));
        }
        const int before = m_r.imported;
        examine(line, reason, QString(), [&] { return m_kb.insertTopicWithId(id, f[1], f[2], parent); });
        if (m_r.imported > before)
            m_topics.insert(id, f[1]);
    }

    void recordLine(const TextLine &line) {
        QStringList f;
        QString reason;
        int ku = 0, parent = 0;
        if (!splitFields(line.text.mid(kRecordTag.size()), 4, f))
            reason = fieldCountReason(4);
        else if (!numberIn(f[0], kAutomaticBase, kManualBase, ku))
            reason = QStringLiteral("知识库（KU）应为 0 或 1，这里是“%1”").arg(shown(f[0]));
        else if (!numberIn(f[1], 1, std::numeric_limits<int>::max(), parent))
            reason = QStringLiteral("主题编号应为正整数，这里是“%1”").arg(shown(f[1]));
        else
            reason = textReason(m_kb, f[2], f[3]);
        examineRecord(line, reason, parent, f.value(2), f.value(3),
                      [&] { return m_kb.insertImportedQuestion(f[2], f[3], parent, ku); });
    }

    void legacyLine(const TextLine &line) {
        if (m_r.examined == 1) {
            m_kb.seedTopics();
            counted(int(seededTopicNames().size()));
            loadTopics();
        }
        if (m_stopped)
            return;
        const QString &text = line.text;
        const qsizetype a = text.indexOf(kSep);
        const qsizetype b = a < 0 ? -1 : text.indexOf(kSep, a + 2);
        QString reason, question, answer;
        if (text.isEmpty()) {
            reason = QStringLiteral("空行");
        } else if (b < 0) {
            reason = fieldCountReason(3);
        } else {
            question = text.mid(a + 2, b - a - 2);
            answer = text.mid(b + 2);
            reason = textReason(m_kb, question, answer);
        }
        const int topic = a < 0 ? 1 : legacyTopic(text.left(a));
        examineRecord(line, reason, topic, question, answer,
                      [&] { return m_kb.insertImportedQuestion(question, answer, topic, kAutomaticBase); });
    }

    KnowledgeBase &m_kb;
    ImportResult &m_r;
    ImportSource &m_reader;
    Progress *m_progress;
    bool m_batched = false;
    bool m_stopped = false;
    bool m_cancelled = false;
    int m_statements = 0;
    qint64 m_lines = 0;
    std::vector<qint64> m_uncommitted;  // lines stored in the open batch
    QHash<int, QString> m_topics;       // id and name of every topic stored
    QSet<QByteArray> m_records;         // recordKey of every record stored
    bool m_recordsLoaded = false;       // read once, at the first record line
};

} // namespace

QString ImportResult::message() const {
    if (!opened)
        return error.isEmpty() ? QStringLiteral("无法打开文件 %1").arg(path) : error;
    if (cancelled)
        return QStringLiteral("导入已取消：取消前已成功导入 %1 条记录，其余的没有导入").arg(imported);
    QString text = QStringLiteral("一共 %1 条记录, 成功导入 %2 条记录").arg(examined).arg(imported);
    if (alreadyThere > 0 || failureCount > 0)
        text += QStringLiteral("（新增 %1 条，已有 %2 条没有重复导入，%3 条没有导入）")
                    .arg(imported)
                    .arg(alreadyThere)
                    .arg(failureCount);
    if (tooLong > 0)
        text += QStringLiteral("，其中 %1 条的答案太长（最多 %2 个字），没有导入").arg(tooLong).arg(kMaxAnswerChars);
    return text;
}

QString ImportResult::rebuildNote(bool engineUsesTheIndex) const {
    if (!engineUsesTheIndex || imported == 0)
        return QString();
    return QStringLiteral("请重建索引（训练窗口的“重建索引”），新导入的记录才能被找到");
}

QString ExportResult::message() const {
    if (cancelled)
        return QStringLiteral("导出已取消，没有写入导出文件");
    return QStringLiteral("一共导出了 %1 条记录").arg(written);
}

QString topicLine(int id, const QString &name, const QString &keyword, int parent) {
    return kTopicTag + QString::number(id) + kSep + encodeField(name, true) + kSep + encodeField(keyword, true) +
           kSep + QString::number(parent);
}

QString recordLine(int ku, int parent, const QString &question, const QString &answer) {
    return kRecordTag + QString::number(ku) + kSep + QString::number(parent) + kSep + encodeField(question, true) +
           kSep + encodeField(answer, false);
}

bool chatMessageText(const QString &line, QString &text) {
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    if (space != 10 && space != 19)
        return false;
    const qsizetype paren = line.indexOf(QLatin1Char(')'));
    if (paren >= 0) {
        text = line.mid(paren + 2).trimmed();
    } else {
        const qsizetype colon = line.indexOf(QLatin1Char(':'), 20);
        text = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
    }
    return true;
}

bool readAnsiLines(const QString &path, QStringList &lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    lines.clear();
    if (bytes.isEmpty())
        return true;
    // Code page 936 never uses the byte 0x0A inside a character.
    QList<QByteArray> raw = bytes.split('\n');
    if (raw.last().isEmpty())
        raw.removeLast();
    for (const QByteArray &l : raw)
        lines << fromAnsi(l);
    return true;
}

ImportResult importKnowledgeFile(KnowledgeBase &kb, const QString &path, Progress *progress) {
    ImportResult r;
    r.path = path;
    const ExchangeFormat format = exchangeFormatOf(path);
    if (format != ExchangeFormat::Text) {
        QList<SheetRow> rows;
        qint64 size = 0;
        const bool read = format == ExchangeFormat::Csv ? readCsvFile(path, rows, r.encoding, size, r.error)
                                                         : readXlsxFile(path, rows, size, r.error);
        if (!read) {
            r.opened = false;
            r.complete = false;
            return r;
        }
        if (format == ExchangeFormat::Xlsx)
            r.encoding = TextEncoding::Utf8;
        SheetLines lines(std::move(rows), size);
        Importer(kb, r, lines, progress).run();
        return r;
    }
    TextLineReader reader;
    if (!reader.open(path)) {
        r.opened = false;
        r.complete = false;
        r.error = reader.error();
        return r;
    }
    r.encoding = reader.encoding();
    Importer(kb, r, reader, progress).run();
    return r;
}

ExportResult exportKnowledgeFile(KnowledgeBase &kb, const QString &path, QaScope scope, const QString &keyword,
                                 Progress *progress) {
    ExportResult r;
    const ExchangeFormat format = exchangeFormatOf(path);
    // Text and CSV go through a file beside the target that takes its place
    // at the end; a workbook is gathered and written whole at the end.
    QSaveFile file(path);
    QList<QStringList> sheet;
    if (format != ExchangeFormat::Xlsx && !file.open(QIODevice::WriteOnly)) {
        r.complete = false;
        r.error = file.errorString();
        return r;
    }
    auto writeBytes = [&](const QByteArray &bytes) {
        if (file.write(bytes) != bytes.size())
            throw DbError(file.errorString());
    };
    auto writeLine = [&](const QString &line) {
        QByteArray bytes;
        // A character the code page cannot hold (an emoji) is left out, as at
        // every other code-page boundary, and counted; the record goes on.
        if (!toAnsiStrict(line + kCrLf, bytes)) {
            QByteArray ignored;
            for (qsizetype i = 0; i < line.size();) {
                const qsizetype width = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
                if (!toAnsiStrict(line.mid(i, width), ignored))
                    ++r.dropped;
                i += width;
            }
            bytes = toAnsi(line + kCrLf);
        }
        writeBytes(bytes);
    };
    // A spreadsheet row: UTF-8 holds every character, nothing is dropped;
    // a line break inside a cell is LF, as spreadsheet programs keep it.
    auto writeRow = [&](QStringList cells) {
        for (QString &cell : cells)
            cell = sheetCellText(cell);
        if (format == ExchangeFormat::Xlsx)
            sheet.append(cells);
        else
            writeBytes(csvRecord(cells).toUtf8());
    };
    auto writeTopic = [&](int id, const QString &name, const QString &keywords, int parent) {
        if (format == ExchangeFormat::Text)
            writeLine(topicLine(id, name, keywords, parent));
        else
            writeRow({QStringLiteral("TOPIC"), QString::number(id), name, keywords, QString::number(parent)});
    };
    auto writeRecord = [&](int ku, int parent, const QString &question, const QString &answer) {
        if (format == ExchangeFormat::Text)
            writeLine(recordLine(ku, parent, question, answer));
        else
            writeRow({QStringLiteral("QA"), QString::number(ku), QString::number(parent), question, answer});
    };
    try {
        // Spreadsheet programs take a CSV file for UTF-8 by its byte-order mark.
        if (format == ExchangeFormat::Csv)
            writeBytes(QByteArray(kUtf8Bom));
        if (format != ExchangeFormat::Text)
            writeRow(sheetHeader());
        RowSet topics;
        switch (scope.kind) {
        case QaScope::Kind::Everything: topics = kb.selectTopicsForTree(); break;
        case QaScope::Kind::Base: topics = kb.selectTopicsOfBase(scope.value); break;
        case QaScope::Kind::Topic: topics = kb.selectTopic(scope.value); break;
        }
        topics.throwIfFailed();
        for (const Row &t : topics)
            writeTopic(t.integer(u"id"), t.text(u"name"), t.optionalText(u"keyword").value_or(QString()),
                       t.integer(u"parent"));
        const RowSet records = kb.selectForExport(keyword, scope);
        records.throwIfFailed();
        if (progress)
            progress->begin(ProgressPhase::Export, records.count());
        for (const Row &q : records) {
            if (progress && r.written % kProgressLines == 0) {
                progress->advance({r.written});
                if (progress->cancelled()) {
                    r.cancelled = true;
                    break;
                }
            }
            writeRecord(q.integer(u"ku"), q.integer(u"parent"), q.text(u"question"), q.text(u"answer"));
            ++r.written;
        }
    } catch (const DbError &e) {
        r.complete = false;
        r.error = e.description();
    }
    if (r.cancelled)
        r.complete = false;
    // Without a cancel the lines written so far take the file's place, also
    // after a database error (the message says the export is incomplete);
    // a failed write or rename leaves the old file alone.
    QString writeError;
    bool written = true;
    if (format == ExchangeFormat::Xlsx) {
        if (!r.cancelled)
            written = writeXlsxFile(path, sheet, writeError);
    } else if (r.cancelled) {
        file.cancelWriting();
        file.commit();
    } else {
        written = file.commit();
        writeError = file.errorString();
    }
    if (!written && r.complete) {
        r.complete = false;
        r.error = writeError;
    }
    if (progress) {
        progress->advance({r.written});
        progress->end();
    }
    return r;
}

QString ExportResult::droppedNote() const {
    if (dropped == 0)
        return QString();
    return QStringLiteral("有 %1 个字符无法保存为 GBK 编码，已略去").arg(dropped);
}

} // namespace sabeli
