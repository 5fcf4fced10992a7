// The robot's own time per buyer message: from the start of a monitoring
// tick to the reply pasted and sent (delay 0), with 1, 10 and 50 open
// conversations on a model desktop. The answers come from the real answer
// engine over a home folder made by sabeli-admin init and filled with the
// sample knowledge base. Prints the median and the 99th percentile of each.
#include "answer/AnswerChoice.h"
#include "answer/AnswerCore.h"
#include "answer/IndexBuilder.h"
#include "app/EventList.h"
#include "app/MonitorLoop.h"
#include "app/RobotSession.h"
#include "base/CodePage.h"
#include "chat/ChatWindowDriver.h"
#include "kb/KnowledgeBase.h"
#include "settings/SabeliApp.h"
#include "testing/ChatClientLayout.h"
#include "testing/ModelDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace sabeli;

namespace {

// Twelve buyer questions, cycled by the message index with i % 12, so message 13 asks the second
// one again. The "answered" column counts how many of them got a non-empty reply from the engine.
const QStringList kQuestions = {
    QStringLiteral("什么时候发货"),   QStringLiteral("能便宜点吗"),       QStringLiteral("怎么泡茶"),
    QStringLiteral("可以开发票吗"),   QStringLiteral("茶叶破损了怎么办"), QStringLiteral("有优惠券吗"),
    QStringLiteral("你们店的猫叫什么"), QStringLiteral("从哪里发货"),       QStringLiteral("茶叶怎么保存"),
    QStringLiteral("可以换货吗"),     QStringLiteral("有小样吗"),         QStringLiteral("周末有人吗"),
};

// A home folder with the sample knowledge base, its index and the dictionary.
bool prepareHome(const QString &home, AnswerCore &core) {
    // sabeli-admin must sit beside this binary. Its output is discarded, and init gets up to ten
    // minutes (600000 ms). A timeout or a nonzero exit makes prepareHome return false, and main
    // then stops with exit code 1.
    const QString admin = QCoreApplication::applicationDirPath() + QStringLiteral("/sabeli-admin");
    QProcess init;
    init.setStandardOutputFile(QProcess::nullDevice());
    init.start(admin, {QStringLiteral("--home=") + home, QStringLiteral("init")});
    if (!init.waitForFinished(600000) || init.exitCode() != 0)
        return false;
    NullMessages messages;
    NullEvents events;
    // The core has to be started before knowledgeBase(), indexFolder() and lexicon() are used
    // below. Its messages and events go to null sinks, so a failure shows only as false.
    if (!core.start(home, QString(), StartupSteps::Connection, messages, events))
        return false;
    KnowledgeBase &kb = core.knowledgeBase();
    QFile sample(QStringLiteral(SABELI_SOURCE_DIR "/res/sample-kb.txt"));
    if (!sample.open(QIODevice::ReadOnly))
        return false;
    // The sample is read as code-page text and split on CRLF, with fields separated by "##". A QA
    // line with five fields inserts a question (f[3]) and an answer (f[4], whose literal \r\n
    // becomes CRLF) as bound values. Its two numbers, f[2] and f[1], are spliced into the SQL text
    // as parent and ku. A TOPIC line sets the keyword of topic f[1] to f[3]. Any other line,
    // including an empty trailing one, is ignored.
    for (const QString &line : fromAnsi(sample.readAll()).split(QStringLiteral("\r\n"))) {
        const QStringList f = line.split(QStringLiteral("##"));
        if (f.size() == 5 && f[0] == QLatin1String("QA"))
            kb.executeSql(QStringLiteral("insert into t_qa(question, answer, parent, ku) values(?, ?, ") + f[2] +
                              QStringLiteral(", ") + f[1] + QStringLiteral(")"),
                          {f[3], QString(f[4]).replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"))});
        else if (f.size() == 5 && f[0] == QLatin1String("TOPIC"))
            kb.executeSql(QStringLiteral("update t_topic set keyword = ? where id = ") + f[1], {f[3]});
    }
    // The words are loaded before the rebuild, so the lexicon handed to IndexBuilder already holds
    // them when the records are cut.
    core.loadWords(messages, events);
    NullProgress progress;
    return IndexBuilder(kb, core.indexFolder(), messages, core.lexicon()).rebuildIndex(progress);
}

// Every history message is this header, then CRLF, then the text. All of them carry the same fixed
// timestamp.
QString header(const QString &name) { return name + QStringLiteral(" (2026-12-16 10:00:00):"); }

struct Figures {
    double medianUs = 0;
    double p99Us = 0;
};

// Returns zero figures if any message goes unanswered. Otherwise it returns the median and 99th
// percentile of the tick times in microseconds.
Figures measure(int conversations, int messages, const AnswerFn &answer) {
    const QString account = QStringLiteral("小店:客服1");
    ModelDesktop desktop;
    ServedAccountList accounts;
    accounts.append({account, 1});
    std::vector<chatlayout::ConversationWindows> windows;
    std::vector<QString> histories;
    for (int i = 0; i < conversations; ++i) {
        const QString buyer = QStringLiteral("买家%1").arg(i);
        windows.push_back(chatlayout::addConversation(desktop.tree(), buyer, account));
        // Some earlier talk, answered: the window is quiet.
        QString history;
        // Twenty exchanges, each ending with the seller's line, so a first tick finds nothing to
        // answer in this window.
        for (int k = 0; k < 20; ++k)
            history += header(buyer) + QStringLiteral("\r\n这件衣服有没有大一点的尺码，颜色是不是和图片一样\r\n") +
                       header(account) + QStringLiteral("\r\n亲，有的，颜色以实物为准\r\n");
        histories.push_back(history);
        desktop.setHistory(windows.back().browser, history);
    }
    ChatWindowDriver driver(desktop, accounts);
    NullEvents dropped;
    driver.setEvents(&dropped);
    SabeliApp app;
    app.accounts = accounts;
    // This is the reply the robot pastes. The history rewrite after each tick appends the same
    // text, so the desktop looks as if that reply was sent.
    app.deploy.replies = {QStringLiteral("亲，稍等")};
    EventList events;
    DriverChat chat(driver);
    MonitorLoop::Parts parts;
    parts.app = &app;
    parts.chat = &chat;
    parts.events = &events;
    parts.answer = answer;
    MonitorLoop loop(parts);

    std::vector<qint64> samples;
    samples.reserve(size_t(messages));
    QElapsedTimer clock;
    for (int i = 0; i < messages; ++i) {
        // Round robin over the windows: with 10 conversations, message 23 goes to conversation 3.
        const int k = i % conversations;
        const QString buyer = QStringLiteral("买家%1").arg(k);
        desktop.setHistory(windows[size_t(k)].browser,
                           histories[size_t(k)] + header(buyer) + QStringLiteral("\r\n") +
                               kQuestions[i % kQuestions.size()]);
        // Actions are cleared before timing, so the Click check below sees only what this tick
        // did.
        desktop.clearActions();
        clock.start();
        loop.tick();
        const qint64 ns = clock.nsecsElapsed();
        // A tick that clicked nothing did not send a reply. The whole run is then reported as
        // zeros rather than timing a tick that did no work.
        if (desktop.actionsOf(ModelDesktop::Action::Click).isEmpty()) {
            std::fprintf(stderr, "bench: message %d was not answered\n", i);
            return {};
        }
        samples.push_back(ns);
        // The seller's reply is now in the history: the window is quiet again.
        histories[size_t(k)] += header(buyer) + QStringLiteral("\r\n") + kQuestions[i % kQuestions.size()] +
                                QStringLiteral("\r\n") +
                                header(account) + QStringLiteral("\r\n亲，稍等\r\n");
        // The window is reset to the question plus the seller's reply, so its last message is the
        // seller's again. The next visit to this window then only reacts to its new question.
        desktop.setHistory(windows[size_t(k)].browser, histories[size_t(k)]);
    }
    std::sort(samples.begin(), samples.end());
    Figures f;
    // The samples are sorted in nanoseconds and divided by 1000. With 500 samples, the median is
    // index 250 and the p99 is index min(499, 495) = 495.
    f.medianUs = double(samples[samples.size() / 2]) / 1000.0;
    f.p99Us = double(samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]) / 1000.0;
    return f;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication qapp(argc, argv);
    // The message count per run comes from the first argument, default 500. The same count is used
    // for 1, 10 and 50 conversations.
    const int messages = argc > 1 ? std::atoi(argv[1]) : 500;
    QTemporaryDir dir;
    const QString home = dir.path() + QLatin1Char('/');
    AnswerCore core;
    if (!prepareHome(home, core)) {
        std::fprintf(stderr, "bench: cannot prepare the home folder\n");
        return 1;
    }
    // The searcher and the topic context are built once and shared by all three runs, so topic
    // state carries over between them.
    const QaSearcher searcher(core.indexFolder(), core.textTools());
    TopicContext topics;
    int answered = 0;
    // The AnswerFn handed to the loop wraps answerForMessage and counts non-empty replies. The
    // percentage printed is answered * 100 / messages in integer division, so 487 of 500 prints
    // 97%.
    const AnswerFn engine = [&](const QString &buyer, const QString &message, QString &plain) {
        const QString reply = answerForMessage(searcher, topics, false, buyer, message, plain);
        answered += reply.isEmpty() ? 0 : 1;
        return reply;
    };
    std::printf("monitoring tick, read to reply pasted (delay 0), %d messages each, real answer engine\n",
                messages);
    std::printf("%-14s %12s %12s %10s\n", "conversations", "median us", "p99 us", "answered");
    for (int n : {1, 10, 50}) {
        answered = 0;
        const Figures f = measure(n, messages, engine);
        std::printf("%-14d %12.1f %12.1f %9d%%\n", n, f.medianUs, f.p99Us, answered * 100 / messages);
    }
    // Full-text shutdown happens once, after every run has finished with the searcher.
    shutdownFullText();
    return 0;
}
