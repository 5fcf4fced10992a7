/*
 * Finds the sample data and loads it. The record file goes through the normal import, then the
 * same file is read again for its TOPIC lines, and a second file adds rich text to imported
 * answers. Both later steps only update rows that already exist and count each update that
 * succeeds.
 */
#include "kb/SampleKnowledge.h"

#include "base/InstallLayout.h"
#include "kb/KbLogging.h"
#include "kb/Keywords.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace sabeli {

QString sampleFolder() {
    const QString env = qEnvironmentVariable("SABELI_RES");
    if (!env.isEmpty())
        return env.endsWith(QLatin1Char('/')) ? env : env + QLatin1Char('/');
    const QString installed = installedDataFolder(QCoreApplication::applicationDirPath());
    // An installed folder counts only when it actually holds the record file.
    if (!installed.isEmpty() && QFileInfo(installed + QStringLiteral("sample-kb.txt")).isFile())
        return installed;
    return QStringLiteral(SABELI_SOURCE_DIR "/res/");
}

namespace {

QString chopCr(const QString &line) {
    return line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
}

int giveSeededTopicsTheirKeywords(KnowledgeBase &kb, const QStringList &lines) {
    int given = 0;
    for (const QString &raw : lines) {
        const QString line = chopCr(raw);
        if (!line.startsWith(QStringLiteral("TOPIC##")))
            continue;
        // Skips the seven-character prefix; the rest must be exactly four fields: id, name,
        // encoded keywords and a number.
        const QStringList f = line.mid(7).split(QStringLiteral("##"));
        if (f.size() != 4)
            continue;
        const int id = f[0].toInt();
        const RowSet rows = kb.selectTopic(id);
        if (rows.count() != 1)
            continue;
        const Row &topic = rows.at(0);
        try {
            // Only a topic with the same name and no keyword yet is changed, so a topic that
            // already has keywords keeps them.
            if (topic.text(u"name") != f[1] || !topic.optionalText(u"keyword").value_or(QString()).isEmpty())
                continue;
        } catch (const DbError &e) {
            qCWarning(lcKb) << "sample: topic" << id << "cannot be read:" << e.description();
            continue;
        }
        if (kb.updateTopic(id, f[1], decodeField(f[2]), f[3].toInt()))
            ++given;
    }
    return given;
}

int giveRichAnswers(KnowledgeBase &kb, const QStringList &lines) {
    int given = 0;
    for (const QString &raw : lines) {
        const QString line = chopCr(raw);
        const qsizetype sep = line.indexOf(QStringLiteral("##"));
        // A line without "##", or with nothing before it, names no question.
        if (sep <= 0)
            continue;
        const QString question = line.left(sep);
        const QString rtf = decodeField(line.mid(sep + 2));
        for (const Row &r : kb.selectForExport(question, QaScope::everything())) {
            try {
                // Stored questions carry their keywords, so only the bare question has to match
                // exactly.
                if (splitQuestion(r.text(u"question")).question != question)
                    continue;
                if (kb.updateAnswer(r.integer(u"id"), r.text(u"answer"), rtf))
                    ++given;
            } catch (const DbError &e) {
                qCWarning(lcKb) << "sample: a record cannot be read:" << e.description();
            }
        }
    }
    return given;
}

} // namespace

SampleLoadResult loadSampleKnowledge(KnowledgeBase &kb, const QString &folder) {
    SampleLoadResult r;
    const QString records = folder + QStringLiteral("sample-kb.txt");
    r.import = importKnowledgeFile(kb, records);
    // A file that could not be opened ends the load with only the import result.
    if (!r.import.opened)
        return r;
    QStringList lines;
    if (readAnsiLines(records, lines))
        r.topicKeywords = giveSeededTopicsTheirKeywords(kb, lines);
    // The lines list is reused; if the rich file cannot be read, richAnswers stays 0.
    if (readAnsiLines(folder + QStringLiteral("sample-kb-rich.txt"), lines))
        r.richAnswers = giveRichAnswers(kb, lines);
    return r;
}

} // namespace sabeli
