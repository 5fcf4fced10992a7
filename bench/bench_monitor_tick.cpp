// The robot's own time per buyer message: from the start of a monitoring
// tick to the reply pasted and sent (delay 0), with 1, 10 and 50 open
// conversations on a model desktop. Prints the median and the 99th
// percentile of each.
#include "app/EventList.h"
#include "app/MonitorLoop.h"
#include "app/SabeliApp.h"
#include "chat/ChatWindowDriver.h"
#include "platform/ChatClientLayout.h"
#include "platform/ModelDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace sabeli;

namespace {

QString header(const QString &name) { return name + QStringLiteral(" (2026-12-16 10:00:00):"); }

struct Figures {
    double medianUs = 0;
    double p99Us = 0;
};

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
        for (int k = 0; k < 20; ++k)
            history += header(buyer) + QStringLiteral("\r\n这件衣服有没有大一点的尺码，颜色是不是和图片一样\r\n") +
                       header(account) + QStringLiteral("\r\n亲，有的，颜色以实物为准\r\n");
        histories.push_back(history);
        desktop.setHistory(windows.back().browser, history);
    }
    ChatWindowDriver driver(desktop, accounts);
    NullEvents dropped;
    driver.setEvents(&dropped);
    CSabeliApp app;
    app.accounts = accounts;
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
        const int k = i % conversations;
        const QString buyer = QStringLiteral("买家%1").arg(k);
        desktop.setHistory(windows[size_t(k)].browser,
                           histories[size_t(k)] + header(buyer) + QStringLiteral("\r\n请问第%1个问题什么时候发货").arg(i));
        desktop.clearActions();
        clock.start();
        loop.tick();
        const qint64 ns = clock.nsecsElapsed();
        if (desktop.actionsOf(ModelDesktop::Action::Click).isEmpty()) {
            std::fprintf(stderr, "bench: message %d was not answered\n", i);
            return {};
        }
        samples.push_back(ns);
        // The seller's reply is now in the history: the window is quiet again.
        histories[size_t(k)] += header(buyer) + QStringLiteral("\r\n请问第%1个问题什么时候发货\r\n").arg(i) +
                                header(account) + QStringLiteral("\r\n亲，稍等\r\n");
        desktop.setHistory(windows[size_t(k)].browser, histories[size_t(k)]);
    }
    std::sort(samples.begin(), samples.end());
    Figures f;
    f.medianUs = double(samples[samples.size() / 2]) / 1000.0;
    f.p99Us = double(samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]) / 1000.0;
    return f;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication qapp(argc, argv);
    const int messages = argc > 1 ? std::atoi(argv[1]) : 500;
    const AnswerFn fixed = [](const QString &, const QString &, QString &plain) {
        plain = QStringLiteral("亲，今天下午五点前拍下的当天发货");
        return plain;
    };
    std::printf("monitoring tick, read to reply pasted (delay 0), %d messages each\n", messages);
    std::printf("%-14s %12s %12s\n", "conversations", "median us", "p99 us");
    for (int n : {1, 10, 50}) {
        const Figures f = measure(n, messages, fixed);
        std::printf("%-14d %12.1f %12.1f\n", n, f.medianUs, f.p99Us);
    }
    return 0;
}
