// sabeli-admin init and config, run as the seller would run them.
#include "TestSupport.h"
#include "base/IniFile.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using testsupport::runProgram;

namespace {

// Fixture that runs the real sabeli-admin against a temporary home. config() turns its "key:
// value" output into a map.
struct AdminHome : ::testing::Test {
    testsupport::TempHome home;
    QString homeArg() const { return QStringLiteral("--home=") + home.path(); }
    testsupport::RunResult admin(QStringList args) {
        args.prepend(homeArg());
        return runProgram("sabeli-admin", args);
    }
    QMap<QString, QString> config(const QStringList &args) {
        QMap<QString, QString> values;
        const auto r = admin(QStringList{"config"} + args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts)) {
            const qsizetype colon = line.indexOf(QStringLiteral(": "));
            // colon > 0 skips lines that begin with ": ". QMap::insert replaces, so for a repeated
            // key such as "account" only the last line would survive.
            if (colon > 0)
                values.insert(line.left(colon), line.mid(colon + 2));
        }
        // Collects every "account: " line in output order, joined with '|', so all accounts can be
        // compared at once. This covers what the repeated key loses.
        values["accounts"] = QStringList(r.out.split('\n').filter(QRegularExpression("^account: "))).join('|');
        return values;
    }
};

} // namespace

// init must write every listed key and the log folder. A second init must leave an edited value in
// place.
TEST_F(AdminHome, InitPreparesAndNeverOverwrites) {
    auto r = admin({"init"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(home.file("config/sys.ini")));
    EXPECT_TRUE(QDir(home.file("log")).exists());
    const QString ini = QString::fromUtf8(testsupport::readAll(home.file("config/sys.ini")));
    for (const char *key : {"agenturl=", "agenturl2=", "tbid=", "learn=", "close=", "autorun=", "fontcolor=",
                            "delay=", "tick=", "title=", "autoselect=", "postage=", "flag=", "test=", "[kefu]", "help=",
                            "replies=", "random=", "paneltext=", "subaccounts=", "titlelabel=", "latest=",
                            "appkey=", "sellerid=", "authurl=", "tradeurl=", "dbpassword=", "server="})
        EXPECT_TRUE(ini.contains(QLatin1String(key))) << key;
    // The comments' numbers are filled in: no placeholder is left.
    EXPECT_FALSE(ini.contains(QLatin1Char('%'))) << ini.toStdString();

    // Changes tbid before the second init, so a rewritten file would show the default instead of
    // "mine".
    sabeli::IniFile(home.file("config/sys.ini")).write("setup", "tbid", "mine");
    r = admin({"init"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(sabeli::IniFile(home.file("config/sys.ini")).read("setup", "tbid"), QStringLiteral("mine"));
}

TEST_F(AdminHome, ConfigShowsTheEffectiveState) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    // The fresh file's empty tick is the usual pace.
    EXPECT_EQ(config({})["tick"], "2000");
    sabeli::IniFile ini(home.file("config/sys.ini"));
    // Each value below is one the config command shows differently: tick 10 appears as 50, close
    // "true" as 0, and delay "abc" as 0.
    ini.write("setup", "tick", "10");
    ini.write("setup", "tbid", "key");
    ini.write("setup", "learn", "1");
    ini.write("setup", "close", "true");
    ini.write("setup", "delay", "abc");
    // The empty item between the commas is skipped, and "b" is listed as "shop:b". Only "shop:a"
    // has a [kefu] entry, so only it shows autosend=1.
    ini.write("deploy", "subaccounts", "shop:a,,b");
    // The braced value holds ";" and "}}" (one "}"): all of it is the password.
    ini.write("deploy", "server", "Server=db;Uid=u;Pwd={pa;ss}}w0rd};Database=x");
    ini.write("deploy", "dbpassword", "hunter2");
    ini.write("kefu", "shop:a", "1");

    struct Case {
        QStringList args;
        const char *shop;
    } cases[] = {{{"tbid=abc"}, "abc"}, {{"TBID=abc"}, "abc"}, {{"Tbid=abc"}, "key"},
                 {{"xtbid=abc"}, "xabc"}, {{}, "key"}};
    for (const Case &c : cases)
        EXPECT_EQ(config(c.args)["shop"], QString::fromUtf8(c.shop));

    auto values = config({"tbid=shop"});
    EXPECT_EQ(values["learn"], "1");
    EXPECT_EQ(values["close"], "0");
    EXPECT_EQ(values["delay"], "0");
    EXPECT_EQ(values["tick"], "50");
    EXPECT_EQ(values["accounts"], "account: shop:a autosend=1|account: shop:b autosend=0|account: shop autosend=0");
    EXPECT_EQ(values["agenturl"], "http://127.0.0.1/robot");
    // Secrets must not appear anywhere in the output. The whole braced password becomes "****",
    // and dbpassword's value is not printed at all.
    const auto r = admin({"config"});
    EXPECT_FALSE(r.out.contains("pa;ss"));
    EXPECT_FALSE(r.out.contains("w0rd"));
    EXPECT_FALSE(r.out.contains("hunter2"));
    EXPECT_TRUE(r.out.contains("server: Server=db;Uid=u;Pwd=****;Database=x\n")) << r.out.toStdString();
}

TEST_F(AdminHome, BadArgumentsGiveUsageAndExitTwo) {
    // Unknown commands, extra config arguments, unknown options and no arguments each give exit 2
    // and a usage text.
    for (const QStringList &args : {QStringList{"nonsense"}, QStringList{"config", "a", "b"},
                                    QStringList{"init", "--bogus"}, QStringList{}}) {
        const auto r = admin(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage")) << r.err.toStdString();
    }
}
