/*
 * Builds the settings grid from a started SabeliApp and saves edited rows back, then checks the
 * results. `settingsRows` gives two groups: the served accounts first, then the run parameters.
 * `SettingsSaver::apply` takes a row name and an edited text, writes the value into the settings
 * file and updates the live app fields at once. GridFixture writes `config/sys.ini` in a temporary
 * home and points `XDG_CONFIG_HOME` into that home, so autostart entries land there; TearDown puts
 * the variable back. Every test calls `start()` before reading rows or saving. The autostart tests
 * also run each quoted Exec value through a real shell to see what a session would execute.
 */
#include "TestSupport.h"
#include "base/CodePage.h"
#include "settings/Autostart.h"
#include "settings/SabeliApp.h"
#include "settings/SettingsModel.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::TempHome;

namespace {

// An application state over a temporary home, with the autostart folder
// redirected into it.
struct GridFixture : ::testing::Test {
    // Members are built in declaration order and destroyed in reverse, so the app is torn down
    // before the temporary home it was started on.
    TempHome home;
    // Captured when the fixture is constructed, before SetUp overrides the variable; a null array
    // means the variable was unset, which is not the same as set but empty.
    QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    SabeliApp app;

    void SetUp() override {
        // The config folder must exist before `start` writes `sys.ini` into it.
        home.mkdir(QStringLiteral("config"));
        // The `xdg` folder is not created here; `AutorunWritesAndRemovesTheAutostartEntry` expects
        // the entry at `xdg/autostart/Sabeli.desktop`.
        qputenv("XDG_CONFIG_HOME", home.file(QStringLiteral("xdg")).toUtf8());
    }
    void TearDown() override {
        // `qgetenv` returns a null array for an unset variable, so that case unsets the variable
        // again rather than leaving it set to an empty value.
        if (savedXdg.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedXdg);
    }
    // Can be called many times in one test; each call rewrites `sys.ini` and restarts the same app
    // on the same home, so every loop case begins from a known file.
    void start(const QByteArray &ini) {
        testsupport::writeAll(home.file(QStringLiteral("config/sys.ini")), ini);
        app.start(home.path(), {});
        // The account rows come from the served-account list, so this must follow `app.start`
        // before `settingsRows` or an account save.
        app.buildServedAccounts();
    }
    // Reads through the app's own settings object, so it shows what `SettingsSaver` actually wrote
    // rather than what the fixture wrote.
    QString stored(const QString &section, const QString &key) const {
        return app.settings().read(section, key);
    }
};

// Collects the row names in grid order, so a whole group can be compared with one expected list.
QStringList names(const SettingGroup &g) {
    QStringList out;
    for (const SettingRow &r : g.rows)
        out << r.name;
    return out;
}

} // namespace

