/*
 * Covers the settings layer in two parts. IniFile reads and writes a file of sections and
 * key=value lines in code page 936 or UTF-8. SabeliApp turns that file, the command line and the
 * environment into start-up state. IniFixture gives each test a fresh temporary home whose
 * config/sys.ini is written as raw bytes by setUp, so each case controls the exact input, and
 * after writes the file is compared byte for byte. AppFixture runs start on that home with the
 * given arguments. The HomeResolution tests use the chooseHome rule directly, or set SABELI_HOME
 * and XDG_DATA_HOME and restore them afterwards.
 */
#include "TestSupport.h"
#include "base/CodePage.h"
#include "base/IniFile.h"
#include "settings/SabeliApp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <optional>

using namespace sabeli;
using testsupport::TempHome;

namespace {

// Each call of ini() builds a new IniFile on the same path, so every read sees what is on disk and
// nothing an earlier object kept. setUp must create the config folder itself, because write does
// not.
struct IniFixture : ::testing::Test {
    TempHome home;
    QString path() const { return home.file(QStringLiteral("config/sys.ini")); }
    IniFile ini() const { return IniFile(path()); }
    void setUp(const QByteArray &content) {
        home.mkdir(QStringLiteral("config"));
        testsupport::writeAll(path(), content);
    }
};

} // namespace

// Reading needs nothing to exist: a missing file, folder, section or key each gives an empty
// string. The first read runs before setUp has made the folder.
TEST_F(IniFixture, MissingFileFolderSectionOrKeyReadsEmpty) {
    EXPECT_EQ(ini().read("setup", "tbid"), QString());
    setUp("[setup]\r\nlearn=1\r\n");
    EXPECT_EQ(ini().read("agent", "agenturl"), QString());
    EXPECT_EQ(ini().read("setup", "close"), QString());
}

// Section and key names match regardless of case, and blanks around names and values are dropped.
// One pair of double or single quotes is removed, and lines starting with ; are comments. The same
// key in another section is not seen.
TEST_F(IniFixture, NamesIgnoreCaseAndValuesAreTrimmedAndUnquoted) {
    setUp("; comment\r\n[SetUp]\r\n  TBID =  shop1  \r\nquoted=\"a b\"\r\nsingle='x'\r\n[other]\r\ntbid=no\r\n");
    EXPECT_EQ(ini().read("setup", "tbid"), QStringLiteral("shop1"));
    EXPECT_EQ(ini().read("SETUP", "Tbid"), QStringLiteral("shop1"));
    EXPECT_EQ(ini().read("setup", "quoted"), QStringLiteral("a b"));
    EXPECT_EQ(ini().read("setup", "single"), QStringLiteral("x"));
}

// A 3000-character value reads back as 1023 characters, one short of the buffer size named in the
// test.
TEST_F(IniFixture, ValuesAreReadIntoA1024CharacterBuffer) {
    setUp("[setup]\r\nlong=" + QByteArray(3000, 'a') + "\r\n");
    EXPECT_EQ(ini().read("setup", "long").size(), 1023);
}

// A file without a UTF-8 mark is read and written in code page 936: toAnsi gives the bytes the
// file holds, and the written tbid line is found as such bytes.
TEST_F(IniFixture, FileIsCodePage936) {
    setUp("[deploy]\r\nhelp=" + toAnsi(QStringLiteral("您好，请问")) + "\r\n");
    EXPECT_EQ(ini().read("deploy", "help"), QStringLiteral("您好，请问"));
    ASSERT_TRUE(ini().write("setup", "tbid", QStringLiteral("小店")));
    EXPECT_TRUE(testsupport::readAll(path()).contains(toAnsi(QStringLiteral("tbid=小店"))));
}

