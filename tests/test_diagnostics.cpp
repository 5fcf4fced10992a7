// The diagnostic log: which areas a switch turns on, that the setting and
// the environment variable reach the categories, that faults which used to
// vanish now leave a warning, and that no secret reaches the log.
#include "ChatModelSupport.h"
#include "IndexFixture.h"
#include "TestSupport.h"
#include "agent/AgentLogging.h"
#include "agent/HttpFetch.h"
#include "answer/AnswerLogging.h"
#include "answer/QaSearcher.h"
#include "base/Diagnostics.h"
#include "kb/KbLogging.h"
#include "kb/KnowledgeBase.h"
#include "settings/SabeliApp.h"

#include <gtest/gtest.h>

#include <QTcpServer>

using namespace sabeli;
using testsupport::TempHome;

namespace {

// One captured record; the category is the name carried by QMessageLogContext.
struct LoggedMessage {
    QString category;
    QtMsgType type;
    QString text;
};

// Collects what is logged while it lives, instead of printing it.
class LogCapture {
public:
    // s_current is set before the handler goes in, so nothing logged after installation is lost.
    // The previous handler is kept so the destructor can restore it.
    LogCapture() {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        // The previous handler goes back before s_current is cleared, so the static handler is not
        // left running without a target.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QList<LoggedMessage> messages;

    // Keeps messages whose category matches the name exactly and whose type is type.
    QList<LoggedMessage> of(const char *category, QtMsgType type) const {
        QList<LoggedMessage> out;
        for (const LoggedMessage &m : messages)
            if (m.category == QLatin1String(category) && m.type == type)
                out.append(m);
        return out;
    }
    bool mentions(const QString &text) const {
        for (const LoggedMessage &m : messages)
            if (m.text.contains(text))
                return true;
        return false;
    }

private:
    // Static because qInstallMessageHandler takes a plain function pointer. Messages that arrive
    // while no capture lives are dropped.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (s_current)
            s_current->messages.append({QString::fromLatin1(context.category), type, text});
    }
    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// Sets SABELI_DEBUG for a test and leaves the program's rules as it found them.
class DebugVariable {
public:
    // m_had tells a variable set to an empty value apart from one that was not set, so the
    // destructor restores the right one.
    explicit DebugVariable(const QByteArray &value) : m_old(qgetenv("SABELI_DEBUG")), m_had(qEnvironmentVariableIsSet("SABELI_DEBUG")) {
        qputenv("SABELI_DEBUG", value);
    }
    ~DebugVariable() {
        if (m_had)
            qputenv("SABELI_DEBUG", m_old);
        else
            qunsetenv("SABELI_DEBUG");
        // Re-applies the rules so later tests see the categories that the restored environment
        // gives.
        switchOnDiagnostics();
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

// "", "0" and unknown text turn nothing on, while "1", "all" and "*" turn on every area. Names are
// split on commas or semicolons, trimmed and case-folded, and duplicates are dropped. Names that
// match no area are collected in unknown.
TEST(Diagnostics, SwitchValuesNameAreas) {
    const QStringList all = diagnosticAreas();
    struct Case {
        const char *value;
        QStringList areas;
        QStringList unknown;
    } cases[] = {
        {"", {}, {}},
        {"0", {}, {}},
        {"1", all, {}},
        {"all", all, {}},
        {"*", all, {}},
        {"answer,kb", {"answer", "kb"}, {}},
        {" Answer ;  KB ,answer", {"answer", "kb"}, {}},
        {"answer,anwser", {"answer"}, {"anwser"}},
    };
    for (const Case &c : cases) {
        const DiagnosticChoice choice = parseDiagnosticSwitch(QString::fromUtf8(c.value));
        EXPECT_EQ(choice.areas, c.areas) << c.value;
        EXPECT_EQ(choice.unknown, c.unknown) << c.value;
    }
    EXPECT_TRUE(diagnosticRules(parseDiagnosticSwitch(QStringLiteral("0"))).isEmpty());
}

// With the variable empty, warnings still reach the log but debug and info stay off.
TEST(Diagnostics, QuietButForWarningsUntilSwitchedOn) {
    DebugVariable none("");
    switchOnDiagnostics();
    EXPECT_TRUE(lcAnswer().isWarningEnabled());
    EXPECT_FALSE(lcAnswer().isDebugEnabled());
    EXPECT_FALSE(lcKb().isInfoEnabled());
}

TEST(Diagnostics, TheVariableAndTheSettingEachTurnOnTheirAreas) {
    DebugVariable answer("answer");
    switchOnDiagnostics();
    EXPECT_TRUE(lcAnswer().isDebugEnabled());
    EXPECT_TRUE(lcAnswer().isInfoEnabled());
    EXPECT_FALSE(lcKb().isDebugEnabled());

    // The setting adds to the variable; it does not replace it.
    TempHome home;
    home.mkdir(QStringLiteral("config"));
    // sys.ini is written with CRLF line ends; its setup section asks for the kb area.
    testsupport::writeAll(home.file(QStringLiteral("config/sys.ini")), "[setup]\r\ndiagnostics=kb\r\n");
    SabeliApp app;
    app.start(home.path(), {});
    EXPECT_EQ(app.diagnostics, QStringLiteral("kb"));
    EXPECT_TRUE(lcKb().isDebugEnabled());
    // answer is still on from the variable after the setting has been applied.
    EXPECT_TRUE(lcAnswer().isDebugEnabled());
    EXPECT_FALSE(lcAgent().isDebugEnabled());
}

// A misspelt area gives exactly one warning in sabeli.base that names it, and turns nothing on.
TEST(Diagnostics, AnUnknownAreaIsReportedNotIgnored) {
    DebugVariable typo("anwser");
    LogCapture log;
    switchOnDiagnostics();
    ASSERT_EQ(log.of("sabeli.base", QtWarningMsg).size(), 1);
    EXPECT_TRUE(log.mentions(QStringLiteral("anwser")));
    EXPECT_FALSE(lcAnswer().isDebugEnabled());
}

TEST(Diagnostics, ADamagedIndexIsLoggedInsteadOfPassingForNoAnswer) {
    TempHome home;
    const QString folder = home.file(QStringLiteral("index"));
    testsupport::IndexedRecord record;
    record.question = QStringLiteral("发货 时间");
    record.answer = QStringLiteral("当天发货");
    testsupport::writeIndex(folder, {record});
    // The segment list stays (the index seems to be there); the segments it
    // names hold nothing sensible.
    QDir dir(folder);
    // Every file except the segments list is overwritten with 64 bytes of 0xff.
    for (const QString &name : dir.entryList(QDir::Files))
        if (!name.startsWith(QLatin1String("segments")))
            testsupport::writeAll(dir.filePath(name), QByteArray(64, '\xff'));
    const QaSearcher searcher(folder, testsupport::blankTools());
    LogCapture log;
    QaHitList hits;
    // The search finds nothing, which alone would look like a question with no answer; the warning
    // must name the index folder.
    searcher.searchAnswers(hits, QStringLiteral("发货 时间"), {});
    EXPECT_TRUE(hits.isEmpty());
    const auto warnings = log.of("sabeli.answer", QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().text.contains(folder));
    // What the buyer wrote appears only under the switch.
    EXPECT_FALSE(log.mentions(QStringLiteral("发货")));
}

// An empty file cannot be opened as a local knowledge base. The one warning must carry the same
// text that openError() returns.
TEST(Diagnostics, AKnowledgeBaseThatCannotOpenSaysWhyWithoutThePassword) {
    TempHome home;
    const QString empty = home.file(QStringLiteral("data.db"));
    testsupport::writeAll(empty, QByteArray());
    LogCapture log;
    KnowledgeBase kb;
    ASSERT_FALSE(kb.openLocal(empty));
    ASSERT_EQ(log.of("sabeli.kb", QtWarningMsg).size(), 1);
    EXPECT_TRUE(log.mentions(kb.openError()));

    // Listening and then closing at once gives a local port with nothing behind it, so the
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ServerConnection server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = port;
    server.user = QStringLiteral("shop");
    server.password = QStringLiteral("pw-never-logged");
    server.database = QStringLiteral("robot");
    ASSERT_FALSE(kb.openServer(server));
    // The second warning must not contain the password.
    EXPECT_EQ(log.of("sabeli.kb", QtWarningMsg).size(), 2);
    EXPECT_FALSE(log.mentions(server.password));
}

TEST(Diagnostics, AFailedRequestIsLoggedWithoutItsQuery) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("http://127.0.0.1:%1/robot/ask.jsp").arg(closed.serverPort());
    closed.close();
    LogCapture log;
    // The warning may show the address up to the query, but neither query value.
    const FetchResult r = fetchUrl(base + QStringLiteral("?appkey=key-never-logged&buyer=somebody"));
    ASSERT_FALSE(r.ok);
    const auto warnings = log.of("sabeli.agent", QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().text.contains(base));
    EXPECT_FALSE(log.mentions(QStringLiteral("key-never-logged")));
    EXPECT_FALSE(log.mentions(QStringLiteral("somebody")));
}

// Two reads with nothing changed log one info message, and changing the document's status logs one
// more.
TEST(Diagnostics, AChatWindowIsLoggedWhenItsServiceChangesNotOnEveryPass) {
    DebugVariable chat("chat");
    switchOnDiagnostics();
    testsupport::ChatModel model;
    model.serve(QStringLiteral("shop"), 1);
    const auto window = model.conversation(QStringLiteral("买家小王"), QStringLiteral("shop"),
                                           testsupport::lines({testsupport::hdr(QStringLiteral("买家小王")),
                                                               QStringLiteral("在吗")}));
    LogCapture log;
    model.readConversation();
    model.readConversation();
    EXPECT_EQ(log.of("sabeli.chat", QtInfoMsg).size(), 1);

    HistoryDocument broken;
    broken.status = DocumentStatus::NoAnswer;
    model.desktop.setDocument(window.browser, broken);
    model.readConversation();
    model.readConversation();
    EXPECT_EQ(log.of("sabeli.chat", QtInfoMsg).size(), 2);
    // Buyers' names stay out of what is logged about windows.
    EXPECT_FALSE(log.mentions(QStringLiteral("买家小王")));
}