// The file is passed through `toAnsi` because it holds Chinese names. `subaccounts=kf1,小店:kf2`
// yields `小店:kf1` and `小店:kf2`, and the shop account `小店` comes last. A bare sub-account is
// prefixed with the shop name; an already prefixed one is kept as written.
TEST_F(GridFixture, RowsFollowTheServedAccountsThenTheRunParameters) {
    start(toAnsi(QStringLiteral("[setup]\r\ntbid=小店\r\nlearn=1\r\nclose=true\r\nfontcolor=1\r\n"
                                "delay=7\r\nautorun=0\r\n[deploy]\r\nsubaccounts=kf1,小店:kf2\r\n"
                                "[kefu]\r\n小店:kf1=2\r\n小店=1\r\n")));
    // The `[kefu]` values give the account rows' values: `小店:kf1=2` shows as 2, and `小店:kf2`,
    // which has no key, shows as 0.
    const QList<SettingGroup> groups = settingsRows(app);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].title, QStringLiteral("客服设置"));
    EXPECT_EQ(names(groups[0]),
              QStringList({QStringLiteral("小店:kf1"), QStringLiteral("小店:kf2"), QStringLiteral("小店")}));
    for (const SettingRow &r : groups[0].rows) {
        EXPECT_EQ(r.kind, SettingKind::CheckBox);
        EXPECT_EQ(r.label, QStringLiteral("自动发送"));
        EXPECT_EQ(r.description, QStringLiteral("选择自动发送，不选择为手动发送"));
    }
    // A stored switch of 2 is shown checked and keeps its value until flipped.
    EXPECT_EQ(groups[0].rows[0].value, 2);
    // `checked()` is true for the stored 2, while `value` keeps the 2 rather than folding it to 1.
    EXPECT_TRUE(groups[0].rows[0].checked());
    EXPECT_EQ(groups[0].rows[1].value, 0);

    EXPECT_EQ(groups[1].title, QStringLiteral("运行参数"));
    EXPECT_EQ(names(groups[1]),
              QStringList({"自动学习", "自动关窗", "字体颜色", "延时时间", "开机启动", "答案引擎", "发送把握", "学习面板选择"}));
    const auto &run = groups[1].rows;
    EXPECT_EQ(run[0].value, 1);
    // `close=true` is read as off, because only the exact text `1` turns a switch on.
    EXPECT_EQ(run[1].value, 0) << "only the text 1 turns a switch on";
    EXPECT_EQ(run[2].value, 1);
    EXPECT_EQ(run[3].kind, SettingKind::Text);
    EXPECT_EQ(run[3].text, QStringLiteral("7"));
    EXPECT_EQ(run[3].description, QStringLiteral("收到消息后，延时几秒发送（自动模式下有效）"));
    // The delay row's range text matches the clamp that
    // `EachRunParameterSavesItsOwnValueToItsOwnKey` shows: 2147484 is saved as 600.
    EXPECT_EQ(run[3].range, QStringLiteral("0 - 600"));
    // Switch rows (learn, close, fontcolor, autorun) carry no range text.
    for (int i : {0, 1, 2, 4})
        EXPECT_TRUE(run[i].range.isEmpty());
    EXPECT_EQ(run[4].description, QStringLiteral("开机时，自动运行本软件"));
    for (int i : {0, 1, 2, 4})
        EXPECT_EQ(run[i].label, QStringLiteral("是"));
    EXPECT_EQ(run[0].description, QStringLiteral("是否自动记录与客户的对话，保存的知识库当中(手动模式下有效)"));
    EXPECT_EQ(run[1].description, QStringLiteral("发送消息后，是否自动关闭窗口(自动发送且非客服工作台模式下有效)"));
    EXPECT_EQ(run[2].description, QStringLiteral("使用答案里设置的字体大小颜色等"));
}

// `app.accounts` is cleared after start. The account group is still present and empty, and the run
// group still has all 8 rows, so `groups[0]` can be indexed safely.
TEST_F(GridFixture, AnEmptyAccountListGivesAnEmptyGroup) {
    start("");
    app.accounts.clear();
    const QList<SettingGroup> groups = settingsRows(app);
    EXPECT_TRUE(groups[0].rows.isEmpty());
    EXPECT_EQ(groups[1].rows.size(), 8);
}

TEST_F(GridFixture, EachRunParameterSavesItsOwnValueToItsOwnKey) {
    struct Case {
        const char *row;
        const char *value;
        const char *key;
        const char *stored;
    };
    // Delay parsing as these cases show: leading ASCII digits are taken after a leading space is
    // skipped, so `5x` becomes 5 and ` 12` becomes 12. No leading digit (`x`, empty, a full-width
    // digit) gives 0. A minus sign gives 0, and values above 600 are clamped to 600.
    const Case cases[] = {
        {"自动学习", "1", "learn", "1"},   {"自动学习", "0", "learn", "0"},
        {"自动关窗", "1", "close", "1"},   {"字体颜色", "1", "fontcolor", "1"},
        {"延时时间", "5x", "delay", "5"},  {"延时时间", "x", "delay", "0"},
        {"延时时间", " 12", "delay", "12"}, {"延时时间", "", "delay", "0"},
        {"延时时间", "５", "delay", "0"},  // a full-width digit is not a number
        {"延时时间", "2147484", "delay", "600"}, {"延时时间", "-5", "delay", "0"},
    };
    for (const Case &c : cases) {
        // Every case restarts from the same file (switches 0, delay 3), so the check below can
        // tell exactly which key moved.
        start("[setup]\r\nlearn=0\r\nclose=0\r\nfontcolor=0\r\ndelay=3\r\n");
        // The program path only matters for the autostart row; none of these cases touches it.
        SettingsSaver saver(app, QStringLiteral("/opt/sabeli/sabeli"));
        EXPECT_EQ(saver.apply(QString::fromUtf8(c.row), QString::fromUtf8(c.value)),
                  SettingsSaver::Result::Setting);
        EXPECT_EQ(stored("setup", c.key), QString::fromUtf8(c.stored)) << c.row << " " << c.value;
        // Nothing else moved with it.
        const QStringList keys{"learn", "close", "fontcolor", "delay"};
        // Every key other than the one saved must keep its starting value: 3 for delay and 0 for
        // the switches.
        for (const QString &k : keys)
            if (k != QLatin1String(c.key))
                EXPECT_EQ(stored("setup", k), k == "delay" ? "3" : "0") << c.row << " touched " << k.toStdString();
    }
}

