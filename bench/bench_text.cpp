// Speed of the Chinese word cutter and of the index rebuild.
//
//   bench_text [--passes=N] [--records=N]
//   bench_text --write-corpus=FILE      (only writes the corpus)
//   bench_text --phase=disk|memory|rebuild CORPUS [--passes=N] [--records=N]
//
// Builds a corpus of modern Chinese from the manual pages of manpages-zh,
// then runs, each in its own process so that peak memory is its own:
//   disk     segmentText per line, dictionary dict.db on disk (the robot's way)
//   memory   the same cutter over an in-memory set of the same words (the limit)
//   jieba    jieba's own cutting, HMM off and on (bench/bench_jieba.py)
//   rebuild  rebuildIndex of a knowledge base of N records (default 10,000)
// and prints one table. Needs build/data/dict.db (scripts/data.sh).
#include "answer/IndexBuilder.h"
#include "kb/KnowledgeBase.h"
#include "text/Segmenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// jieba's word list, used only by the memory phase. The text before the first space on each line
// is taken as a word.
const char *kJiebaWords = "/usr/lib/python3/dist-packages/jieba/dict.txt";

// ru_maxrss is the largest resident size this process has reached, in kilobytes on Linux. It never
// goes down, which is why each phase runs in a process of its own.
long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

QString binDir() {
    return QCoreApplication::applicationDirPath();
}

QString dictionaryPath() {
    return binDir() + QStringLiteral("/../data/dict.db");
}

