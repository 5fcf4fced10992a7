// The answer panel's active tick over a knowledge base of 10,000 records
// (--records=N for another size): the tick that reads the docked
// conversation from a model desktop, searches and fills the candidate list,
// for a new buyer message and for text the seller is typing; and the
// docking tick of the nine ticks between. Beside each, measured in the same
// run on the same messages, the search alone (the ranked candidates, the
// answer search), and the ratio of the two: what the panel adds to the
// search. p50 and p99 per tick, in milliseconds.
//
//   bench_panel [--records=N] [--messages=N] [DICT_DB]
#include "Latency.h"
#include "TeaShop.h"

#include "answer/AnswerEngine.h"
#include "answer/TextStartupWords.h"
#include "panel/AnswerPanel.h"
#include "settings/SabeliApp.h"
#include "testing/ChatClientLayout.h"
#include "testing/ModelDesktop.h"

#include <cstdio>

using namespace sabeli;
using namespace teashop;

namespace {

// A panel window that only keeps its lines, as the dialog would show them.
class ListOnlyWindow : public PanelWindow {
public:
    bool isPanel(WindowId) override { return false; }
    void dock(const QRect &) override {}
    void placeBehind(WindowId) override {}
    void hidePanel() override {}
    void showLines(const QStringList &l) override { lines = l; }
    void showSelection(int) override {}
    void hideMainWindow() override {}
    QStringList lines;
};

class Sinks : public MessageSink, public EventSink {
public:
    void message(const QString &) override {}
    bool confirm(const QString &) override { return false; }
    void reportEvent(const QString &) override {}
};

void printRow(const char *what, const Latency &l, const Latency *reference) {
    std::printf("%-28s %9.3f %9.3f %9.3f", what, l.p50, l.p99, l.max);
    if (reference && reference->p50 > 0 && reference->p99 > 0)
        std::printf("   x%.2f p50, x%.2f p99", l.p50 / reference->p50, l.p99 / reference->p99);
    std::printf("\n");
}

int takeNumber(QStringList &args, const QString &option, int fallback) {
    for (qsizetype i = 0; i < args.size(); ++i)
        if (args[i].startsWith(option + QLatin1Char('='))) {
            const int n = args[i].mid(option.size() + 1).toInt();
            args.removeAt(i);
            return n > 0 ? n : fallback;
        }
    return fallback;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication qapp(argc, argv);
    QStringList args = qapp.arguments().mid(1);
    const int count = takeNumber(args, QStringLiteral("--records"), 10000);
    const int messageCount = takeNumber(args, QStringLiteral("--messages"), 1000);

    QTemporaryDir temp;
    Lexicon lexicon;
    openLexicon(lexicon, args, temp);
    TextTools tools = textToolsOf(lexicon);

    const Shop shop = makeShop(count);
    const std::vector<Record> &records = shop.records;
    QStringList stored;
    for (const Record &r : records)
        stored << r.question;
    addQuestionKeywords(lexicon.userWords, stored);
    const QString folder = temp.filePath(QStringLiteral("index"));
    writeIndex(folder, records, lexicon);
    KnowledgeBase kb;
    if (!writeKnowledgeBase(kb, temp.filePath(QStringLiteral("data.db")), records)) {
        std::fprintf(stderr, "cannot write the knowledge base: %s\n", qPrintable(kb.lastError()));
        return 1;
    }
    AnswerEngine engine(kb, folder, tools);
    engine.ranked().rebuild();

    std::mt19937 rng(20261217u);
    const QStringList messages = textsOf(makeMessages(shop, messageCount, rng));

    SabeliApp app;
    app.home = temp.path() + QLatin1Char('/');
    app.accounts.append({QStringLiteral("小店:客服1"), 0});
    ModelDesktop desktop;
    const QString buyer = QStringLiteral("买家");
    const auto c = chatlayout::addConversation(desktop.tree(), buyer, QStringLiteral("小店:客服1"));
    desktop.tree().setRect(c.frame, QRect(100, 100, 700, 500));
    desktop.setForegroundWindow(c.frame);
    TopicContext topics;
    Sinks sinks;
    ListOnlyWindow window;
    AnswerPanel panel({desktop, app, engine, topics, kb, sinks, &sinks}, window);

    // A new buyer message on every tenth tick: the nine ticks between only dock.
    std::vector<double> questionTicks, dockTicks, candidatesAlone;
    int listed = 0;
    QString previous;
    for (const QString &message : messages) {
        if (message == previous)
            continue;
        previous = message;
        desktop.setHistory(c.browser, buyer + QStringLiteral(" (2026-12-17 10:00:00):\r\n") + message);
        for (int i = 1; i < kTicksPerLook; ++i) {
            const auto start = std::chrono::steady_clock::now();
            panel.panelTick();
            dockTicks.push_back(secondsSince(start) * 1000);
        }
        desktop.clearActions();
        const auto start = std::chrono::steady_clock::now();
        panel.panelTick();
        questionTicks.push_back(secondsSince(start) * 1000);
        listed += window.lines.isEmpty() ? 0 : 1;
    }
    for (const QString &message : messages) {
        const auto start = std::chrono::steady_clock::now();
        const QaHitList hits = engine.candidates(topics, buyer, message);
        candidatesAlone.push_back(secondsSince(start) * 1000);
    }

    // The seller types the answers' words: each text searches the answers.
    std::vector<double> typedTicks, answersAlone;
    QStringList typed;
    for (const QString &message : messages)
        typed << message.left(6);
    for (const QString &text : typed) {
        desktop.tree().setText(c.input, text);
        for (int i = 1; i < kTicksPerLook; ++i)
            panel.panelTick();
        const auto start = std::chrono::steady_clock::now();
        panel.panelTick();
        typedTicks.push_back(secondsSince(start) * 1000);
    }
    for (const QString &text : typed) {
        const auto start = std::chrono::steady_clock::now();
        QaHitList hits;
        engine.searcher().searchAnswers(hits, text, {.maximum = kTypedTextCandidates});
        answersAlone.push_back(secondsSince(start) * 1000);
    }

    std::printf("%d records, %d buyer messages (%d listed something), %d typed texts\n", count,
                int(questionTicks.size()), listed, int(typed.size()));
    std::printf("%-28s %9s %9s %9s\n", "", "p50 ms", "p99 ms", "max ms");
    const Latency candidates = latencyOf(candidatesAlone);
    const Latency answers = latencyOf(answersAlone);
    printRow("tick, new buyer message", latencyOf(questionTicks), &candidates);
    printRow("  ranked candidates alone", candidates, nullptr);
    printRow("tick, typed text", latencyOf(typedTicks), &answers);
    printRow("  answer search alone", answers, nullptr);
    printRow("docking tick", latencyOf(dockTicks), nullptr);
    return 0;
}