// Learning from the panel's choices is on unless the seller turned it off.
TEST_F(GridFixture, LearningFromPanelChoicesIsOnUnlessTurnedOff) {
    // The key is read as on when it is absent, empty or `1`; only ` 0`, whose value is trimmed to
    // 0 here, turns it off.
    struct Case {
        const char *file;
        bool on;
    };
    for (const Case &c : {Case{"", true}, Case{"[setup]\r\nlearnchoices=\r\n", true},
                          Case{"[setup]\r\nlearnchoices=1\r\n", true}, Case{"[setup]\r\nlearnchoices= 0\r\n", false}}) {
        start(c.file);
        EXPECT_EQ(app.learnChoices, c.on) << c.file;
        // The last run row is `学习面板选择`; its value follows `app.learnChoices`.
        EXPECT_EQ(settingsRows(app)[1].rows.last().value, c.on ? 1 : 0) << c.file;
    }
    start("");
    SettingsSaver saver(app, QStringLiteral("/opt/sabeli/sabeli"));
    EXPECT_EQ(saver.apply(QStringLiteral("学习面板选择"), "0"), SettingsSaver::Result::Setting);
    EXPECT_FALSE(app.learnChoices);
    EXPECT_EQ(stored("setup", "learnchoices"), "0");
    // Restarting on the same home rereads the file, which shows the saved 0 outlives the running
    // state.
    app.start(home.path(), {});
    EXPECT_FALSE(app.learnChoices);
    saver.apply(QStringLiteral("学习面板选择"), "1");
    EXPECT_TRUE(app.learnChoices);
    EXPECT_EQ(stored("setup", "learnchoices"), "1");
}

// `apply` updates the app's fields at once, without a restart. Turning one switch on leaves the
// others unchanged.
TEST_F(GridFixture, RunParametersChangeTheStateAtOnce) {
    start("");
    SettingsSaver saver(app, QStringLiteral("/opt/sabeli/sabeli"));
    saver.apply(QStringLiteral("自动关窗"), "1");
    EXPECT_TRUE(app.close);
    EXPECT_FALSE(app.learn);
    saver.apply(QStringLiteral("自动学习"), "1");
    saver.apply(QStringLiteral("字体颜色"), "1");
    // `9秒` is saved as 9 because only the leading digits count.
    saver.apply(QStringLiteral("延时时间"), "9秒");
    EXPECT_TRUE(app.learn);
    EXPECT_TRUE(app.fontColor);
    EXPECT_EQ(app.delay, 9);
    saver.apply(QStringLiteral("自动学习"), "0");
    EXPECT_FALSE(app.learn);
    // A name that is neither a run parameter nor a served account is reported as Ignored.
    EXPECT_EQ(saver.apply(QStringLiteral("系统设置"), "1"), SettingsSaver::Result::Ignored);
}

// Account rows write to `[kefu]` under the full account name and update `app.accounts` at the same
// moment. Saving the shop account leaves its sub-account's value at 1.
TEST_F(GridFixture, AnAccountRowChangesThatAccountOnly) {
    start("[setup]\r\ntbid=shop\r\n[deploy]\r\nsubaccounts=kf1\r\n[kefu]\r\nshop:kf1=0\r\nshop=1\r\n");
    // No autostart row is saved here, so an empty program path is enough.
    SettingsSaver saver(app, QString());
    EXPECT_EQ(saver.apply(QStringLiteral("shop:kf1"), "1"), SettingsSaver::Result::Account);
    EXPECT_EQ(app.accounts.autoSend("shop:kf1"), 1);
    EXPECT_EQ(stored("kefu", "shop:kf1"), "1");
    EXPECT_EQ(saver.apply(QStringLiteral("shop"), "0"), SettingsSaver::Result::Account);
    EXPECT_EQ(app.accounts.autoSend("shop"), 0);
    EXPECT_EQ(stored("kefu", "shop"), "0");
    EXPECT_EQ(app.accounts.autoSend("shop:kf1"), 1);

    // A name that holds the shop account but is not served changes nothing.
    EXPECT_EQ(saver.apply(QStringLiteral("shop:other"), "1"), SettingsSaver::Result::Ignored);
    // An unserved name gets no key in `[kefu]` and is not added to the account list.
    EXPECT_EQ(stored("kefu", "shop:other"), QString());
    EXPECT_FALSE(app.accounts.contains("shop:other"));
}

