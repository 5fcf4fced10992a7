// chat: what the robot sees of the chat client, one read, one write.
#include "AdminCommand.h"

#include "answer/AnswerChoice.h"
#include "answer/AnswerCore.h"
#include "answer/QaSearcher.h"
#include "app/RobotSession.h"
#include "chat/ChatWindowDriver.h"
#include "kb/KnowledgeBase.h"
#include "platform/ChatsimDesktop.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// The memo lives in the home folder between calls of `chat read` only, so
// that successive calls behave like successive ticks of one robot.
QString memoPath(const QString &home) { return home + QStringLiteral("chat-memo.json"); }

using MemoState = sabeli::ConversationMemo::State;

// The states by name in the file: {"TITLE": {"state": "reported", "text": "..."}}.
const QList<QPair<MemoState, QString>> kMemoStates = {
    {MemoState::Fresh, QStringLiteral("fresh")},
    {MemoState::Reported, QStringLiteral("reported")},
    {MemoState::FirstSentence, QStringLiteral("first-sentence")},
    {MemoState::Learned, QStringLiteral("learned")},
    {MemoState::WorkbenchPage, QStringLiteral("workbench-page")},
};

// Merges the memo file into `memo`, so titles that are not in the file keep what `memo` already
// held. A missing or unreadable file changes nothing. Text that is not valid JSON parses to an
// empty object and adds nothing. For example {"A": {"state": "learned", "text": "x"}} inserts A as
// (Learned, "x").
void loadMemo(const QString &home, QHash<QString, sabeli::ConversationMemo> &memo) {
    QFile f(memoPath(home));
    // The first `chat read` in a home folder has no memo yet, so it starts from the driver's own
    // memo.
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString state = entry.value(QStringLiteral("state")).toString();
        // Names in kMemoStates are distinct, so each entry is inserted at most once. An entry
        // whose state name is not in the table is dropped without a message.
        for (const auto &[value, name] : kMemoStates)
            if (name == state)
                memo.insert(it.key(), {value, entry.value(QStringLiteral("text")).toString()});
    }
}

// Writes one JSON entry per memo title in the same shape loadMemo reads. A state missing from
// kMemoStates is not written. Returns false when opening, writing or committing fails.
bool saveMemo(const QString &home, const QHash<QString, sabeli::ConversationMemo> &memo) {
    QJsonObject o;
    for (auto it = memo.begin(); it != memo.end(); ++it)
        for (const auto &[value, name] : kMemoStates)
            if (value == it.value().state)
                o.insert(it.key(), QJsonObject{{QStringLiteral("state"), name},
                                               {QStringLiteral("text"), it.value().text}});
    // QSaveFile writes to a temporary file and replaces the memo only on commit, so a failed write
    // leaves the previous memo in place.
    QSaveFile f(memoPath(home));
    // write returns -1 on error. The && stops at the first failure, and a QSaveFile that was never
    // committed discards its temporary file.
    return f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(o).toJson()) >= 0 && f.commit();
}

// The window list is thrown away; only the connection state after this first request decides the
// result. On failure the reason goes to ctx.err and the caller returns 1.
bool reachable(sabeli::ChatsimDesktop &desktop, admin::Context &ctx) {
    desktop.topLevelWindows(QString());
    if (desktop.isConnected())
        return true;
    ctx.err << "sabeli-admin: the chat client is not reachable at " << desktop.socketPath()
            << " (is chatsim serving there?)\n";
    return false;
}

