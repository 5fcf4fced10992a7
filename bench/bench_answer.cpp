// Answer latency of both engines over 1,000 buyer messages against knowledge
// bases of 10,000 and 100,000 records (--records=N,N... for others): the
// classic engine (answerForMessage, each search opening the full-text index
// afresh as the robot does) and the ranked engine with its gate (the same
// message through AnswerEngine, the check for a changed knowledge base
// included), p50 and p99 per message; for the ranked engine also the build
// of its index from records in memory, and the whole rebuild from the
// knowledge base file with the threshold's derivation; the peak resident
// memory of the process.
//
//   bench_answer [--records=N,N...] [--xapian] [DICT_DB]
//   bench_answer --robot=N,N... [DICT_DB]
// --robot: only the robot's start, each in a process of its own over a
// knowledge base and full-text index of N generated records written here:
// the seller's words, the dictionary and the answer engine to the first
// answer, with the threshold saved by an earlier start and without it
// (derived aside), and the peak and current resident memory of that process.
// --xapian: also Xapian's BM25 over the same records and messages, the same
// terms (bench/bench_xapian.py under /usr/bin/python3, python3-xapian),
// beside the ranking alone.
// With --keep=DIR they are written under DIR and kept, for a profiler to run
// one start alone: bench_answer --start=DIR/robotN [DICT_DB].
// DICT_DB defaults to $SABELI_DICT, else build/data/dict.db beside the
// program, else a dictionary made from jieba's word list into a temporary folder.
#include "Latency.h"
#include "TeaShop.h"

#include "answer/AnswerChoice.h"
#include "answer/AnswerEngine.h"
#include "answer/RankedIndex.h"
#include "kb/KnowledgeBase.h"
#include "answer/TextStartupWords.h"
#include "app/RobotSession.h"
#include "text/ChineseAnalyzer.h"
#include "text/DictionaryBuilder.h"
#include "text/Segmenter.h"

#include <CLucene.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace sabeli;

