// The installed programs: what `cmake --install` puts into a prefix, the
// first start of an installed robot in a user's own data folder, and a
// "sabeli:" link opened by the desktop starting the installed robot.
//
// SABELI_INSTALLED_ROOT names a tree to check instead (the prefix, such as
// the usr/ of an unpacked package); otherwise each test installs the build
// into a temporary prefix. HOME and the XDG folders are temporary: the
// user's own files are never touched.
#include "LaunchSupport.h"
#include "TestSupport.h"

#include "launcher/Launcher.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Checks an installed tree of the programs. The build is installed with cmake --install into a
// temporary prefix unless SABELI_INSTALLED_ROOT names one. Every run gets an environment whose
// HOME and XDG data and config folders lie in a temporary user folder, with desktop-detection
// variables removed. The tests check the tree's files and links, and the first and second start of
// the headless robot. They also check a refused data folder and admin init with the shipped
// sample. When built with SABELI_WITH_WINDOWS, they open sabeli: links with xdg-open and inspect
// the robot that starts.
class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = qEnvironmentVariable("SABELI_INSTALLED_ROOT");
        if (m_root.isEmpty()) {
            binDir();  // only an end-to-end suite installs the build
            m_root = m_prefix.path();
            QProcess install;
            install.start(QStringLiteral(SABELI_CMAKE_COMMAND),
                          {QStringLiteral("--install"), QStringLiteral(SABELI_BUILD_DIR), QStringLiteral("--prefix"), m_root});
            // Install may take up to two minutes. On failure both its standard output and its
            // error output are shown.
            ASSERT_TRUE(install.waitForFinished(120000));
            ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString()
                                             << install.readAllStandardError().toStdString();
        }
        // Canonical path, so comparisons with canonicalFilePath below match even when the prefix
        // lies behind a symbolic link.
        m_root = QFileInfo(m_root).canonicalFilePath();
        // A user of its own, with no desktop environment to detect.
        m_env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"SABELI_HOME", "SABELI_RES", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                                 "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "WAYLAND_DISPLAY", "BROWSER"})
            m_env.remove(QString::fromLatin1(name));
        // userHome() derives from XDG_DATA_HOME as data/sabeli/ under the temporary user, and
        // SABELI_DESKTOP points at a socket path there.
        m_env.insert(QStringLiteral("HOME"), m_user.path());
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_user.path() + QStringLiteral("/data"));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_user.path() + QStringLiteral("/config"));
        m_env.insert(QStringLiteral("SABELI_DESKTOP"), m_user.path() + QStringLiteral("/desktop.sock"));
    }

    QString root(const QString &relative = QString()) const { return m_root + QLatin1Char('/') + relative; }
    QString userHome() const { return m_user.path() + QStringLiteral("/data/sabeli/"); }

    // Gives a RunResult left at its defaults if the program does not start within 10 seconds or
    // finish within 120. The exit code is -1 when the program ends by a crash.
    RunResult run(const QString &program, const QStringList &args) const {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(root(QStringLiteral("bin/")) + program, args);
        RunResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(120000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QString m_root;
    QTemporaryDir m_prefix, m_user;
    QProcessEnvironment m_env;
};

// What a symbolic link says, unresolved.
QString linkText(const QString &path) {
    // readlink adds no terminator, so only the n bytes it returns are used. A result of 0 or less
    // gives an empty string, and text over 4096 bytes is cut off.
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString();
}

// Sets environment variables of this process (an empty value: unset) and
// puts them back as they were when it goes.
class EnvironmentOverride {
public:
    void set(const QString &name, const QString &value) {
        const QByteArray key = name.toLocal8Bit();
        // Saves the old value and whether the variable was set before changing it, so the
        // destructor can unset a variable that was unset rather than leave it empty.
        m_saved.append({key, qgetenv(key.constData()), qEnvironmentVariableIsSet(key.constData())});
        if (value.isEmpty())
            qunsetenv(key.constData());
        else
            qputenv(key.constData(), value.toLocal8Bit());
    }
    ~EnvironmentOverride() {
        // Undone in reverse order, so a name set twice ends with the value saved at its first
        // change.
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->wasSet)
                qputenv(it->name.constData(), it->value);
            else
                qunsetenv(it->name.constData());
        }
    }

private:
    struct Saved {
        QByteArray name, value;
        bool wasSet;
    };
    QList<Saved> m_saved;
};