// The shop account `自动` is the start of the run-parameter name `自动学习`. A row with the full
// parameter name must still save to `[setup]`, and the exact shop name must still save to
// `[kefu]`.
TEST_F(GridFixture, AShopAccountInsideARowNameDoesNotSwallowThatRow) {
    // Shop accounts "自动" and "时间" are both parts of run-parameter names.
    start(toAnsi(QStringLiteral("[setup]\r\ntbid=自动\r\n")));
    SettingsSaver saver(app, QString());
    EXPECT_EQ(saver.apply(QStringLiteral("自动学习"), "1"), SettingsSaver::Result::Setting);
    EXPECT_EQ(stored("setup", "learn"), "1");
    EXPECT_TRUE(app.learn);
    EXPECT_EQ(stored("kefu", QStringLiteral("自动学习")), QString());
    // The account row itself still works.
    EXPECT_EQ(saver.apply(QStringLiteral("自动"), "1"), SettingsSaver::Result::Account);
    EXPECT_EQ(stored("kefu", QStringLiteral("自动")), "1");
}

// With an empty shop account no name can match an account, so every name goes to the run
// parameters.
TEST_F(GridFixture, WithoutAShopAccountEveryRowIsARunParameter) {
    start("");
    ASSERT_TRUE(app.shop.isEmpty());
    SettingsSaver saver(app, QString());
    EXPECT_EQ(saver.apply(QStringLiteral("自动关窗"), "1"), SettingsSaver::Result::Setting);
    EXPECT_EQ(stored("setup", "close"), "1");
}

TEST_F(GridFixture, AutorunWritesAndRemovesTheAutostartEntry) {
    start("");
    const QString entry = home.file(QStringLiteral("xdg/autostart/Sabeli.desktop"));
    // The path follows `XDG_CONFIG_HOME` as set in SetUp: `<xdg>/autostart/Sabeli.desktop`.
    EXPECT_EQ(autostartEntryPath(), entry);
    SettingsSaver saver(app, QStringLiteral("/opt/sabeli/bin/sabeli"));
    saver.apply(QStringLiteral("开机启动"), "1");
    EXPECT_TRUE(app.autorun);
    EXPECT_EQ(stored("setup", "autorun"), "1");
    // The entry is a desktop file whose Exec line quotes the program path and a `--home=` argument
    // carrying the cleaned home path. A login start then opens the same home that was configured
    // here.
    const QString text = QString::fromUtf8(testsupport::readAll(entry));
    EXPECT_TRUE(text.startsWith(QLatin1String("[Desktop Entry]\n"))) << text.toStdString();
    // The entry starts the program on this home folder, so that the robot
    // that comes up at log-in is the one that was set up here.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/sabeli/bin/sabeli\" \"--home=%1\"\n")
                                  .arg(QDir::cleanPath(home.path()))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("\nType=Application\n")));

    saver.apply(QStringLiteral("开机启动"), "0");
    EXPECT_FALSE(app.autorun);
    EXPECT_EQ(stored("setup", "autorun"), "0");
    // Turning autorun off deletes the entry file. A second `setAutostart(false, ...)` with no file
    // present still returns true.
    EXPECT_FALSE(QFile::exists(entry));
    // Off again with nothing to remove is fine.
    EXPECT_TRUE(setAutostart(false, QString()));
}

// A shop account given as a start argument (`tbid=小店`) overrides the one in the file. The
// autostart arguments then repeat it after `--home=`.
TEST_F(GridFixture, AutorunCarriesTheShopAccountOnlyWhenTheCommandLineNamedIt) {
    testsupport::writeAll(home.file(QStringLiteral("config/sys.ini")), toAnsi(QStringLiteral("[setup]\r\ntbid=文件里的店\r\n")));
    // Calls `app.start` directly rather than the fixture's `start`, so the command-line list can
    // be passed; served accounts are not built.
    app.start(home.path(), {QStringLiteral("tbid=小店")});
    EXPECT_EQ(autostartArguments(app),
              (QStringList{QStringLiteral("--home=") + QDir::cleanPath(home.path()), QStringLiteral("tbid=小店")}));
    // From the file, the next start reads the file again: no argument.
    app.start(home.path(), {});
    // A restart without arguments takes the shop from the file again, and the autostart arguments
    // drop back to the home alone.
    EXPECT_EQ(app.shop, QStringLiteral("文件里的店"));
    EXPECT_EQ(autostartArguments(app), QStringList{QStringLiteral("--home=") + QDir::cleanPath(home.path())});
}