namespace {

using namespace teashop;

std::vector<RankedRecord> rankedRecords(const std::vector<Record> &records) {
    std::vector<RankedRecord> out;
    out.reserve(records.size());
    int id = 0;
    for (const Record &r : records) {
        QStringList pieces = r.question.split(QStringLiteral("||"), Qt::SkipEmptyParts);
        const QString question = pieces.isEmpty() ? QString() : pieces.takeFirst();
        out.push_back({++id, question, pieces, r.answer, {}, r.ku, r.parent});
    }
    return out;
}

// Times `answer` (the plain answer sent, empty when none) over the
// messages, after a warm-up, and counts what it sent and how much was right.
template <typename Answer>
Latency measure(const std::vector<Message> &messages, Sent &sent, Answer answer) {
    for (size_t i = 0; i < 50 && i < messages.size(); ++i)
        answer(QStringLiteral("warm"), messages[i].text);
    std::vector<double> ms;
    ms.reserve(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        const QString buyer = QStringLiteral("buyer%1").arg(i % 40);
        const auto start = std::chrono::steady_clock::now();
        const QString given = answer(buyer, messages[i].text);
        ms.push_back(secondsSince(start) * 1000);
        count(sent, messages[i], given);
    }
    Latency l = latencyOf(ms);
    l.answered = sent.sent;
    return l;
}

long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS"); 0 when unreadable.
long statusKiB(const char *name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB$").arg(QLatin1String(name)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLong();
}

class NoEvents : public EventSink {
public:
    void reportEvent(const QString &) override {}
};

// The child of --robot: the robot's start over FOLDER (data.db, index/,
// message.txt) to its first answer.
int startRobot(const QString &folder, const QStringList &args) {
    const auto begin = std::chrono::steady_clock::now();
    QTemporaryDir temp;
    Lexicon lexicon;
    NoEvents quiet;
    NullMessages messages;
    KnowledgeBase kb;
    if (!kb.openLocal(folder + QStringLiteral("/data.db"))) {
        std::fprintf(stderr, "cannot open the knowledge base: %s\n", qPrintable(kb.lastError()));
        return 1;
    }
    TextStartupWords words(lexicon, findDictionary(args, temp), quiet);
    kb.loadStartupWords(messages, quiet, &words);
    TextTools tools = textToolsOf(lexicon);
    QFile messageFile(folder + QStringLiteral("/message.txt"));
    messageFile.open(QIODevice::ReadOnly);
    const QString message = QString::fromUtf8(messageFile.readAll());
    AnswerEngine engine(kb, folder + QStringLiteral("/index"), tools);
    TopicContext topics;
    const AnswerOutcome outcome = engine.answer(topics, AnswerSettings(), QStringLiteral("b"), message);
    const double seconds = secondsSince(begin);
    const long hwm = statusKiB("VmHWM"), rss = statusKiB("VmRSS");
    const bool aside = engine.ranked().buildingAside();
    engine.ranked().finishAside();
    std::printf("RESULT start_s=%.4f hwm_kb=%ld rss_kb=%ld aside=%d finished_hwm_kb=%ld sure=%d\n", seconds, hwm, rss,
                int(aside), statusKiB("VmHWM"), int(outcome.sure));
    return 0;
}

// --robot: writes each knowledge base and starts a robot over it twice.
int robotStarts(const QList<int> &counts, const QString &keep, const QStringList &args) {
    QTemporaryDir temp;
    const QDir under(keep.isEmpty() ? temp.path() : keep);
    Lexicon lexicon;
    openLexicon(lexicon, args, temp);
    for (int count : counts) {
        const Shop shop = makeShop(count);
        QStringList stored;
        for (const Record &r : shop.records)
            stored << r.question;
        addQuestionKeywords(lexicon.userWords, stored);
        const QString folder = under.filePath(QStringLiteral("robot%1").arg(count));
        writeIndex(folder + QStringLiteral("/index"), shop.records, lexicon);
        KnowledgeBase kb;
        if (!writeKnowledgeBase(kb, folder + QStringLiteral("/data.db"), shop.records)) {
            std::fprintf(stderr, "cannot write the knowledge base: %s\n", qPrintable(kb.lastError()));
            return 1;
        }
        std::mt19937 rng(20261216u + unsigned(count));
        QFile message(folder + QStringLiteral("/message.txt"));
        message.open(QIODevice::WriteOnly);
        message.write(makeMessages(shop, 1, rng).front().text.toUtf8());
        message.close();
        // The first start derives the threshold (aside) and saves it; the
        // second takes it up.
        for (const char *how : {"deriving the threshold aside", "with the saved threshold"}) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--start=") + folder} + args);
            child.waitForFinished(-1);
            const QString out = QString::fromUtf8(child.readAllStandardOutput());
            const QRegularExpressionMatch m = QRegularExpression(
                QStringLiteral("start_s=(\\S+) hwm_kb=(\\d+) rss_kb=(\\d+) aside=(\\d) finished_hwm_kb=(\\d+)")).match(out);
            if (child.exitCode() != 0 || !m.hasMatch()) {
                std::fprintf(stderr, "the robot's start failed: %s%s\n", qPrintable(out),
                             child.readAllStandardError().constData());
                return 1;
            }
            std::printf("robot %d records, %s: first answer after %.3f s, peak resident %.1f MB, resident %.1f MB%s\n",
                        count, how, m.captured(1).toDouble(), m.captured(2).toDouble() / 1024,
                        m.captured(3).toDouble() / 1024,
                        m.captured(4) == QLatin1String("1")
                            ? qPrintable(QStringLiteral(", after the derivation peak %1 MB")
                                             .arg(m.captured(5).toDouble() / 1024, 0, 'f', 1))
                            : "");
        }
    }
    return 0;
}

// Xapian's figures over the same records and messages (see --xapian).
struct Reference {
    bool ok = false;
    double p50 = 0, p99 = 0;
};

