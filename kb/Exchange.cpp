#include "kb/Exchange.h"

#include "base/CodePage.h"
#include "base/Numbers.h"

#include <QFile>

namespace sabeli {

namespace {

const QString kSep = QStringLiteral("##");
const QString kTopicTag = QStringLiteral("TOPIC##");
const QString kRecordTag = QStringLiteral("QA##");
const QString kEscapedBreak = QStringLiteral("\\r\\n");
const QString kCrLf = QStringLiteral("\r\n");

// The four fields of a tagged line once its tag is removed; false when one of
// the three separators is missing. The last field is the rest of the line.
bool splitFour(const QString &line, QString (&fields)[4]) {
    const qsizetype a = line.indexOf(kSep);
    if (a < 0)
        return false;
    const qsizetype b = line.indexOf(kSep, a + 2);
    if (b < 0)
        return false;
    const qsizetype c = line.indexOf(kSep, b + 2);
    if (c < 0)
        return false;
    fields[0] = line.left(a);
    fields[1] = line.mid(a + 2, b - a - 2);
    fields[2] = line.mid(b + 2, c - b - 2);
    fields[3] = line.mid(c + 2);
    for (QString &f : fields)
        f = unescapeLineBreaks(f);
    return true;
}

int legacyTopic(const QString &category) {
    static const QStringList names{QStringLiteral("售前相关"), QStringLiteral("售后相关"),
                                   QStringLiteral("在售宝贝"), QStringLiteral("物流相关")};
    const qsizetype i = names.indexOf(category);
    return i < 0 ? 1 : int(i) + 2;
}

QString withoutFinalCr(const QString &line) {
    return line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
}

void importChatRecord(KnowledgeBase &kb, const QStringList &lines, ImportResult &r) {
    qsizetype first = 0;
    if (!lines.isEmpty() && withoutFinalCr(lines[0]).isEmpty())
        first = 1;
    if (first >= lines.size())
        return;
    const QString head = withoutFinalCr(lines[first]);
    const qsizetype colon = head.indexOf(QLatin1Char(':'));
    const QString own = colon < 0 ? head : head.left(colon);
    const QString ownParen = own + QLatin1Char('(');
    const QString ownColon = own + QLatin1Char(':');

    QString question, answer;
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QString line = withoutFinalCr(lines[i]);
        QString text;
        if (!chatMessageText(line, text)) {
            question.clear();
            answer.clear();
            continue;
        }
        if (!line.contains(ownParen) && !line.contains(ownColon)) {
            question = text.startsWith(QStringLiteral("【群发】")) ? QString() : text;
            answer.clear();
        } else {
            answer = text.contains(QStringLiteral("本人不在，请发送")) ? QString() : text;
        }
        if (!question.isEmpty() && !answer.isEmpty()) {
            ++r.examined;
            if (!answerFits(answer))
                ++r.tooLong;
            else if (kb.insertSelfLearned(question, answer))
                ++r.imported;
            question.clear();
            answer.clear();
        }
    }
}

void importTaggedOrLegacy(KnowledgeBase &kb, const QStringList &lines, ImportResult &r) {
    for (const QString &raw : lines) {
        QString line = withoutFinalCr(raw);
        QString f[4];
        if (line.contains(kTopicTag)) {
            line.remove(kTopicTag);
            ++r.examined;
            if (splitFour(line, f) &&
                kb.insertTopicWithId(toInt(f[0]), f[1], f[2], toInt(f[3])))
                ++r.imported;
        } else if (line.contains(kRecordTag)) {
            line.remove(kRecordTag);
            ++r.examined;
            if (!splitFour(line, f))
                continue;
            if (!answerFits(f[3]))
                ++r.tooLong;
            else if (kb.insertImportedQuestion(f[2], f[3], toInt(f[1]), toInt(f[0])))
                ++r.imported;
        } else {
            if (r.examined == 1)
                kb.seedTopics();
            ++r.examined;
            const qsizetype a = line.indexOf(kSep);
            const qsizetype b = a < 0 ? -1 : line.indexOf(kSep, a + 2);
            if (b < 0)
                continue;
            const int topic = legacyTopic(line.left(a));
            const QString question = line.mid(a + 2, b - a - 2);
            const QString answer = line.mid(b + 2);
            if (!answerFits(answer))
                ++r.tooLong;
            else if (kb.insertImportedQuestion(question, answer, topic, kAutomaticBase))
                ++r.imported;
        }
    }
}

} // namespace