// Width and height from a PNG file's header.
QSize pngSize(const QString &path) {
    const QByteArray b = readAll(path);
    // A file under 24 bytes or without the PNG signature gives an empty QSize, which equals no
    // expected size.
    if (b.size() < 24 || !b.startsWith("\x89PNG"))
        return {};
    // Reads four bytes big-endian. By the PNG format the IHDR chunk holds width at byte 16 and
    // height at byte 20, so bytes 00 00 00 30 there read as 48.
    auto be32 = [&](int at) {
        return int((uchar(b[at]) << 24) | (uchar(b[at + 1]) << 16) | (uchar(b[at + 2]) << 8) | uchar(b[at + 3]));
    };
    return {be32(16), be32(20)};
}

TEST_F(InstalledTree, HoldsTheProgramsTheirDataDesktopEntryIconsAndManualPages) {
    // Each program must be a relative link resolving into lib/sabeli, executable, with a gzipped
    // manual page.
    for (const char *program : {"sabeli", "sabeli-admin", "chatsim", "sabeli-launch"}) {
        const QFileInfo link(root(QStringLiteral("bin/")) + QString::fromLatin1(program));
        // The links are relative, so the tree works wherever it is unpacked.
        EXPECT_TRUE(link.isSymLink()) << program;
        EXPECT_FALSE(linkText(link.filePath()).startsWith(QLatin1Char('/'))) << program;
        EXPECT_EQ(link.canonicalFilePath(), root(QStringLiteral("lib/sabeli/")) + QString::fromLatin1(program)) << program;
        EXPECT_TRUE(link.isExecutable()) << program;
        EXPECT_TRUE(QFileInfo::exists(root(QStringLiteral("share/man/man1/%1.1.gz").arg(QString::fromLatin1(program)))))
            << program;
    }
    for (const char *file : {"lib/sabeli/libsabeli-launcher.so", "share/sabeli/dict.db", "share/sabeli/sample-kb.txt",
                             "share/sabeli/sample-kb-rich.txt", "share/icons/hicolor/scalable/apps/sabeli.svg",
                             "share/doc/sabeli/copyright", "share/doc/sabeli/changelog.Debian.gz"})
        EXPECT_TRUE(QFileInfo(root(QString::fromLatin1(file))).isFile()) << file;
    // Every hicolor size must hold a PNG of exactly that width and height.
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_EQ(pngSize(root(QStringLiteral("share/icons/hicolor/%1x%1/apps/sabeli.png").arg(side))), QSize(side, side))
            << side;

    const QString entry = root(QStringLiteral("share/applications/sabeli.desktop"));
    const QString text = QString::fromUtf8(readAll(entry));
    // The launcher's menu of the entry opens the workspace and the simulation.
    for (const char *line : {"\nName=Sabeli\n", "\nName[zh_CN]=霁朗智能客服机器人\n", "\nExec=sabeli\n", "\nIcon=sabeli\n",
                             "\nActions=training;simulation;\n", "\nName[zh_CN]=培训客服\nExec=sabeli --open=training\n",
                             "\nName[zh_CN]=模拟对话\nExec=sabeli --open=simulation\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << " in\n" << text.toStdString();
    // Validation runs only where desktop-file-validate is installed; otherwise it is skipped.
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {entry});
        validate.waitForFinished(30000);
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
}

TEST_F(InstalledTree, FirstStartMakesTheUsersHomeWithTheShippedDictionary) {
    QProcess robot;
    robot.setProcessEnvironment(m_env);
    robot.start(root(QStringLiteral("bin/sabeli")), {QStringLiteral("--headless"), QStringLiteral("tbid=小店")});
    QString err;
    QElapsedTimer waited;
    waited.start();
    // Reads error output until the watching line appears, the robot ends, or 60 seconds pass.
    while (waited.elapsed() < 60000 && robot.state() != QProcess::NotRunning
           && !err.contains(QStringLiteral("sabeli: watching for"))) {
        robot.waitForReadyRead(100);
        err += QString::fromUtf8(robot.readAllStandardError());
    }
    // The home printed must be the XDG data folder's sabeli/ with a trailing slash.
    ASSERT_TRUE(err.contains(QStringLiteral("sabeli: watching for 小店, home ") + userHome())) << err.toStdString();
    ::kill(pid_t(robot.processId()), SIGTERM);
    ASSERT_TRUE(robot.waitForFinished(30000));
    EXPECT_EQ(robot.exitCode(), 0);
    // The first start reports creating each of these four items.
    for (const char *made : {"config/sys.ini", "dict.db", "index/", "log/"})
        EXPECT_TRUE(err.contains(QStringLiteral("sabeli: created ") + userHome() + QString::fromLatin1(made)))
            << made << " in\n" << err.toStdString();
    // The dictionary in the user's home matches the shipped one in size and is writable.
    EXPECT_EQ(QFileInfo(userHome() + QStringLiteral("dict.db")).size(),
              QFileInfo(root(QStringLiteral("share/sabeli/dict.db"))).size());
    EXPECT_TRUE(QFileInfo(userHome() + QStringLiteral("dict.db")).isWritable());
    EXPECT_TRUE(QFileInfo(userHome() + QStringLiteral("data.db")).isFile());
    // Nothing of the user's lands beside the programs.
    EXPECT_EQ(QDir(root(QStringLiteral("lib/sabeli"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

    // A second start finds everything in place and makes nothing.
    robot.start(root(QStringLiteral("bin/sabeli")), {QStringLiteral("--headless"), QStringLiteral("tbid=小店")});
    // Cleared so only the second start's output is checked for created lines.
    err.clear();
    waited.restart();
    while (waited.elapsed() < 60000 && robot.state() != QProcess::NotRunning
           && !err.contains(QStringLiteral("sabeli: watching for"))) {
        robot.waitForReadyRead(100);
        err += QString::fromUtf8(robot.readAllStandardError());
    }
    ::kill(pid_t(robot.processId()), SIGTERM);
    robot.waitForFinished(30000);
    EXPECT_FALSE(err.contains(QStringLiteral("sabeli: created"))) << err.toStdString();

    // --home and SABELI_HOME still win.
    QTemporaryDir other;
    // An explicit --home overrides the XDG data folder: config reports that folder first.
    const RunResult config = run(QStringLiteral("sabeli-admin"), {QStringLiteral("--home=") + other.path(), QStringLiteral("config")});
    EXPECT_TRUE(config.out.startsWith(QStringLiteral("home: ") + other.path() + QStringLiteral("/\n"))) << config.out.toStdString();
}

TEST_F(InstalledTree, AnUnusableDataFolderStopsTheRobotWithAMessage) {
    // A file where the data folder should be: nothing can be made in it.
    const QString blocked = m_user.path() + QStringLiteral("/blocked");
    // A plain file stands at the XDG data path, so the robot must exit with code 1 and a
    // cannot-create message before it starts watching.
    writeAll(blocked, "not a folder");
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), blocked);
    const RunResult r = run(QStringLiteral("sabeli"), {QStringLiteral("--headless"), QStringLiteral("tbid=小店")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("sabeli: cannot create ") + blocked + QStringLiteral("/sabeli/")))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("watching for"))) << r.err.toStdString();
}

TEST_F(InstalledTree, AdminPreparesTheUsersHomeWithTheShippedSample) {
    const RunResult init = run(QStringLiteral("sabeli-admin"), {QStringLiteral("init"), QStringLiteral("--sample")});
    ASSERT_EQ(init.exitCode, 0) << init.out.toStdString() << init.err.toStdString();
    EXPECT_TRUE(init.out.contains(QStringLiteral("home folder ready: ") + userHome())) << init.out.toStdString();
    // The same sample as the build's own programs load.
    QTemporaryDir built;
    // runProgram runs the build tree's sabeli-admin in its own home. Its sample line is the
    // reference the installed copy's sample line must equal.
    const RunResult reference = runProgram(QStringLiteral("sabeli-admin"),
                                           {QStringLiteral("--home=") + built.path(), QStringLiteral("init"), QStringLiteral("--sample")});
    const QRegularExpression sampleLine(QStringLiteral("\nsample: [^\n]*\n"));
    const QString expected = sampleLine.match(reference.out).captured();
    ASSERT_TRUE(expected.contains(QStringLiteral("成功导入"))) << reference.out.toStdString();
    EXPECT_EQ(sampleLine.match(init.out).captured(), expected) << init.out.toStdString();
    // Without --home, ask uses the home init just prepared, and its answer must not be empty.
    const RunResult ask = run(QStringLiteral("sabeli-admin"), {QStringLiteral("ask"), QStringLiteral("你们发什么快递")});
    EXPECT_EQ(ask.exitCode, 0);
    EXPECT_FALSE(ask.out.contains(QStringLiteral("plain: \n"))) << ask.out.toStdString();
}

#ifdef SABELI_WITH_WINDOWS
TEST_F(InstalledTree, ALinkOpenedByTheDesktopStartsTheInstalledRobotWithItsText) {
    // Fails instead of skipping when xdg-open is missing, naming the package to install.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        FAIL() << "xdg-open is missing: install xdg-utils (scripts/packages.txt)";
    // Called first so that the robot is found among this process's children once sabeli-launch has
    // ended.
    adoptOrphans();
    ASSERT_EQ(run(QStringLiteral("sabeli-admin"), {QStringLiteral("init")}).exitCode, 0);
    // The stored shop name is what the robot uses when a link carries no tbid, as the second case
    // shows.
    ASSERT_EQ(run(QStringLiteral("sabeli-admin"), {QStringLiteral("set"), QStringLiteral("setup"), QStringLiteral("tbid"),
                                                   QStringLiteral("存储的店")}).exitCode, 0);
    const RunResult reg = run(QStringLiteral("sabeli-launch"), {QStringLiteral("--register")});
    ASSERT_EQ(reg.exitCode, 0) << reg.err.toStdString();

    // The environment the desktop hands to what it starts: xdg-open needs
    // to believe in a display; the robot draws offscreen.
    m_env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // xdg-open runs from this process, which adopts what it starts.
    EnvironmentOverride environment;
    for (const char *name : {"SABELI_HOME", "SABELI_RES", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY", "BROWSER"})
        environment.set(QString::fromLatin1(name), QString());
    for (const QString &key : m_env.keys())
        environment.set(key, m_env.value(key));

    const QString program = root(QStringLiteral("lib/sabeli/sabeli"));
    const QString pwned = m_user.path() + QStringLiteral("/pwned");
    const QString encodedPwned = QString::fromLatin1(QUrl::toPercentEncoding(pwned));
    struct Case {
        QString url;
        QByteArray argument;
        QString shop;
    };
    // The first case decodes %20 to a space. An empty link gives an empty argument and the stored
    // shop. The third carries a quote, a semicolon, $( ), backticks and a newline, which must
    // reach the robot byte for byte as one argument without running either touch.
    const Case cases[] = {
        {QStringLiteral("sabeli:tbid=shop%20a"), "tbid=shop a", QStringLiteral("shop a")},
        {QStringLiteral("sabeli:"), "", QStringLiteral("存储的店")},
        {QStringLiteral("sabeli:tbid=a%22%3B%24(touch%20") + encodedPwned + QStringLiteral(")%60touch%20") + encodedPwned
             + QStringLiteral("%60%0Ab"),
         "tbid=a\";$(touch " + pwned.toUtf8() + ")`touch " + pwned.toUtf8() + "`\nb",
         QStringLiteral("a\";$(touch ") + pwned + QStringLiteral(")`touch ") + pwned + QStringLiteral("`\nb")},
    };
    for (const Case &c : cases) {
        const pid_t opener = spawnProcess({QStringLiteral("xdg-open"), c.url}, m_user.path() + QStringLiteral("/xdg-open.log"));
        ASSERT_GT(opener, 0);
        ASSERT_EQ(waitExit(opener), 0) << readAll(m_user.path() + QStringLiteral("/xdg-open.log")).toStdString();
        // sabeli-launch has ended; the robot it started is now ours.
        const QList<pid_t> robots = childrenRunning(program);
        ASSERT_EQ(robots.size(), 1) << c.url.toStdString();
        const QList<QByteArray> args = commandLineOf(robots.first());
        // The robot's command line must be exactly the program and the decoded argument.
        EXPECT_EQ(args, QList<QByteArray>({QFile::encodeName(program), c.argument})) << c.url.toStdString();
        ::kill(robots.first(), SIGTERM);
        waitExit(robots.first());
        // The robot's own rule on the argument it received.
        const RunResult config = run(QStringLiteral("sabeli-admin"), {QStringLiteral("config"), QString::fromUtf8(args.value(1))});
        EXPECT_TRUE(config.out.contains(QStringLiteral("\nshop: ") + c.shop + QStringLiteral("\nagenturl: ")))
            << config.out.toStdString();
    }
    // Neither touch in the third case may have run, so the file must not exist.
    EXPECT_FALSE(QFile::exists(pwned));

    // Unregistering removes the handler entry from data/applications and leaves no default handler
    // for the scheme.
    const RunResult unreg = run(QStringLiteral("sabeli-launch"), {QStringLiteral("--unregister")});
    EXPECT_EQ(unreg.exitCode, 0) << unreg.err.toStdString();
    EXPECT_FALSE(QFile::exists(m_user.path() + QStringLiteral("/data/applications/" SABELI_HANDLER_ENTRY)));
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/" SABELI_URL_SCHEME)});
    query.waitForFinished(30000);
    EXPECT_EQ(QString::fromUtf8(query.readAllStandardOutput()).trimmed(), QString());
    // The rest stays: the user's robot home and the program.
    EXPECT_TRUE(QFileInfo::exists(userHome() + QStringLiteral("config/sys.ini")));
    EXPECT_TRUE(QFileInfo::exists(program));

}
#endif

} // namespace