// Changing a key rewrites only its line, with the name spelled as passed (Learn), and keeps
// comments, blank lines and each line's own ending. A new key goes straight after the section's
// last key. A new section is appended at the end. Here new lines end in CR LF even in the LF part
// of the file.
TEST_F(IniFixture, WriteTouchesOneLineAndKeepsTheRest) {
    const QByteArray before = "; keep me\r\n[setup]\r\nlearn=0\r\n\r\n; note\n[kefu]\nshop=1\n";
    setUp(before);
    ASSERT_TRUE(ini().write("SETUP", "Learn", "1"));
    EXPECT_EQ(testsupport::readAll(path()), QByteArray("; keep me\r\n[setup]\r\nLearn=1\r\n\r\n; note\n[kefu]\nshop=1\n"));

    ASSERT_TRUE(ini().write("kefu", "shop:a", "0"));  // new key: after the section's last key
    EXPECT_EQ(testsupport::readAll(path()),
              QByteArray("; keep me\r\n[setup]\r\nLearn=1\r\n\r\n; note\n[kefu]\nshop=1\nshop:a=0\r\n"));

    ASSERT_TRUE(ini().write("agent", "agenturl", "http://x"));  // new section at the end
    EXPECT_TRUE(testsupport::readAll(path()).endsWith("shop:a=0\r\n[agent]\r\nagenturl=http://x\r\n"));
    EXPECT_EQ(ini().read("kefu", "shop"), QStringLiteral("1"));
    EXPECT_EQ(ini().read("kefu", "shop:a"), QStringLiteral("0"));
}

// write fails and leaves no file while the config folder is missing; once the folder exists, write
// creates the file.
TEST_F(IniFixture, WriteCreatesTheFileButNotTheFolder) {
    EXPECT_FALSE(ini().write("setup", "tbid", "x"));
    EXPECT_FALSE(QFile::exists(path()));
    home.mkdir(QStringLiteral("config"));
    EXPECT_TRUE(ini().write("setup", "tbid", "x"));
    EXPECT_EQ(ini().read("setup", "tbid"), QStringLiteral("x"));
}

// Names holding =, brackets, line breaks, outer blanks, a leading ; or a percent sequence are
// written as keys in [kefu], and each reads back its own value. None of them changes shop or
// learn, or creates a key a.
TEST_F(IniFixture, HostileAccountNamesCannotCorruptOtherKeys) {
    setUp("[kefu]\r\nshop=1\r\n[setup]\r\nlearn=1\r\n");
    const QStringList names = {
        QStringLiteral("a=b"), QStringLiteral("[setup]"), QStringLiteral("x\r\nlearn=0"),
        QStringLiteral("shop\nshop=0"), QStringLiteral(" shop "), QStringLiteral(";shop"),
        QStringLiteral("50%3D"), QStringLiteral("]"),
    };
    // The values 10 to 17 are all different, so two names landing on the same key would read back
    // the wrong number.
    int value = 10;
    for (const QString &name : names)
        ASSERT_TRUE(ini().write("kefu", name, QString::number(value++))) << name.toStdString();
    value = 10;
    for (const QString &name : names)
        EXPECT_EQ(ini().read("kefu", name), QString::number(value++)) << name.toStdString();
    EXPECT_EQ(ini().read("kefu", "shop"), QStringLiteral("1"));
    EXPECT_EQ(ini().read("setup", "learn"), QStringLiteral("1"));
    EXPECT_EQ(ini().read("kefu", "a"), QString());
}

// A CR LF inside a value is stored as a backslash followed by n, so the value stays on one line
// and learn keeps 1. Reading returns that escaped text, not a line break.
TEST_F(IniFixture, LineBreaksInValuesStayInsideTheValue) {
    setUp("[setup]\r\nlearn=1\r\n");
    ASSERT_TRUE(ini().write("setup", "tbid", QStringLiteral("x\r\nlearn=0")));
    EXPECT_EQ(ini().read("setup", "learn"), QStringLiteral("1"));
    EXPECT_EQ(ini().read("setup", "tbid"), QStringLiteral("x\\nlearn=0"));
}