QString ImportResult::message() const {
    if (!opened)
        return QStringLiteral("无法打开文件 %1").arg(path);
    QString text = QStringLiteral("一共 %1 条记录, 成功导入 %2 条记录").arg(examined).arg(imported);
    if (tooLong > 0)
        text += QStringLiteral("，其中 %1 条的答案太长（最多 %2 个字），没有导入").arg(tooLong).arg(kMaxAnswerChars);
    return text;
}

QString ExportResult::message() const {
    return QStringLiteral("一共导出了 %1 条记录").arg(written);
}

QString escapeLineBreaks(const QString &field) {
    QString out = field;
    out.replace(kCrLf, kEscapedBreak);
    // A line feed without its carriage return would still end the line and
    // split the record in two; it is written as a whole line break.
    out.replace(QLatin1Char('\n'), kEscapedBreak);
    return out;
}

QString unescapeLineBreaks(const QString &field) {
    QString out = field;
    out.replace(kEscapedBreak, kCrLf);
    return out;
}

QString topicLine(int id, const QString &name, const QString &keyword, int parent) {
    return kTopicTag + QString::number(id) + kSep + escapeLineBreaks(name) + kSep +
           escapeLineBreaks(keyword) + kSep + QString::number(parent);
}

QString recordLine(int ku, int parent, const QString &question, const QString &answer) {
    return kRecordTag + QString::number(ku) + kSep + QString::number(parent) + kSep +
           escapeLineBreaks(question) + kSep + escapeLineBreaks(answer);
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

ImportResult importKnowledgeLines(KnowledgeBase &kb, const QStringList &lines) {
    ImportResult r;
    if (lines.isEmpty())
        return r;
    if (!lines.first().contains(kSep))
        importChatRecord(kb, lines, r);
    else
        importTaggedOrLegacy(kb, lines, r);
    return r;
}

ImportResult importKnowledgeFile(KnowledgeBase &kb, const QString &path) {
    QStringList lines;
    if (!readAnsiLines(path, lines)) {
        ImportResult r;
        r.opened = false;
        r.path = path;
        return r;
    }
    ImportResult r = importKnowledgeLines(kb, lines);
    r.path = path;
    return r;
}

ExportResult exportKnowledgeFile(KnowledgeBase &kb, const QString &path, QaScope scope,
                                 const QString &keyword) {
    ExportResult r;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        r.complete = false;
        r.error = file.errorString();
        return r;
    }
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
        if (file.write(bytes) != bytes.size())
            throw DbError(file.errorString());
    };
    try {
        RowSet topics;
        switch (scope.kind) {
        case QaScope::Kind::Everything: topics = kb.selectTopicsForTree(); break;
        case QaScope::Kind::Base: topics = kb.selectTopicsOfBase(scope.value); break;
        case QaScope::Kind::Topic: topics = kb.selectTopic(scope.value); break;
        }
        topics.throwIfFailed();
        for (const Row &t : topics)
            writeLine(topicLine(t.integer(u"id"), t.text(u"name"), t.optionalText(u"keyword").value_or(QString()),
                                t.integer(u"parent")));
        const RowSet records = kb.selectForExport(keyword, scope);
        records.throwIfFailed();
        for (const Row &q : records) {
            writeLine(recordLine(q.integer(u"ku"), q.integer(u"parent"), q.text(u"question"), q.text(u"answer")));
            ++r.written;
        }
    } catch (const DbError &e) {
        r.complete = false;
        r.error = e.description();
    }
    file.close();
    return r;
}

QString ExportResult::droppedNote() const {
    if (dropped == 0)
        return QString();
    return QStringLiteral("有 %1 个字符无法保存为 GBK 编码，已略去").arg(dropped);
}

} // namespace sabeli