Reference xapianOver(const std::vector<RankedRecord> &records, const std::vector<Message> &messages,
                     const QString &file) {
    MatchNormaliser normaliser;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    const auto normalised = [&](const QString &text) {
        return QString::fromStdU32String(normaliser.normalise(text)).toUtf8();
    };
    for (const RankedRecord &r : records) {
        QByteArray line = "R\t" + normalised(r.question);
        for (const QString &k : r.keywords)
            line += ' ' + normalised(k);
        out.write(line + '\n');
    }
    for (const Message &m : messages)
        out.write("M\t" + normalised(m.text) + '\n');
    out.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(SABELI_SOURCE_DIR "/bench/bench_xapian.py"), file});
    python.waitForFinished(-1);
    const QString result = QString::fromUtf8(python.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("p50_ms=(\\S+) p99_ms=(\\S+)")).match(result);
    if (!m.hasMatch()) {
        std::fprintf(stderr, "xapian: %s\n", python.readAllStandardError().constData());
        return {};
    }
    return {true, m.captured(1).toDouble(), m.captured(2).toDouble()};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication qapp(argc, argv);
    QStringList args = qapp.arguments().mid(1);
    QList<int> counts{10000, 100000};
    bool robot = false;
    bool xapian = false;
    QString keep;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i].startsWith(QLatin1String("--start=")))
            return startRobot(args[i].mid(8), args.mid(i + 1));
        robot = robot || args[i].startsWith(QLatin1String("--robot="));
        if (args[i] == QLatin1String("--xapian")) {
            xapian = true;
            args.removeAt(i--);
            continue;
        }
        if (args[i].startsWith(QLatin1String("--keep="))) {
            keep = args[i].mid(7);
            args.removeAt(i--);
            continue;
        }
        if (args[i].startsWith(QLatin1String("--records=")) || args[i].startsWith(QLatin1String("--robot="))) {
            counts.clear();
            for (const QString &n : args[i].section(QLatin1Char('='), 1).split(QLatin1Char(',')))
                counts << n.toInt();
            args.removeAt(i--);
        }
    }
    if (robot)
        return robotStarts(counts, keep, args);
    QTemporaryDir temp;
    Lexicon lexicon;
    openLexicon(lexicon, args, temp);
    TextTools tools = textToolsOf(lexicon);

    std::printf("%-8s %-8s %7s %9s %9s %9s %9s %9s %12s %14s\n", "engine", "records", "sent", "right", "p50 ms",
                "p99 ms", "mean ms", "max ms", "build s", "rebuild+gate s");
    for (int count : counts) {
        const Shop shop = makeShop(count);
        const std::vector<Record> &records = shop.records;
        QStringList stored;
        for (const Record &r : records)
            stored << r.question;
        addQuestionKeywords(lexicon.userWords, stored);
        const QString folder = temp.filePath(QStringLiteral("index%1").arg(count));
        auto start = std::chrono::steady_clock::now();
        writeIndex(folder, records, lexicon);
        const double classicBuild = secondsSince(start);

        std::mt19937 rng(20261216u + unsigned(count));
        const std::vector<Message> messages = makeMessages(shop, 1000, rng);

        QaSearcher searcher(folder, tools);
        TopicContext classicTopics;
        Sent classicSent;
        const Latency classic = measure(messages, classicSent, [&](const QString &buyer, const QString &message) {
            QString plain;
            answerForMessage(searcher, classicTopics, false, buyer, message, plain);
            return plain;
        });
        std::printf("%-8s %-8d %6.1f%% %8.1f%% %9.3f %9.3f %9.3f %9.3f %12.3f %14s\n", "classic", count,
                    100 * classicSent.share(), 100 * classicSent.precision(), classic.p50, classic.p99, classic.mean,
                    classic.max, classicBuild, "-");

        // The ranked index from records in memory, as often as fits in a few seconds.
        MatchNormaliser normaliser;
        const std::vector<RankedRecord> ranked = rankedRecords(records);
        double best = 1e9;
        for (int pass = 0; pass < 5; ++pass) {
            RankedIndex index;
            start = std::chrono::steady_clock::now();
            index.build(ranked, {}, normaliser);
            best = std::min(best, secondsSince(start));
        }
        {
            // The ranking alone: skipping what cannot matter against scoring
            // every posting, over the same prepared questions.
            RankedIndex index;
            index.build(ranked, {}, normaliser);
            std::vector<RankedQuery> queries;
            for (const Message &m : messages)
                queries.push_back(index.prepare(m.text, normaliser));
            const RankOptions options{.highestKu = 0};
            auto time = [&](auto rank) {
                std::vector<double> ms;
                for (const RankedQuery &q : queries) {
                    const auto t = std::chrono::steady_clock::now();
                    rank(q);
                    ms.push_back(secondsSince(t) * 1000);
                }
                return latencyOf(ms);
            };
            const Latency every = time([&](const RankedQuery &q) { return index.rankEveryPosting(q, options); });
            const Latency pruned = time([&](const RankedQuery &q) { return index.rank(q, options); });
            std::printf("         ranking alone: every posting p50 %.3f p99 %.3f ms, pruned p50 %.3f p99 %.3f ms\n",
                        every.p50, every.p99, pruned.p50, pruned.p99);
            if (xapian) {
                const Reference x =
                    xapianOver(ranked, messages, temp.filePath(QStringLiteral("xapian%1.tsv").arg(count)));
                if (x.ok)
                    std::printf("         xapian bm25, same terms: p50 %.3f p99 %.3f ms; pruned / xapian: p50 %.2fx "
                                "p99 %.2fx\n",
                                x.p50, x.p99, pruned.p50 / x.p50, pruned.p99 / x.p99);
            }
        }
        KnowledgeBase kb;
        if (!writeKnowledgeBase(kb, temp.filePath(QStringLiteral("data%1.db").arg(count)), records)) {
            std::fprintf(stderr, "cannot write the knowledge base: %s\n", qPrintable(kb.lastError()));
            return 1;
        }
        AnswerEngine engine(kb, folder, tools);
        start = std::chrono::steady_clock::now();
        engine.ranked().rebuild();
        const double rebuild = secondsSince(start);
        TopicContext rankedTopics;
        const AnswerSettings settings;
        Sent rankedSent;
        const Latency gated = measure(messages, rankedSent, [&](const QString &buyer, const QString &message) {
            return engine.answer(rankedTopics, settings, buyer, message).plain;
        });
        std::printf("%-8s %-8d %6.1f%% %8.1f%% %9.3f %9.3f %9.3f %9.3f %12.3f %14.3f\n", "ranked", count,
                    100 * rankedSent.share(), 100 * rankedSent.precision(), gated.p50, gated.p99, gated.mean,
                    gated.max, best, rebuild);
        std::printf("         threshold %.3f (%s from %d questions)\n", engine.ranked().threshold(),
                    engine.ranked().calibration().derived ? "derived" : "default",
                    engine.ranked().calibration().asked);
        // A start of the robot: a connection and an engine of their own, to
        // the first answer; with the threshold saved by the build above, and
        // without it (then derived aside while the fallback answers).
        const auto startToFirstAnswer = [&] {
            const auto begin = std::chrono::steady_clock::now();
            KnowledgeBase again;
            again.openLocal(temp.filePath(QStringLiteral("data%1.db").arg(count)));
            AnswerEngine started(again, folder, tools);
            TopicContext t;
            started.answer(t, settings, QStringLiteral("b"), messages.front().text);
            const double s = secondsSince(begin);
            started.ranked().finishAside();
            return s;
        };
        const double withSaved = startToFirstAnswer();
        QFile::remove(folder + QStringLiteral("/threshold.sabeli"));
        const double withoutSaved = startToFirstAnswer();
        std::printf("         start to the first answer: %.3f s with the saved threshold, %.3f s deriving it aside\n",
                    withSaved, withoutSaved);
    }
    std::printf("peak resident memory: %ld KiB\n", peakKiB());
    return 0;
}