// Text lines of the Chinese manual pages, roff requests and escapes removed.
QStringList manualPageLines() {
    // The command runs through sh so the *.gz glob is expanded, and it is given up to 120 seconds.
    QProcess zcat;
    zcat.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("zcat /usr/share/man/zh_CN/man1/*.gz")});
    zcat.waitForFinished(120000);
    const QString all = QString::fromUtf8(zcat.readAllStandardOutput());
    // This removes font escapes in the forms \fX, \f(XX and \f[...].
    static const QRegularExpression font(QStringLiteral(R"(\\f(\[[^\]]*\]|\(..|.))"));
    // This removes \(xx and \[...] named characters and the one-character escapes \& \/ \, \| \^
    // \%.
    static const QRegularExpression special(QStringLiteral(R"(\\\(..|\\\[[^\]]*\]|\\[&/,|^%])"));
    QStringList lines;
    for (QString line : all.split(QLatin1Char('\n'))) {
        // Lines starting with '.' or '\'' are roff requests and carry no running text.
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            continue;
        line.remove(font);
        line.remove(special);
        // This runs after the regex removals, so a \- or \e left in the line still becomes a plain
        // hyphen or a backslash.
        line.replace(QLatin1String("\\-"), QLatin1String("-"));
        line.replace(QLatin1String("\\e"), QLatin1String("\\"));
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

QStringList readLines(const QString &file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    // Empty lines are dropped, so every line handed to the cutters or used as a record has text.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

struct CutResult {
    qint64 chars = 0;
    qint64 words = 0;
    double seconds = 0;
};

// Best of `passes` passes of segmentText over every line.
CutResult cutLines(const QStringList &lines, sabeli::Lexicon &lexicon, int passes) {
    CutResult r;
    for (const QString &l : lines)
        r.chars += l.size();
    double best = 1e30;
    for (int p = 0; p < passes + 1; ++p) {  // the first pass warms the caches
        qint64 words = 0;
        const auto t0 = Clock::now();
        for (const QString &l : lines) {
            const QString cut = sabeli::segmentText(l, lexicon);
            // Words are counted as the spaces in the cut text plus one: "我 爱 茶" gives 3, and an
            // empty cut gives 0.
            words += cut.isEmpty() ? 0 : cut.count(QLatin1Char(' ')) + 1;
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (p > 0)
            best = std::min(best, s);
        r.words = words;
    }
    r.seconds = best;
    return r;
}

void printCut(const CutResult &r, double extra = 0) {
    // Prints a "RESULT key=value ..." line on stdout for runPhase and value() to parse.
    // chars_per_s is chars divided by the best pass's seconds.
    std::printf("RESULT chars=%lld words=%lld seconds=%.4f chars_per_s=%.0f init_s=%.3f peak_kb=%ld\n",
                (long long)r.chars, (long long)r.words, r.seconds, r.chars / r.seconds, extra, peakKb());
}

int phaseDisk(const QString &corpus, int passes) {
    const QStringList lines = readLines(corpus);
    sabeli::Lexicon lexicon;
    const auto t0 = Clock::now();
    lexicon.dictionary.setFile(dictionaryPath());
    lexicon.dictionary.openDictionary();
    lexicon.dictionary.setReady(true);
    // init covers only opening dict.db and marking it ready, not reading the corpus.
    const double init = std::chrono::duration<double>(Clock::now() - t0).count();
    printCut(cutLines(lines, lexicon, passes), init);
    return 0;
}

int phaseMemory(const QString &corpus, int passes) {
    const QStringList lines = readLines(corpus);
    sabeli::Lexicon lexicon;
    const auto t0 = Clock::now();
    // The dictionary is never set up here, so the cutter works only from the user words loaded
    // from jieba's list. The load time is reported as init.
    QFile f(QString::fromLatin1(kJiebaWords));
    f.open(QIODevice::ReadOnly);
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0)
            lexicon.userWords.addUserWord(QString::fromUtf8(line.left(blank)));
    }
    const double init = std::chrono::duration<double>(Clock::now() - t0).count();
    printCut(cutLines(lines, lexicon, passes), init);
    return 0;
}

class SilentMessages : public sabeli::MessageSink {
public:
    // Messages go to stderr, which runPhase forwards, because stdout must carry only the RESULT
    // line. confirm() always answers no.
    void message(const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    bool confirm(const QString &) override { return false; }
};

int phaseRebuild(const QString &corpus, int records, int passes, bool withoutDictionary) {
    const QStringList lines = readLines(corpus);
    QTemporaryDir dir;
    sabeli::KnowledgeBase kb;
    if (!kb.openLocal(dir.filePath(QStringLiteral("data.db")))) {
        std::fprintf(stderr, "cannot create the knowledge base\n");
        return 1;
    }
    // Questions and answers from the corpus; every fifth has keywords.
    // One batch: the knowledge base's own transaction, which an insert
    // cannot take inside a transaction opened around it.
    kb.beginBatch();
    for (int i = 0; i < records; ++i) {
        QString question = lines[(i * 2) % lines.size()].left(60);
        if (i % 5 == 0)
            question += QStringLiteral("||关键词%1||型号%2").arg(i % 50).arg(i);
        const QString answer = lines[(i * 2 + 1) % lines.size()] + lines[(i * 7 + 3) % lines.size()];
        if (!kb.insertQuestion(question, answer, 1 + i % 9, i % 2,
                               i % 3 == 0 ? QStringLiteral("{\\rtf1 x}") : QString())) {
            std::fprintf(stderr, "cannot store record %d: %s\n", i, qPrintable(kb.lastError()));
            return 1;
        }
    }
    if (!kb.endBatch()) {
        std::fprintf(stderr, "cannot store the records: %s\n", qPrintable(kb.lastError()));
        return 1;
    }
    sabeli::Lexicon lexicon;
    lexicon.dictionary.setFile(dictionaryPath());
    lexicon.dictionary.openDictionary();
    // Without the dictionary every Chinese character is a word: what the
    // index library itself costs.
    lexicon.dictionary.setReady(!withoutDictionary);
    SilentMessages messages;
    sabeli::NullProgress progress;
    sabeli::IndexBuilder builder(kb, dir.filePath(QStringLiteral("index")), messages, lexicon);
    std::vector<double> times;
    // The same builder rebuilds the same records passes times. The sorted times give best = front
    // and median = middle element, so 3 passes report the second-fastest as the median.
    for (int p = 0; p < passes; ++p) {
        const auto t0 = Clock::now();
        if (!builder.rebuildIndex(progress))
            return 1;
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("RESULT records=%d best_s=%.3f median_s=%.3f peak_kb=%ld\n", records, times.front(),
                times[times.size() / 2], peakKb());
    // Full-text shutdown happens after the last rebuild, before the process exits.
    sabeli::shutdownFullText();
    return 0;
}

// Runs a phase in its own process and returns its RESULT line.
QString runPhase(const QString &program, const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    p.waitForFinished(-1);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("RESULT ")))
            return line.mid(7);
    return QStringLiteral("failed (exit %1)").arg(p.exitCode());
}

QString value(const QString &result, const QString &key) {
    for (const QString &kv : result.split(QLatin1Char(' ')))
        if (kv.startsWith(key + QLatin1Char('=')))
            return kv.mid(key.size() + 1);
    return QStringLiteral("?");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int passes = 3;
    int records = 10000;
    QString phase;
    QString corpus;
    // Unrecognised arguments are taken as the corpus path, and the last one wins. The offsets 9,
    // 10 and 8 are the lengths of "--passes=", "--records=" and "--phase=".
    for (const QString &a : args) {
        if (a.startsWith(QLatin1String("--passes=")))
            passes = a.mid(9).toInt();
        else if (a.startsWith(QLatin1String("--records=")))
            records = a.mid(10).toInt();
        else if (a.startsWith(QLatin1String("--write-corpus=")))
            phase = a;
        else if (a.startsWith(QLatin1String("--phase=")))
            phase = a.mid(8);
        else
            corpus = a;
    }
    // The whole --write-corpus argument was kept in phase, so the path is what follows its
    // 15-character prefix.
    if (phase.startsWith(QLatin1String("--write-corpus="))) {
        QFile f(phase.mid(15));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(manualPageLines().join(QLatin1Char('\n')).toUtf8() + '\n');
        return 0;
    }
    if (phase == QLatin1String("disk"))
        return phaseDisk(corpus, passes);
    if (phase == QLatin1String("memory"))
        return phaseMemory(corpus, passes);
    if (phase == QLatin1String("rebuild"))
        return phaseRebuild(corpus, records, passes, false);
    // The dictionary-free rebuild runs only when asked for by name; the full run below starts only
    // "rebuild".
    if (phase == QLatin1String("rebuild-nodict"))
        return phaseRebuild(corpus, records, passes, true);

    // The dictionary check guards only the full run. A phase started directly goes straight to its
    // own code above.
    if (!QFile::exists(dictionaryPath())) {
        std::fprintf(stderr, "bench_text: %s is missing; run scripts/data.sh\n", qPrintable(dictionaryPath()));
        return 1;
    }
    QTemporaryDir dir;
    const QString corpusFile = dir.filePath(QStringLiteral("corpus.txt"));
    const QStringList lines = manualPageLines();
    {
        QFile f(corpusFile);
        f.open(QIODevice::WriteOnly);
        f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    // Lengths are counted in UTF-16 code units, with isCjk deciding the Chinese count.
    qint64 chars = 0;
    qint64 cjk = 0;
    for (const QString &l : lines) {
        chars += l.size();
        for (QChar c : l)
            cjk += sabeli::isCjk(c) ? 1 : 0;
    }
    std::printf("corpus: manpages-zh man1, %lld lines, %lld UTF-16 code units (%lld CJK)\n",
                (long long)lines.size(), (long long)chars, (long long)cjk);
    std::printf("passes: best of %d (after one warm-up pass for the C++ cutters)\n\n", passes);

    // The binary re-runs itself with --phase=..., so each C++ cutter's load time and peak memory
    // belong to its own process.
    const QString self = QCoreApplication::applicationFilePath();
    const QString script = QStringLiteral(SABELI_SOURCE_DIR "/bench/bench_jieba.py");
    // The four phases run one after another, in the order listed, while the array is initialised.
    struct Row {
        const char *name;
        QString result;
    } rows[] = {
        {"segmentText, dict.db on disk", runPhase(self, {QStringLiteral("--phase=disk"), corpusFile,
                                                         QStringLiteral("--passes=%1").arg(passes)})},
        {"same cutter, in-memory word set", runPhase(self, {QStringLiteral("--phase=memory"), corpusFile,
                                                            QStringLiteral("--passes=%1").arg(passes)})},
        {"jieba HMM off", runPhase(QStringLiteral("/usr/bin/python3"),
                                   {script, corpusFile, QStringLiteral("off"), QString::number(passes)})},
        {"jieba HMM on", runPhase(QStringLiteral("/usr/bin/python3"),
                                  {script, corpusFile, QStringLiteral("on"), QString::number(passes)})},
    };
    // Peak MB is peak_kb / 1024. A failed phase shows "?" in the text columns and 0.0 MB.
    std::printf("%-34s %12s %10s %9s %10s %10s\n", "cutter", "chars/s", "seconds", "words", "load s", "peak MB");
    for (const Row &r : rows)
        std::printf("%-34s %12s %10s %9s %10s %10.1f\n", r.name, qPrintable(value(r.result, QStringLiteral("chars_per_s"))),
                    qPrintable(value(r.result, QStringLiteral("seconds"))),
                    qPrintable(value(r.result, QStringLiteral("words"))),
                    qPrintable(value(r.result, QStringLiteral("init_s"))),
                    value(r.result, QStringLiteral("peak_kb")).toDouble() / 1024.0);
    const double disk = value(rows[0].result, QStringLiteral("chars_per_s")).toDouble();
    const double memory = value(rows[1].result, QStringLiteral("chars_per_s")).toDouble();
    const double jiebaOff = value(rows[2].result, QStringLiteral("chars_per_s")).toDouble();
    // The ratios are printed only when all three speeds parsed as positive. For example, 2,000,000
    // chars/s on disk against 500,000 for jieba prints 4.00x.
    if (disk > 0 && jiebaOff > 0 && memory > 0)
        std::printf("\ndisk / jieba HMM off: %.2fx   in-memory / disk: %.2fx\n", disk / jiebaOff, memory / disk);

    // The rebuild runs with the dictionary ready, using the same corpus file, record count and
    // pass count as the table above.
    const QString rebuild = runPhase(self, {QStringLiteral("--phase=rebuild"), corpusFile,
                                            QStringLiteral("--records=%1").arg(records),
                                            QStringLiteral("--passes=%1").arg(passes)});
    std::printf("\nRebuildIndex of %d records (dict.db on disk): best %s s, median %s s, peak %.1f MB\n", records,
                qPrintable(value(rebuild, QStringLiteral("best_s"))),
                qPrintable(value(rebuild, QStringLiteral("median_s"))),
                value(rebuild, QStringLiteral("peak_kb")).toDouble() / 1024.0);
    return 0;
}
