// From a saved edit to the next answer that uses it, at 10,000 and 100,000
// records (--records=N,N... for others): the edit is written by a second
// connection, as another program or seat would, and the engine takes it in
// from the change journal at its next answer. For both engines, p50 and p99
// over 20 edits; beside it the whole rebuild of the ranked index with its
// threshold, which is what every edit used to cost, in the same run. Then the
// answer latency (the engine's part of a tick) while a build runs aside,
// against the latency without one.
//
//   bench_edit [--records=N,N...] [DICT_DB]
#include "Latency.h"
#include "TeaShop.h"

#include "answer/AnswerEngine.h"
#include "answer/IndexBuilder.h"
#include "kb/KnowledgeBase.h"
#include "answer/TextStartupWords.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace sabeli;
using namespace teashop;

namespace {

constexpr int kEdits = 20;

struct EditTimes {
    Latency latency;
    int missed = 0;  // edits whose next answer did not use them
};

// Edits a record through `writer`, then times the engine's next answer to
// that record's question, which must carry the new wording.
EditTimes timeEdits(KnowledgeBase &writer, AnswerEngine &engine, const AnswerSettings &settings,
                    const std::vector<Record> &records, std::mt19937 &rng, const char *tag) {
    TopicContext topics;
    std::vector<double> ms;
    EditTimes out;
    std::uniform_int_distribution<int> pick(0, int(records.size()) - 1);
    for (int e = 0; e < kEdits; ++e) {
        const int i = pick(rng);
        const int id = i + 1;
        const QString question = records[size_t(i)].question.section(QStringLiteral("||"), 0, 0);
        const QString answer = QStringLiteral("%1 新答案 %2 %3").arg(QLatin1String(tag)).arg(e).arg(records[size_t(i)].answer);
        if (!writer.updateAnswer(id, answer, QString())) {
            std::fprintf(stderr, "edit failed: %s\n", qPrintable(writer.lastError()));
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        const AnswerOutcome got = engine.answer(topics, settings, QStringLiteral("buyer%1").arg(e), question);
        ms.push_back(secondsSince(start) * 1000);
        if (got.plain != answer && got.bestAnswer != answer)
            ++out.missed;
    }
    out.latency = latencyOf(ms);
    return out;
}

Latency answerLatency(AnswerEngine &engine, const QStringList &messages, const std::function<bool()> &goOn) {
    TopicContext topics;
    const AnswerSettings settings;
    std::vector<double> ms;
    for (int i = 0; goOn() && i < 100000; ++i) {
        const auto start = std::chrono::steady_clock::now();
        engine.answer(topics, settings, QStringLiteral("b%1").arg(i % 40), messages[i % messages.size()]);
        ms.push_back(secondsSince(start) * 1000);
    }
    Latency l = latencyOf(ms);
    l.answered = int(ms.size());
    return l;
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

    std::printf("%-8s %-8s %12s %12s %8s %16s\n", "engine", "records", "edit p50 ms", "edit p99 ms", "missed",
                "full rebuild ms");
    for (int count : counts) {
        const Shop shop = makeShop(count);
        const std::vector<Record> &records = shop.records;
        QStringList stored;
        for (const Record &r : records)
            stored << r.question;
        addQuestionKeywords(lexicon.userWords, stored);
        const QString folder = temp.filePath(QStringLiteral("index%1").arg(count));
        writeIndex(folder, records, lexicon);
        const QString file = temp.filePath(QStringLiteral("data%1.db").arg(count));
        KnowledgeBase kb;
        if (!writeKnowledgeBase(kb, file, records)) {
            std::fprintf(stderr, "cannot write the knowledge base: %s\n", qPrintable(kb.lastError()));
            return 1;
        }
        KnowledgeBase writer;  // another program on the same file
        if (!writer.openLocal(file))
            return 1;

        AnswerEngine engine(kb, folder, tools);
        engine.followFullText(lexicon);
        engine.followChanges();  // the full-text index starts following
        auto start = std::chrono::steady_clock::now();
        engine.ranked().rebuild();
        const double rebuildMs = secondsSince(start) * 1000;

        std::mt19937 rng(20261217u + unsigned(count));
        AnswerSettings ranked;
        ranked.threshold = 0.0;  // the answer is the best record, sure or not
        const EditTimes r = timeEdits(writer, engine, ranked, records, rng, "r");
        std::printf("%-8s %-8d %12.3f %12.3f %8d %16.1f\n", "ranked", count, r.latency.p50, r.latency.p99, r.missed,
                    rebuildMs);
        engine.ranked().finishAside();
        AnswerSettings classic;
        classic.engine = EngineKind::Classic;
        const EditTimes c = timeEdits(writer, engine, classic, records, rng, "c");
        std::printf("%-8s %-8d %12.3f %12.3f %8d %16s\n", "classic", count, c.latency.p50, c.latency.p99, c.missed, "-");
        engine.ranked().finishAside();

        // The answers while the threshold is derived again aside, against
        // those without work aside.
        const QStringList messages = textsOf(makeMessages(shop, 1000, rng));
        int left = 1000;
        const Latency quiet = answerLatency(engine, messages, [&] { return left-- > 0; });
        writer.updateAnswer(1, QStringLiteral("再改一次"), QString());
        engine.followChanges();
        const bool aside = engine.ranked().buildingAside();
        const Latency during = answerLatency(engine, messages, [&] { return engine.ranked().buildingAside(); });
        std::printf("         answers without work aside: p50 %.3f ms p99 %.3f ms (%d)\n", quiet.p50, quiet.p99,
                    quiet.answered);
        std::printf("         answers during a build aside%s: p50 %.3f ms p99 %.3f ms (%d)\n",
                    aside ? "" : " (none was started)", during.p50, during.p99, during.answered);
    }
    return 0;
}
