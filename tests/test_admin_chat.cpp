// sabeli-admin chat: windows, successive reads with the memo kept in the
// home folder, learning into the knowledge base, and writing.
#include "ChatsimSupport.h"

#include "base/CodePage.h"
#include "kb/KnowledgeBase.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Shop account name. serveShop writes it into sys.ini as tbid and as the [kefu] key, and the
// simulator uses it as the seller side of the windows it opens.
const QString kShop = QStringLiteral("店主");

// Each test gets a fresh temporary home and its own chat simulator. sabeli-admin reads the served
// accounts from the home and the windows from the simulator.
class AdminChat : public ::testing::Test {
protected:
    // serveShop writes config/sys.ini, so the config folder is made before any test body runs.
    void SetUp() override { home.mkdir(QStringLiteral("config")); }
    // The served accounts: the shop account with its auto-send switch.
    void serveShop(int autoSend) {
        // The file is written with toAnsi, in the code page rather than UTF-8, and with CRLF line
        // ends. For example, serveShop(1) gives "tbid=店主" under [setup] and "店主=1" under [kefu],
        // so the shop is served with auto-send on.
        writeAll(home.file(QStringLiteral("config/sys.ini")),
                 sabeli::toAnsi(QStringLiteral("[setup]\r\ntbid=%1\r\n[kefu]\r\n%1=%2\r\n").arg(kShop).arg(autoSend)));
    }
    // Every run gets --home prepended, so the program works only on this test's temporary home.
    RunResult admin(QStringList args) {
        args.prepend(QStringLiteral("--home=") + home.path());
        return runProgram(QStringLiteral("sabeli-admin"), args);
    }
    // Runs "chat read" once and splits stdout into lines, dropping empty ones. A nonzero exit is
    // reported but does not stop the test, so later reads still run.
    QStringList readLines() {
        RunResult r = admin({QStringLiteral("chat"), QStringLiteral("read")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TempHome home;
    ChatsimProcess sim;
};

// Only "店主" is in [kefu], so the "别店" window is listed as not served. The queued buyer 买家丙 appears
// on a workbench row under the shop account, after the conversation rows.
TEST_F(AdminChat, WindowsListsKindAccountBuyerAndServed) {
    serveShop(1);
    sim.run({QStringLiteral("open"), QStringLiteral("买家甲"), kShop});
    sim.run({QStringLiteral("open"), QStringLiteral("买家乙"), QStringLiteral("别店")});
    sim.run({QStringLiteral("workbench"), kShop, QStringLiteral("小店")});
    sim.run({QStringLiteral("queue"), kShop, QStringLiteral("买家丙"), QStringLiteral("在吗")});
    RunResult r = admin({QStringLiteral("chat"), QStringLiteral("windows")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("conversation\t别店\t买家乙\tnot served\n"
                                    "conversation\t店主\t买家甲\tserved\n"
                                    "workbench\t店主\t买家丙\tserved\n"));
}

// Each read is a separate run, yet the second read gives the question itself and the third, with
// nothing new, gives SAME_QUESTION. The first read instead gives the event line and "收到第一句话".
TEST_F(AdminChat, SuccessiveReadsBehaveLikeTicksAndWriteSends) {
    serveShop(1);
    sim.run({QStringLiteral("say"), QStringLiteral("买家甲"), kShop, QStringLiteral("有现货吗")});
    EXPECT_EQ(readLines(), (QStringList{QStringLiteral("event: 买家甲 说道：有现货吗"), QStringLiteral("account: 店主"),
                                        QStringLiteral("buyer: 买家甲"), QStringLiteral("message: 收到第一句话")}));
    EXPECT_EQ(readLines().last(), QStringLiteral("message: 有现货吗"));
    EXPECT_EQ(readLines().last(), QStringLiteral("message: SAME_QUESTION"));

    RunResult w = admin({QStringLiteral("chat"), QStringLiteral("write"), QStringLiteral("买家甲"),
                         QStringLiteral("有的，今天发货"), QStringLiteral("--send")});
    ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();
    // The simulator's history ends with the header's "):" line followed by the sent text, so the
    // reply reached the buyer's window.
    EXPECT_TRUE(sim.run({QStringLiteral("history"), QStringLiteral("买家甲"), kShop})
                    .endsWith(QStringLiteral("):\n有的，今天发货\n")));
    // Once the seller's reply is the newest line, the next read's message is empty.
    EXPECT_EQ(readLines().last(), QStringLiteral("message: "));
}

TEST_F(AdminChat, ReadLearnStoresTheSellersAnswer) {
    // Auto-send is off, so the robot does not answer and the seller's own reply is what gets
    // learned.
    serveShop(0);
    sim.run({QStringLiteral("say"), QStringLiteral("买家甲"), kShop, QStringLiteral("几天到")});
    admin({QStringLiteral("chat"), QStringLiteral("read"), QStringLiteral("--learn")});
    sim.run({QStringLiteral("seller"), QStringLiteral("买家甲"), kShop, QStringLiteral("一般三天")});
    admin({QStringLiteral("chat"), QStringLiteral("read"), QStringLiteral("--learn")});
    // A third read with nothing new must not store the pair a second time: exactly one row is
    // expected.
    admin({QStringLiteral("chat"), QStringLiteral("read"), QStringLiteral("--learn")});

    sabeli::KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(sabeli::localDatabasePath(home.path())));
    sabeli::RowSet rows = kb.selectTrainingList(QString(), sabeli::QaScope::topic(sabeli::kSelfLearnedTopic));
    ASSERT_TRUE(rows.ok());
    QStringList learned;
    for (const sabeli::Row &row : rows)
        learned << row.text(u"QUESTION") + QLatin1Char('=') + row.text(u"ANSWER");
    // The stored answer carries a trailing space after the seller's text.
    EXPECT_EQ(learned, QStringList{QStringLiteral("几天到=一般三天 ")});
}

TEST_F(AdminChat, AbsentChatClientIsSaidPlainly) {
    serveShop(1);
    // With the simulator stopped, read exits 1 and says so on stderr. A write given only a buyer
    // exits 2 instead.
    sim.stop();
    RunResult r = admin({QStringLiteral("chat"), QStringLiteral("read")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("not reachable"))) << r.err.toStdString();
    r = admin({QStringLiteral("chat"), QStringLiteral("write"), QStringLiteral("x")});
    EXPECT_EQ(r.exitCode, 2);
}

} // namespace
