// Answer latency of both engines over 1,000 buyer messages against knowledge
// bases of 10,000 and 100,000 records (--records=N,N... for others): the
// classic engine (AnswerForMessage, each search opening the full-text index
// afresh as the robot does) and the ranked engine with its gate (the same
// message through AnswerEngine, the check for a changed knowledge base
// included), p50 and p99 per message; for the ranked engine also the build
// of its index from records in memory, and the whole rebuild from the
// knowledge base file with the threshold's derivation; the peak resident
// memory of the process.
//
//   bench_answer [--records=N,N...] [DICT_DB]
// DICT_DB defaults to $SABELI_DICT, else build/data/dict.db beside the
// program, else a dictionary made from jieba's word list into a temporary folder.
#include "Latency.h"
#include "TeaShop.h"

#include "answer/AnswerChoice.h"
#include "answer/AnswerEngine.h"
#include "answer/RankedIndex.h"
#include "kb/KnowledgeBase.h"
#include "answer/WordSources.h"
#include "app/RobotSession.h"
#include "text/ChineseAnalyzer.h"
#include "text/DictionaryBuilder.h"
#include "text/Segmenter.h"

#include <CLucene.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

} // namespace

int main(int argc, char **argv) {
    QCoreApplication qapp(argc, argv);
    QStringList args = qapp.arguments().mid(1);
    QList<int> counts{10000, 100000};
    for (qsizetype i = 0; i < args.size(); ++i)
        if (args[i].startsWith(QLatin1String("--records="))) {
            counts.clear();
            for (const QString &n : args[i].mid(10).split(QLatin1Char(',')))
                counts << n.toInt();
            args.removeAt(i--);
        }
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
            AnswerForMessage(searcher, classicTopics, false, buyer, message, plain);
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
