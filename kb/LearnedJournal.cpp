/*
 * Keeps self-learned question and answer records that the knowledge base refused in a text file,
 * and feeds them back in order. store() first checks that the record could ever fit. It then calls
 * flush(), which reads the file through waiting(), inserts records from the front until one is
 * refused, and replaces the file with the unstored tail through rewrite(). The new record goes
 * straight into the store only when nothing is left waiting; otherwise append() adds it behind the
 * others, so the order holds. Besides the path, the only state is m_cleanupReported, which limits
 * complaints about an undeletable empty file to one.
 */
#include "kb/LearnedJournal.h"

#include "kb/ExchangeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace sabeli {

namespace {

// Why the store can never take this record; empty when it can.
QString neverFits(const KnowledgeBase &kb, const QString &question, const QString &answer) {
    // The question is checked first; the answer's size is checked only when the question passes,
    // so at most one reason comes back.
    const QString questionProblem = kb.questionLengthProblem(question);
    return questionProblem.isEmpty() ? answerSizeProblem(answer) : questionProblem;
}

QByteArray journalLine(const QString &question, const QString &answer) {
    // The two encoded fields joined by "##" make one UTF-8 line, which splitFields() in waiting()
    // takes apart again; the trailing newline is what marks the line as complete.
    return (encodeField(question, true) + QStringLiteral("##") + encodeField(answer, false)).toUtf8() + '\n';
}

} // namespace

LearnedJournal::LearnedJournal(QString path) : m_path(std::move(path)) {}

std::vector<std::pair<QString, QString>> LearnedJournal::waiting() const {
    std::vector<std::pair<QString, QString>> records;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // A line cut short by a crash has no line end: it was never reported
        // as kept, and is left out.
        if (!line.endsWith('\n'))
            break;
        line.chop(1);
        QStringList fields;
        // A complete line that does not split into two fields is skipped, and reading goes on with
        // the next line.
        if (splitFields(QString::fromUtf8(line), 2, fields))
            records.emplace_back(fields[0], fields[1]);
    }
    return records;
}

bool LearnedJournal::append(const QString &question, const QString &answer) {
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray line = journalLine(question, answer);
    // Success needs all three steps: the whole line written, Qt's buffer handed to the system, and
    // fsync() getting it onto the disk.
    return file.write(line) == line.size() && file.flush() && ::fsync(file.handle()) == 0;
}

bool LearnedJournal::rewrite(const std::vector<std::pair<QString, QString>> &records) {
    if (records.empty())
        return QFile::remove(m_path) || !QFileInfo::exists(m_path);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const auto &[question, answer] : records)
        file.write(journalLine(question, answer));
    // QSaveFile writes to a separate file and commit() puts it in place of the journal, so a
    // failure leaves the old journal whole.
    return file.commit();
}

int LearnedJournal::flush(KnowledgeBase &kb, EventSink &events) {
    std::vector<std::pair<QString, QString>> records = waiting();
    if (records.empty()) {
        // An empty journal waits for nothing; one that cannot be removed
        // would be read at every look, so the seller hears of it once.
        const QFileInfo file(m_path);
        if (file.exists() && file.size() == 0 && !QFile::remove(m_path) && !m_cleanupReported) {
            m_cleanupReported = true;
            events.reportEvent(QStringLiteral("无法删除空的 %1，请检查文件夹的权限")
                                   .arg(QDir::toNativeSeparators(m_path)));
        }
        return 0;
    }
    size_t stored = 0;
    size_t dropped = 0;
    std::vector<std::pair<QString, QString>> left;
    // Example: five records wait, the second is too long and the fourth is refused. The first and
    // third are stored, the second is reported and dropped, and left holds the fourth and fifth,
    // so 2 is returned. Records after the refused one are not checked until the next flush.
    for (size_t i = 0; i < records.size(); ++i) {
        const auto &[question, answer] = records[i];
        const QString tooLong = neverFits(kb, question, answer);
        if (!tooLong.isEmpty()) {
            events.reportEvent(QStringLiteral("自学内容无法保存：%1（问题：%2）").arg(tooLong, question.left(30)));
            ++dropped;
            continue;
        }
        if (!kb.insertSelfLearned(question, answer)) {
            left.assign(records.begin() + qsizetype(i), records.end());
            break;
        }
        ++stored;
    }
    // The file is replaced only when something left it; when the very first record is refused, the
    // journal stays as it was.
    if (stored + dropped > 0 && !rewrite(left)) {
        // The file still holds records that are now in the store: better
        // twice than lost, but say so.
        events.reportEvent(QStringLiteral("无法更新 %1：已写入知识库的自学内容以后可能再写入一次")
                               .arg(QDir::toNativeSeparators(m_path)));
    }
    if (stored > 0)
        events.reportEvent(QStringLiteral("知识库可以写入了：%1 条等待中的自学内容已写入，还有 %2 条等待")
                               .arg(stored)
                               .arg(left.size()));
    return int(left.size());
}

bool LearnedJournal::store(KnowledgeBase &kb, const QString &question, const QString &answer, EventSink &events) {
    const QString tooLong = neverFits(kb, question, answer);
    if (!tooLong.isEmpty()) {
        events.reportEvent(QStringLiteral("自学内容无法保存：%1（问题：%2）").arg(tooLong, question.left(30)));
        return false;
    }
    // A non-zero count means older records still wait, so the insert is skipped by short-circuit
    // and the new record goes to the journal behind them.
    if (flush(kb, events) == 0 && kb.insertSelfLearned(question, answer))
        return true;
    const QString why = kb.describeFailure(kb.lastError());
    if (!append(question, answer)) {
        events.reportEvent(QStringLiteral("自学内容丢失：知识库无法写入（%1），%2 也无法写入")
                               .arg(why, QDir::toNativeSeparators(m_path)));
        return false;
    }
    events.reportEvent(QStringLiteral("知识库暂时无法写入（%1）：自学内容已记在 %2，稍后自动写入")
                           .arg(why, QDir::toNativeSeparators(m_path)));
    return true;
}

} // namespace sabeli