// A relative `XDG_CONFIG_HOME` is treated the same as an unset one: the entry goes under
// `$HOME/.config/autostart`.
TEST_F(GridFixture, ARelativeXdgConfigHomeIsIgnored) {
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", "relative/config");
    qputenv("HOME", home.file(QStringLiteral("user")).toUtf8());
    EXPECT_EQ(autostartEntryPath(), home.file(QStringLiteral("user/.config/autostart/Sabeli.desktop")));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(autostartEntryPath(), home.file(QStringLiteral("user/.config/autostart/Sabeli.desktop")));
    // HOME is put back by hand, because TearDown restores only `XDG_CONFIG_HOME`.
    qputenv("HOME", savedHome);
}

namespace {
// Reads an Exec value the way a session does: the key file's string escapes
// first, then the "%%" field code; the quoted argument is then handed to a
// real shell, whose double-quote rules the Exec quoting rules are a subset of.
QString execAsSeenByTheSession(const QString &execValue) {
    // First pass: the key-file escapes. Only `\n`, `\t`, `\r`, `\s` and `\\` are mapped; any other
    // backslash pair is kept whole so the shell still sees it. A backslash at the very end is kept
    // because of the `i + 1` bound check.
    QString unescaped;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        const QChar c = execValue.at(i);
        if (c == QLatin1Char('\\') && i + 1 < execValue.size()) {
            const QChar n = execValue.at(++i);
            if (n == QLatin1Char('n')) unescaped += QLatin1Char('\n');
            else if (n == QLatin1Char('t')) unescaped += QLatin1Char('\t');
            else if (n == QLatin1Char('r')) unescaped += QLatin1Char('\r');
            else if (n == QLatin1Char('s')) unescaped += QLatin1Char(' ');
            else if (n == QLatin1Char('\\')) unescaped += QLatin1Char('\\');
            else { unescaped += c; unescaped += n; }
        } else {
            unescaped += c;
        }
    }
    // Field codes are handled after the string escapes, so a doubled percent becomes one literal
    // percent, in the same order a session applies them.
    unescaped.replace(QLatin1String("%%"), QLatin1String("%"));
    QProcess sh;
    // The unescaped value is appended to the command unquoted, so the shell applies whatever
    // quoting `quoteExecArgument` produced. `printf '%s'` prints that one argument with no
    // trailing newline, so the output can be compared with the path exactly.
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + unescaped});
    // Waits at most ten seconds; whatever output was read by then is returned.
    sh.waitForFinished(10000);
    return QString::fromUtf8(sh.readAllStandardOutput());
}
} // namespace

TEST(Autostart, NoProgramPathCanChangeTheCommand) {
    // These paths hold spaces, semicolons, command substitutions, a variable, quotes, a backslash,
    // an apostrophe, percent signs including a field code, a newline, a tab and non-ASCII text.
    // Each must come back from the shell unchanged.
    const QStringList paths{
        QStringLiteral("/opt/sabeli/sabeli"),
        QStringLiteral("/home/seller/My Programs/sabeli"),
        QStringLiteral("/tmp/a;touch pwned;/sabeli"),
        QStringLiteral("/tmp/$(id)/`id`/$HOME/sabeli"),
        QStringLiteral("/tmp/quote\"d/back\\slash/sabeli"),
        QStringLiteral("/tmp/it's/100%/%f/sabeli"),
        QStringLiteral("/tmp/line\nbreak\tand tab/sabeli"),
        QStringLiteral("/tmp/店铺 机器人/sabeli"),
    };
    for (const QString &path : paths) {
        const QString value = quoteExecArgument(path);
        // A desktop entry is line based, so a newline in the path must be escaped rather than
        // written raw.
        EXPECT_FALSE(value.contains(QLatin1Char('\n'))) << path.toStdString();
        EXPECT_EQ(execAsSeenByTheSession(value), path) << value.toStdString();
    }
}