// Writing the value already stored, with the section name in another case, must not rewrite the
// file: the modification time set three days back stays. A different value changes both the bytes
// and the time.
TEST_F(IniFixture, WritingTheValueAlreadyThereLeavesTheFileAlone) {
    setUp("[setup]\r\nlearn=1\r\n");
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(ini().write("SETUP", "learn", "1"));
    EXPECT_EQ(QFileInfo(path()).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
    ASSERT_TRUE(ini().write("setup", "learn", "0"));
    EXPECT_EQ(testsupport::readAll(path()), QByteArray("[setup]\r\nlearn=0\r\n"));
    EXPECT_GT(QFileInfo(path()).lastModified(), past);
}

// write refuses a section name that is empty, blank, holds ], CR, LF or NUL, or starts with a tab,
// and leaves the file untouched. [, a colon and an inner blank are accepted and read back.
TEST_F(IniFixture, ASectionNameNoHeaderCanHoldIsRefused) {
    setUp("[setup]\r\nlearn=1\r\n");
    const QString names[] = {QString(), QStringLiteral("  "), QStringLiteral("a]b"), QStringLiteral("a\rb"),
                             QStringLiteral("a\nb"), QString::fromUtf16(u"a\u0000b", 3), QStringLiteral("\tsetup")};
    for (const QString &name : names) {
        EXPECT_FALSE(ini().write(name, "key", "v")) << name.toStdString();
        EXPECT_EQ(testsupport::readAll(path()), QByteArray("[setup]\r\nlearn=1\r\n")) << name.toStdString();
    }
    EXPECT_TRUE(ini().write(QStringLiteral("店主:甲 [1"), "key", "v"));
    EXPECT_EQ(ini().read(QStringLiteral("店主:甲 [1"), "key"), QStringLiteral("v"));
}

TEST_F(IniFixture, ABrokenCharacterAtALineEndDropsAloneAndKeepsTheLineBreak) {
    // A lead byte with no trail byte, before each kind of line end and at the
    // end of the file: the next line must still be a line of its own.
    setUp("[setup]\r\nname=ab\xE5\r\nlearn=1\n"
          "[ku]\xB5\nbad=\xE5\r\r\n"
          "tail=\xC4\xE3\xE5");
    // Each lone lead byte is dropped on its own. name keeps ab; learn on the next line is still
    // found after CR LF, LF and CR CR LF endings; bad, whose value is only the broken byte, reads
    // empty.
    EXPECT_EQ(ini().read("setup", "name"), QStringLiteral("ab"));
    EXPECT_EQ(ini().read("setup", "learn"), QStringLiteral("1"));
    EXPECT_EQ(ini().read("ku", "bad"), QString());
    // The last line has no line end, yet the complete character before the lone byte still reads,
    // as the expected value shows.
    EXPECT_EQ(ini().read("ku", "tail"), QStringLiteral("你"));

    // Lines after a broken character keep their places for a write too: a
    // new section is added whole, and written again it stays as it is.
    setUp("[a]\r\xEA\nk=1\r\n");
    // The new section and key are appended at the end in the bytes shown. An identical second
    // write leaves the file byte for byte the same, so the section was found again rather than
    // appended twice.
    ASSERT_TRUE(ini().write("robot", "key", "值"));
    const QByteArray once = testsupport::readAll(path());
    EXPECT_EQ(once, QByteArray("[a]\r\xEA\nk=1\r\n[robot]\rkey=\xD6\xB5\r"));
    ASSERT_TRUE(ini().write("robot", "key", "值"));
    EXPECT_EQ(testsupport::readAll(path()), once);
    EXPECT_EQ(ini().read("robot", "key"), QStringLiteral("值"));
    EXPECT_EQ(ini().read("a", "k"), QStringLiteral("1"));

    // A file that ends its lines with a lone CR, then with LF: a key put in
    // before a line feed must not make one line end of the two.
    setUp("[s]\rx\nk=1\n\n[t]");
    ASSERT_TRUE(ini().write("s", "key", "v"));
    const QByteArray first = testsupport::readAll(path());
    // Worked bytes: key=v followed by CR LF goes between k=1 and the blank LF line, so [t] stays
    // two line ends further on and both sections still read.
    EXPECT_EQ(first, QByteArray("[s]\rx\nk=1\nkey=v\r\n\n[t]"));
    ASSERT_TRUE(ini().write("s", "key", "v"));
    EXPECT_EQ(testsupport::readAll(path()), first);
    ASSERT_TRUE(ini().write("t", "other", "w"));
    EXPECT_EQ(ini().read("s", "key"), QStringLiteral("v"));
    EXPECT_EQ(ini().read("t", "other"), QStringLiteral("w"));

    // UTF-8 whose last character is cut: once a line follows it, the file
    // would read as code page 936, so the write marks it UTF-8.
    setUp("[s]\nname=\xE5\x80\xBC\xE1");
    // The written file begins with the UTF-8 byte-order mark, so it is still read as UTF-8 after
    // the write. The cut character reads as U+FFFD after the complete 值.
    ASSERT_TRUE(ini().write("robot", "key", "值"));
    EXPECT_TRUE(testsupport::readAll(path()).startsWith("\xEF\xBB\xBF[s]\nname=\xE5\x80\xBC\xE1\n[robot]"));
    EXPECT_EQ(ini().read("robot", "key"), QStringLiteral("值"));
    EXPECT_EQ(ini().read("s", "name"), QStringLiteral("值\uFFFD"));
}

// Settings files as the program, Linux editors and other programs write them:
// every key reads back, and a write of an existing key, a new key and a new
// section keeps the file's character set, byte-order mark and line ends and
// touches nothing else (no section appears twice).
TEST_F(IniFixture, FilesInEitherCharacterSetAndWithAnyLineEndReadAndWriteBack) {
    // before and after differ by exactly the four writes below: tbid changes in place, delay goes
    // after mykey, agenturl2 goes after agenturl, and a new [kefu] section goes at the end.
    const QStringList before = {QStringLiteral("[agent]"), QStringLiteral("agenturl=http://a/robot"),
                                QStringLiteral("[setup]"), QStringLiteral("tbid=茶叶小店"),
                                QStringLiteral("mykey=手加的值")};
    const QStringList after = {QStringLiteral("[agent]"), QStringLiteral("agenturl=http://a/robot"),
                               QStringLiteral("agenturl2=http://b"), QStringLiteral("[setup]"),
                               QStringLiteral("tbid=新店"), QStringLiteral("mykey=手加的值"),
                               QStringLiteral("delay=5"), QStringLiteral("[kefu]"),
                               QStringLiteral("茶叶小店:售后=1")};
    struct Case {
        const char *name;
        TextEncoding encoding;
        bool bom;
        QByteArray lineEnd;
    } cases[] = {
        {"code page 936, CR LF", TextEncoding::CodePage936, false, "\r\n"},
        {"code page 936, LF", TextEncoding::CodePage936, false, "\n"},
        {"code page 936, CR alone", TextEncoding::CodePage936, false, "\r"},
        {"UTF-8, LF (nano, gedit)", TextEncoding::Utf8, false, "\n"},
        {"UTF-8, CR alone", TextEncoding::Utf8, false, "\r"},
        {"UTF-8 with a byte-order mark before the first section, LF", TextEncoding::Utf8, true, "\n"},
        {"UTF-8 with a byte-order mark, CR LF", TextEncoding::Utf8, true, "\r\n"},
    };
    // bytesOf renders lines in the case's format: every line, the last included, ends with the
    // case's line end, and the mark, when present, comes before everything.
    const auto bytesOf = [](const Case &c, const QStringList &lines) {
        const QString text = lines.join(QString::fromLatin1(c.lineEnd)) + QString::fromLatin1(c.lineEnd);
        return (c.bom ? QByteArray(kUtf8Bom) : QByteArray()) +
               (c.encoding == TextEncoding::Utf8 ? text.toUtf8() : toAnsi(text));
    };
    for (const Case &c : cases) {
        setUp(bytesOf(c, before));
        // format() must detect the encoding, the mark and the line end from the bytes alone,
        // before any read or write.
        const IniFile::Format format = ini().format();
        EXPECT_EQ(format.encoding, c.encoding) << c.name;
        EXPECT_EQ(format.byteOrderMark, c.bom) << c.name;
        EXPECT_EQ(format.lineEnd, c.lineEnd) << c.name;
        EXPECT_EQ(ini().read("agent", "agenturl"), QStringLiteral("http://a/robot")) << c.name;
        EXPECT_EQ(ini().read("setup", "tbid"), QStringLiteral("茶叶小店")) << c.name;
        EXPECT_EQ(ini().read("setup", "mykey"), QStringLiteral("手加的值")) << c.name;

        ASSERT_TRUE(ini().write("setup", "tbid", QStringLiteral("新店"))) << c.name;
        ASSERT_TRUE(ini().write("setup", "delay", QStringLiteral("5"))) << c.name;
        ASSERT_TRUE(ini().write("agent", "agenturl2", QStringLiteral("http://b"))) << c.name;
        ASSERT_TRUE(ini().write("kefu", QStringLiteral("茶叶小店:售后"), QStringLiteral("1"))) << c.name;
        EXPECT_EQ(testsupport::readAll(path()), bytesOf(c, after)) << c.name;
        EXPECT_EQ(ini().read("setup", "tbid"), QStringLiteral("新店")) << c.name;
        EXPECT_EQ(ini().read("kefu", QStringLiteral("茶叶小店:售后")), QStringLiteral("1")) << c.name;
    }
}

// With no file, format().exists is false. The first write creates [setup] in code page 936 with CR
// LF, and describe() names that format in words.
TEST_F(IniFixture, ANewFileIsCodePage936WithCrLf) {
    home.mkdir(QStringLiteral("config"));
    EXPECT_FALSE(ini().format().exists);
    ASSERT_TRUE(ini().write("setup", "tbid", QStringLiteral("小店")));
    EXPECT_EQ(testsupport::readAll(path()), toAnsi(QStringLiteral("[setup]\r\ntbid=小店\r\n")));
    EXPECT_EQ(ini().format().describe(), QStringLiteral("code page 936, CR LF"));
}

// ---- start-up state ----

namespace {

struct AppFixture : IniFixture {
    // A new SabeliApp is started on each call, so every case reads an app built only from the
    // current file and arguments.
    SabeliApp start(const QStringList &args) {
        SabeliApp app;
        app.start(home.path(), args);
        return app;
    }
};

} // namespace

// Arguments starting with - or / are passed over, and the first other argument is the only one
// looked at; plain stops the search, leaving the tbid from the file. Every tbid= or TBID= in that
// argument is cut out and the pieces joined, so xtbid=abc gives xabc and tbid=atbid=bTBID=c gives
// abc. Mixed-case Tbid is not a marker.
TEST_F(AppFixture, ShopAccountFromTheCommandLine) {
    setUp("[setup]\r\ntbid=key\r\n");
    struct Case {
        QStringList args;
        const char *shop;
    } cases[] = {
        {{"tbid=abc"}, "abc"},
        {{"TBID=abc"}, "abc"},
        {{"Tbid=abc"}, "key"},
        {{"xtbid=abc"}, "xabc"},
        {{}, "key"},
        {{"tbid=atbid=bTBID=c"}, "abc"},
        {{"-x", "/y", "tbid=abc"}, "abc"},
        {{"plain", "tbid=abc"}, "key"},  // only the first such argument counts
        {{"--home=/tmp", "tbid=q"}, "q"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(start(c.args).shop, QString::fromUtf8(c.shop)) << c.args.join(' ').toStdString();
}

// The file's values pass through the reader's trimming and unquoting before the exactly-1 test,
// which is why 1 with a trailing blank is on while true, 01, 0 and the empty value are off.
TEST_F(AppFixture, SwitchesAreOnOnlyForExactlyOne) {
    struct Case {
        const char *value;
        bool on;
    } cases[] = {{"1", true}, {"true", false}, {"01", false}, {" 1", true /* the reader trims blanks */},
                 {"\" 1\"", false /* a quoted value keeps them: " 1" is off */},
                 {"0", false}, {"", false}, {"1 ", true}};
    for (const Case &c : cases) {
        setUp(QByteArray("[setup]\r\nlearn=") + c.value + "\r\nclose=" + c.value + "\r\nautorun=" + c.value
              + "\r\nfontcolor=" + c.value + "\r\n");
        SabeliApp app = start({});
        EXPECT_EQ(app.learn, c.on) << c.value;
        EXPECT_EQ(app.close, c.on) << c.value;
        EXPECT_EQ(app.autorun, c.on) << c.value;
        EXPECT_EQ(app.fontColor, c.on) << c.value;
    }
    EXPECT_TRUE(SabeliApp::isOn("1"));
    EXPECT_FALSE(SabeliApp::isOn(" 1"));  // the stored text itself must be exactly "1"
    EXPECT_FALSE(SabeliApp::isOn("true"));
}

// delay is read as a leading decimal number. Text after the digits is ignored (5x gives 5),
// non-numbers and negatives give 0, and anything above 600 gives 600, including values too big for
// int.
TEST_F(AppFixture, DelayIsADecimalIntegerWithinItsBounds) {
    struct Case {
        const char *value;
        int delay;
    } cases[] = {{"abc", 0}, {"3", 3}, {"", 0}, {"5x", 5}, {"-2", 0}, {"600", 600},
                 // a value whose milliseconds overflow the timer would stop the robot
                 {"601", 600}, {"2147484", 600}, {"99999999999", 600}};
    for (const Case &c : cases) {
        setUp(QByteArray("[setup]\r\ndelay=") + c.value + "\r\n");
        EXPECT_EQ(start({}).delay, c.delay) << c.value;
    }
}

// Unlike delay, tick must be a whole integer after trimming, with an optional sign. Trailing text,
// a fraction, a sign alone or full-width digits give the default 2000, and so does an absent or
// empty line. A number that parses is clamped to 50..60000 even when it overflows int, so
// -99999999999999 gives 50.
TEST_F(AppFixture, TickIsAWholeNumberOfMillisecondsWithinBoundsElseTheDefault) {
    struct Case {
        const char *name;
        std::optional<QByteArray> value;  // none: no tick line at all
        int tickMs;
    } cases[] = {
        {"absent", std::nullopt, 2000},
        {"empty", "", 2000},
        {"valid", "150", 150},
        {"blanks around", " 300 ", 300},
        {"plus sign", "+120", 120},
        {"lowest", "50", 50},
        {"highest", "60000", 60000},
        {"below range", "10", 50},
        {"zero", "0", 50},
        {"negative", "-500", 50},
        {"above range", "60001", 60000},
        {"beyond int", "99999999999999", 60000},
        {"beyond int negative", "-99999999999999", 50},
        {"letters", "fast", 2000},
        {"unit after the number", "100ms", 2000},
        {"fraction", "1.5", 2000},
        {"sign alone", "-", 2000},
        {"full-width digits", toAnsi(QStringLiteral("１００")), 2000},
    };
    for (const Case &c : cases) {
        // A case without a value still writes a [setup] section holding only delay, so the default
        // comes from a missing key, not from a missing file.
        setUp(c.value ? QByteArray("[setup]\r\ntick=") + *c.value + "\r\n" : QByteArray("[setup]\r\ndelay=1\r\n"));
        EXPECT_EQ(start({}).tickMs, c.tickMs) << c.name;
    }
}

// With no file, both agent URLs take their built-in defaults. The second start reads the file
// setUp has just written in the same home, and its [agent] keys replace both defaults.
TEST_F(AppFixture, AgentUrlsFallBackToBuiltInDefaults) {
    SabeliApp app = start({});
    EXPECT_EQ(app.agentUrl, QStringLiteral("http://127.0.0.1/robot"));
    EXPECT_EQ(app.agentUrl2, QStringLiteral("http://127.0.0.1:8080/robot"));
    setUp("[agent]\r\nagenturl=http://a/robot\r\nagenturl2=http://b/robot\r\n");
    app = start({});
    EXPECT_EQ(app.agentUrl, QStringLiteral("http://a/robot"));
    EXPECT_EQ(app.agentUrl2, QStringLiteral("http://b/robot"));
}

// The served accounts follow the subaccounts list in order: the empty entry is skipped, b becomes
// shop:b, and the shop itself comes last. autoSend gives 1 for a [kefu] value of 1, 0 for x, and 0
// for an unknown name.
TEST_F(AppFixture, ServedAccountListOrderAndSwitches) {
    setUp("[setup]\r\ntbid=shop\r\n[deploy]\r\nsubaccounts=shop:a,,b\r\n[kefu]\r\nshop:a=1\r\nshop=1\r\nshop:b=x\r\n");
    SabeliApp app = start({});
    app.buildServedAccounts();
    ASSERT_EQ(app.accounts.size(), 3);
    EXPECT_EQ(app.accounts.items()[0].name, QStringLiteral("shop:a"));
    EXPECT_EQ(app.accounts.items()[1].name, QStringLiteral("shop:b"));
    EXPECT_EQ(app.accounts.items()[2].name, QStringLiteral("shop"));
    EXPECT_EQ(app.accounts.autoSend("shop:a"), 1);
    EXPECT_EQ(app.accounts.autoSend("shop:b"), 0);
    EXPECT_EQ(app.accounts.autoSend("shop"), 1);
    EXPECT_EQ(app.accounts.autoSend("nobody"), 0);
    EXPECT_FALSE(app.accounts.contains("nobody"));
    EXPECT_TRUE(app.accounts.contains("shop:b"));

    // Rotation starts again at the first after the last.
    QStringList order;
    // nextInRotation returns a pointer to the next account and wraps round, so four calls over
    // three accounts return the first one again.
    for (int i = 0; i < 4; ++i)
        order << app.accounts.nextInRotation()->name;
    EXPECT_EQ(order, QStringList({"shop:a", "shop:b", "shop", "shop:a"}));
}

// With no subaccounts in [deploy], the list holds only the shop named by tbid.
TEST_F(AppFixture, NoSubAccountsGiveTheShopAlone) {
    setUp("[setup]\r\ntbid=shop\r\n");
    SabeliApp app = start({});
    app.buildServedAccounts();
    ASSERT_EQ(app.accounts.size(), 1);
    EXPECT_EQ(app.accounts.items()[0].name, QStringLiteral("shop"));
}

// save writes autoSend under the account's name even though that name holds =. load into a new
// object whose autoSend is 0 reads the 1 back.
TEST_F(AppFixture, ServedAccountSaveWritesPercentD) {
    setUp("[setup]\r\ntbid=shop\r\n");
    ServedAccount a{QStringLiteral("shop:kf=1"), 1};
    ASSERT_TRUE(a.save(ini()));
    ServedAccount b{QStringLiteral("shop:kf=1"), 0};
    b.load(ini());
    EXPECT_EQ(b.autoSend, 1);
}

// In [deploy], help turns backslash-n into CR LF, and replies splits on || and does the same
// within each reply. random=1 turns on random replies. server keeps its later = and ; untouched,
// because only the first = separates key from value.
TEST_F(AppFixture, DeploymentValues) {
    setUp(QByteArray("[deploy]\r\nhelp=line1\\nline2\r\nreplies=r1||r2\\nx||r3\r\nrandom=1\r\nserver=Server=h;Pwd=p\r\n"));
    SabeliApp app = start({});
    EXPECT_EQ(app.deploy.help, QStringLiteral("line1\r\nline2"));
    EXPECT_EQ(app.deploy.replies, QStringList({"r1", "r2\r\nx", "r3"}));
    EXPECT_TRUE(app.deploy.randomReplies);
    EXPECT_EQ(app.deploy.dbPassword, QStringLiteral("qpz"));
    EXPECT_EQ(app.deploy.server, QStringLiteral("Server=h;Pwd=p"));
}

// resolveHome prefers --home=, then SABELI_HOME, then the program folder, and it adds a trailing
// slash to the environment value. SABELI_HOME is cleared before and after so the process
// environment does not leak between tests.
TEST(HomeResolution, OptionThenEnvironmentThenProgramFolder) {
    qunsetenv("SABELI_HOME");
    TempHome program;  // a writable program folder outside any installed tree
    EXPECT_EQ(SabeliApp::resolveHome({}, program.path()), program.path());
    qputenv("SABELI_HOME", "/srv/env");
    EXPECT_EQ(SabeliApp::resolveHome({}, program.path()), QStringLiteral("/srv/env/"));
    EXPECT_EQ(SabeliApp::resolveHome({"--home=/srv/opt/"}, program.path()), QStringLiteral("/srv/opt/"));
    qunsetenv("SABELI_HOME");
}

// chooseHome is tested on fixed inputs. Order: the option, then the environment, then the program
// folder, but only when it is writable and not an installed tree. Otherwise XDG_DATA_HOME/sabeli/
// is used when that is absolute, and the user's .local/share/sabeli/ when it is unset or relative.
// Every expected result ends in a slash.
TEST(HomeResolution, InstalledOrReadOnlyProgramsKeepTheirFilesInTheUsersDataFolder) {
    struct Case {
        const char *what;
        QString option, environment;
        bool writable, installed;
        QString xdgDataHome;
        QString home;
    };
    const QString program = QStringLiteral("/opt/sabeli/bin");
    const Case cases[] = {
        {"writable program folder", {}, {}, true, false, "/x/data", "/opt/sabeli/bin/"},
        {"read-only program folder", {}, {}, false, false, "/x/data", "/x/data/sabeli/"},
        {"installed tree, even when writable (root)", {}, {}, true, true, "/x/data", "/x/data/sabeli/"},
        {"XDG_DATA_HOME unset", {}, {}, false, false, "", "/home/u/.local/share/sabeli/"},
        {"XDG_DATA_HOME relative", {}, {}, false, true, "rel/data", "/home/u/.local/share/sabeli/"},
        {"environment wins over the rule", {}, "/srv/env", false, true, "/x/data", "/srv/env/"},
        {"option wins over everything", "/srv/opt", "/srv/env", false, true, "/x/data", "/srv/opt/"},
    };
    for (const Case &c : cases) {
        HomeSources s;
        s.option = c.option;
        s.environment = c.environment;
        s.programDir = program;
        s.programDirWritable = c.writable;
        s.installedTree = c.installed;
        s.xdgDataHome = c.xdgDataHome;
        s.userHome = QStringLiteral("/home/u");
        EXPECT_EQ(SabeliApp::chooseHome(s), c.home) << c.what;
    }
}

// Here a lib/sabeli folder under a prefix counts as a plain program folder until
// prefix/share/sabeli/dict.db exists; after that the home moves to the sabeli folder under
// XDG_DATA_HOME, the same path userDataHome gives. XDG_DATA_HOME is saved first and put back at
// the end.
TEST(HomeResolution, AProgramOfAnInstalledTreeIsToldByTheShippedDictionary) {
    qunsetenv("SABELI_HOME");
    TempHome prefix, data;
    prefix.mkdir(QStringLiteral("lib/sabeli"));
    const QString programDir = prefix.file(QStringLiteral("lib/sabeli"));
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    // Without the shipped data the folder is a plain, writable program folder.
    EXPECT_EQ(SabeliApp::resolveHome({}, programDir), programDir + QLatin1Char('/'));
    prefix.mkdir(QStringLiteral("share/sabeli"));
    testsupport::writeAll(prefix.file(QStringLiteral("share/sabeli/dict.db")), "x");
    EXPECT_EQ(SabeliApp::resolveHome({}, programDir), data.path() + QStringLiteral("sabeli/"));
    EXPECT_EQ(SabeliApp::userDataHome(), data.path() + QStringLiteral("sabeli/"));
    qputenv("XDG_DATA_HOME", oldXdg);
}