// Prints one tab-separated line per window found: kind, account, buyer, and whether the account is
// among app.accounts. runChat fills app.accounts before calling this.
int runWindows(admin::Context &ctx, sabeli::SabeliApp &app, QStringList &args) {
    admin::rejectUnknownOptions(args);
    if (!args.isEmpty())
        throw admin::UsageError{QStringLiteral("chat windows takes no arguments")};
    sabeli::ChatsimDesktop desktop;
    if (!reachable(desktop, ctx))
        return 1;
    sabeli::ChatWindowDriver driver(desktop, app.accounts);
    auto served = [&](const QString &account) {
        return app.accounts.contains(account) ? "served" : "not served";
    };
    int shown = 0;
    // A StandardFrame counts as a conversation only when its title, read up to 256 characters,
    // splits into account and buyer. Other frames are skipped and not counted.
    for (sabeli::WindowId w : desktop.topLevelWindows(QStringLiteral("StandardFrame"))) {
        const auto title = sabeli::ChatWindowDriver::splitConversationTitle(desktop.windowText(w, 256));
        if (!title)
            continue;
        ctx.out << "conversation\t" << title->account << '\t' << title->buyer << '\t' << served(title->account)
                << '\n';
        ++shown;
    }
    // A StandardWindow counts as a workbench only when its title contains the marker text. Its
    // account comes from the title, and its buyer comes from the driver.
    for (sabeli::WindowId w : desktop.topLevelWindows(QStringLiteral("StandardWindow"))) {
        const QString title = desktop.windowText(w, 256);
        if (!title.contains(QStringLiteral("客服工作台")))
            continue;
        const QString account = sabeli::ChatWindowDriver::workbenchAccount(title);
        const QString buyer = driver.getWorkbenchBuyer(w, QString());
        ctx.out << "workbench\t" << account << '\t' << buyer << '\t' << served(account) << '\n';
        ++shown;
    }
    // Finding no window is not an error, so the exit code stays 0.
    if (shown == 0)
        ctx.out << "no conversation window or workbench is open\n";
    return 0;
}

// Performs one history read the way a monitoring tick does. Without --learn only the driver and
// the memo take part. With --learn the core is started up to its connection step and its words are
// loaded, and the driver receives the learned-answer store and an answer lookup. The memo is
// loaded before the read and saved after it, so the next call continues from where this one
// stopped. Returns 1 when the client is unreachable, the core fails to start, or the memo cannot
// be written.
int runRead(admin::Context &ctx, sabeli::SabeliApp &app, QStringList &args) {
    const bool learn = admin::takeFlag(args, QStringLiteral("--learn"));
    admin::rejectUnknownOptions(args);
    if (!args.isEmpty())
        throw admin::UsageError{QStringLiteral("chat read takes no arguments")};
    // The driver's events and its messages both go to ctx.out through this one sink.
    admin::LineSinks sinks(ctx.out, QStringLiteral("message box: "));
    sabeli::ChatsimDesktop desktop;
    if (!reachable(desktop, ctx))
        return 1;
    sabeli::ChatWindowDriver driver(desktop, app.accounts);
    driver.setEvents(&sinks);
    driver.setMessages(&sinks);
    // Learning needs the knowledge base, and the answer engine to skip a
    // seller answer that the knowledge base already gives.
    sabeli::AnswerCore core;
    // The store is built on every call but is handed to the driver only under --learn.
    sabeli::KbLearnedStore store(core.knowledgeBase(), app.home, sinks);
    // The searcher needs the core's index folder and text tools, which exist only after start, so
    // it is created inside the --learn branch.
    std::unique_ptr<sabeli::QaSearcher> searcher;
    sabeli::TopicContext topics;
    if (learn) {
        sabeli::NullEvents startupEvents;  // the read's own events are what is shown
        if (!core.start(app.home, app.deploy.server, sabeli::StartupSteps::Connection, sinks, startupEvents))
            return 1;
        core.loadWords(sinks, startupEvents);
        searcher = std::make_unique<sabeli::QaSearcher>(core.indexFolder(), core.textTools());
        driver.setLearnedAnswerStore(&store);
        // The lookup returns only the plain text that answerForMessage fills in. topics is shared
        // by every lookup made during this read.
        driver.setAnswerLookup([&](const QString &buyer, const QString &question) {
            QString plain;
            sabeli::answerForMessage(*searcher, topics, app.fontColor, buyer, question, plain);
            return plain;
        });
    }
    // Loading the memo before the read makes the driver treat conversations that earlier calls
    // already handled the same way a running robot would.
    loadMemo(ctx.home, driver.memo());
    const sabeli::BuyerMessage read = driver.readNextMessage(learn);
    // oneLine keeps a multi-line buyer message on a single output line.
    ctx.out << "account: " << read.account << '\n'
            << "buyer: " << read.buyer << '\n'
            << "message: " << admin::LineSinks::oneLine(read.message) << '\n';
    // The read's lines have already been printed when this runs, so a memo that cannot be written
    // still ends the command with 1.
    if (!saveMemo(ctx.home, driver.memo())) {
        ctx.err << "sabeli-admin: cannot write " << memoPath(ctx.home) << '\n';
        return 1;
    }
    return 0;
}