TEST_F(GridFixture, TheAnswerEngineAndItsThresholdAreRowsOfTheirOwnSection) {
    struct Case {
        const char *row;
        const char *value;
        const char *key;
        const char *stored;
    };
    // The engine value is trimmed and lower-cased; anything other than `classic` (such as `bm25`
    // or empty) is stored as `ranked`. The threshold is trimmed and clamped to 0..1 (3 becomes 1,
    // -1 becomes 0). An empty, non-numeric or `nan` threshold is stored as an empty value.
    const Case cases[] = {
        {"答案引擎", "classic", "engine", "classic"}, {"答案引擎", " Classic ", "engine", "classic"},
        {"答案引擎", "ranked", "engine", "ranked"},   {"答案引擎", "bm25", "engine", "ranked"},
        {"答案引擎", "", "engine", "ranked"},         {"发送把握", "0.7", "threshold", "0.7"},
        {"发送把握", " 0.35 ", "threshold", "0.35"},  {"发送把握", "3", "threshold", "1"},
        {"发送把握", "-1", "threshold", "0"},         {"发送把握", "", "threshold", ""},
        {"发送把握", "高", "threshold", ""},          {"发送把握", "nan", "threshold", ""},
    };
    for (const Case &c : cases) {
        // The `[setup]` delay is included to show that saving an `[answer]` row leaves other
        // sections unchanged.
        start("[answer]\r\nengine=classic\r\nthreshold=0.6\r\n[setup]\r\ndelay=3\r\n");
        SettingsSaver saver(app, QStringLiteral("/opt/sabeli/sabeli"));
        EXPECT_EQ(saver.apply(QString::fromUtf8(c.row), QString::fromUtf8(c.value)), SettingsSaver::Result::Setting);
        EXPECT_EQ(stored("answer", c.key), QString::fromUtf8(c.stored)) << c.row << " " << c.value;
        EXPECT_EQ(stored("setup", "delay"), "3");
        // The state follows the file at once, and a restart reads it back.
        const bool classic = app.classicEngine;
        const std::optional<double> threshold = app.answerThreshold;
        app.start(home.path(), {});
        EXPECT_EQ(app.classicEngine, classic) << c.row << " " << c.value;
        EXPECT_EQ(app.answerThreshold, threshold) << c.row << " " << c.value;
    }
    // The rows show what is in force; an absent key is the ranked engine with a derived threshold.
    // The engine row is a choice by Chinese names, each standing for the value stored.
    start("");
    // With no `[answer]` keys, the engine row shows the ranked engine's Chinese name and the
    // threshold row is empty.
    QList<SettingRow> run = settingsRows(app)[1].rows;
    EXPECT_EQ(run[5].text, QStringLiteral("排序"));
    EXPECT_EQ(run[6].text, QString());
    // The file's `CLASSIC` is read as the classic engine, so reading ignores case as well.
    start("[answer]\r\nengine=CLASSIC\r\nthreshold=0.25\r\n");
    run = settingsRows(app)[1].rows;
    EXPECT_EQ(run[5].text, QStringLiteral("分词匹配"));
    EXPECT_EQ(run[6].text, QStringLiteral("0.25"));
    EXPECT_EQ(run[5].kind, SettingKind::Choice);
    // The choices are listed ranked first, then classic, each with its shown Chinese name and its
    // stored value.
    ASSERT_EQ(run[5].choices.size(), 2);
    EXPECT_EQ(run[5].choices[0].shown, QStringLiteral("排序"));
    EXPECT_EQ(run[5].choices[0].stored, QStringLiteral("ranked"));
    EXPECT_EQ(run[5].choices[1].shown, QStringLiteral("分词匹配"));
    EXPECT_EQ(run[5].choices[1].stored, QStringLiteral("classic"));
    EXPECT_EQ(run[6].kind, SettingKind::Text);
    for (int i : {5, 6}) {
        EXPECT_FALSE(run[i].description.isEmpty());
        EXPECT_FALSE(run[i].description.contains(QLatin1Char('\n')));
        // Every name in the description is one the row shows: no English words.
        EXPECT_FALSE(run[i].description.contains(QStringLiteral("ranked"))) << run[i].description.toStdString();
        EXPECT_FALSE(run[i].description.contains(QStringLiteral("classic"))) << run[i].description.toStdString();
    }
    // Each choice saved through its shown name keeps what the row shows.
    for (const SettingChoice &choice : run[5].choices) {
        // `apply` accepts a choice's shown name as well as its stored value. Saving the shown name
        // writes the stored value, and `settingText` maps it back to the same shown name.
        SettingsSaver saver(app, QString());
        saver.apply(kRowEngine, choice.shown);
        EXPECT_EQ(stored("answer", "engine"), choice.stored);
        EXPECT_EQ(settingText(app, kRowEngine), choice.shown);
    }
}