// Passes BUYER and TEXT to the driver's reply writer along with the --send and --close switches.
// Only the no-send path needs a window, and it must be found before anything is typed.
int runWrite(admin::Context &ctx, sabeli::SabeliApp &app, QStringList &args) {
    const bool send = admin::takeFlag(args, QStringLiteral("--send"));
    const bool close = admin::takeFlag(args, QStringLiteral("--close"));
    admin::rejectUnknownOptions(args);
    // The flags are taken out first, so for example `write alice hi --send` leaves exactly [alice,
    // hi].
    if (args.size() != 2)
        throw admin::UsageError{QStringLiteral("chat write needs BUYER and TEXT")};
    const QString buyer = args[0], text = args[1];
    sabeli::ChatsimDesktop desktop;
    if (!reachable(desktop, ctx))
        return 1;
    sabeli::ChatWindowDriver driver(desktop, app.accounts);
    // Without --send the text is put into the box of the buyer's front
    // window, which the writer empties first (as the answer panel does).
    sabeli::WindowId window = sabeli::kNoWindow;
    if (!send) {
        for (sabeli::WindowId w : desktop.topLevelWindows(QStringLiteral("StandardFrame"))) {
            const auto title = sabeli::ChatWindowDriver::splitConversationTitle(desktop.windowText(w, 256));
            // The first frame whose title names this buyer wins, and any later matching frames are
            // ignored.
            if (title && title->buyer == buyer) {
                window = w;
                break;
            }
        }
        // A window that is still kNoWindow means no title matched, and the command stops before
        // writing anything.
        if (!window) {
            ctx.err << "sabeli-admin: no conversation window of " << buyer << '\n';
            return 1;
        }
    }
    // With --send the window stays kNoWindow, and the driver finds the conversation by buyer on
    // its own.
    driver.writeConversationReply(buyer, text, {.send = send, .close = close}, window);
    return 0;
}

// Takes the subcommand, starts the app with no command-line arguments, and builds the served
// accounts before dispatching, because every subcommand reads app.accounts. A name that is not
// known throws UsageError only after the app has started.
int runChat(admin::Context &ctx) {
    QStringList args = ctx.args;
    if (args.isEmpty())
        throw admin::UsageError{QStringLiteral("chat needs one of: windows, read, write")};
    const QString what = args.takeFirst();
    sabeli::SabeliApp app = admin::startApp(ctx, {});
    app.buildServedAccounts();
    if (what == QLatin1String("windows"))
        return runWindows(ctx, app, args);
    if (what == QLatin1String("read"))
        return runRead(ctx, app, args);
    if (what == QLatin1String("write"))
        return runWrite(ctx, app, args);
    throw admin::UsageError{QStringLiteral("unknown chat command: %1").arg(what)};
}

SABELI_ADMIN_COMMAND(QStringLiteral("chat"),
                     QStringLiteral("windows | read [--learn] | write BUYER TEXT [--send] [--close]"),
                     QStringLiteral("the chat client as the robot sees it (through chatsim): its windows, one "
                                    "history read as a monitoring tick does it, one reply written"),
                     runChat);

} // namespace
