// The web launcher: the library's object starts the program beside the
// library with the page's text as one argument, sabeli-launch reads links,
// and registration installs and removes the link handler of a user.
#include "LaunchSupport.h"
#include "TestSupport.h"

#include "launcher/Launcher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The library's file name, joined either to binDir() or to a LauncherFolder's path, so the same
// build product can be loaded from the build folder or from a copy with different neighbours.
const QString kLibrary = QStringLiteral("libsabeli-launcher.so");

// A folder holding a copy of the launcher library (and, when asked, of
// sabeli-launch) beside a stand-in "sabeli" that records how it was started.
class LauncherFolder {
public:
    // Neither copy result is checked, so a missing build product shows up later as a failed dlopen
    // or as a record that never appears.
    explicit LauncherFolder(bool withLaunchProgram = false) {
        const QString bin = binDir() + QLatin1Char('/');
        QFile::copy(bin + kLibrary, file(kLibrary));
        if (withLaunchProgram)
            QFile::copy(bin + QStringLiteral("sabeli-launch"), file(QStringLiteral("sabeli-launch")));
        // The script writes $0 and then each argument, every one followed by a NUL byte, into
        // record.part, and only then renames that file to record, so a reader finds either no
        // record or a whole one; NUL separation keeps blanks, quotes and newlines inside a single
        // argument.
        writeAll(file(QStringLiteral("sabeli")),
                 "#!/bin/sh\n"
                 "# Stands in for the robot: records how it was started.\n"
                 "dir=$(dirname \"$0\")\n"
                 "printf '%s\\0' \"$0\" \"$@\" > \"$dir/record.part\" && mv \"$dir/record.part\" \"$dir/record\"\n");
        // Owner read, write and execute only; without the execute bit no launcher could start the
        // script.
        QFile::setPermissions(file(QStringLiteral("sabeli")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // The stand-in's arguments, its program path first; empty when it did not run.
    QList<QByteArray> takeRecord() const {
        // The record is read and then deleted, so each call sees only the start made since the
        // previous call.
        QByteArray record = readAll(file(QStringLiteral("record")));
        QFile::remove(file(QStringLiteral("record")));
        if (record.isEmpty())
            return {};
        // Dropping the final NUL makes split give exactly one entry per recorded word: "p\0a b\0"
        // becomes "p\0a b" and then {"p", "a b"}, while "p\0\0" becomes "p\0" and then {"p", ""},
        // which is how a start with one empty argument equals args(program, "").
        record.chop(1);
        return record.split('\0');
    }

private:
    // Removed with everything copied or recorded into it when the LauncherFolder is destroyed.
    QTemporaryDir m_dir;
};

// The library as a host loads it: by path, entry points by name.
class LoadedLauncher {
public:
    // RTLD_NOW resolves every symbol at load time, so an unresolved reference fails here rather
    // than at a first call; the handle is null on failure and the caller reads dlerror().
    explicit LoadedLauncher(const QString &path)
        : m_handle(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLauncher() {
        if (m_handle)
            dlclose(m_handle);
    }
    bool loaded() const { return m_handle != nullptr; }
    // Null when the library did not load or the name is not found; getObject, canUnloadNow and
    // call invoke the result unchecked, so they are used only after loaded() and only on names the
    // library exports.
    template <typename F> F *entry(const char *name) const {
        return m_handle ? reinterpret_cast<F *>(dlsym(m_handle, name)) : nullptr;
    }
    SabeliResult getObject(const char *classId, SabeliBoot **object) const {
        return entry<SabeliResult(const char *, SabeliBoot **)>("DllGetClassObject")(classId, object);
    }
    SabeliResult canUnloadNow() const { return entry<SabeliResult()>("DllCanUnloadNow")(); }
    SabeliResult call(const char *name) const { return entry<SabeliResult()>(name)(); }

private:
    void *m_handle;
};

// The record expected from one start: the program's path, then exactly one argument.
QList<QByteArray> args(const QByteArray &program, const QByteArray &argument) {
    return {program, argument};
}

TEST(Launcher, ExportsTheFourEntryPointsAndHandsOutObjectsByNameOrIdentifier) {
    LoadedLauncher lib(binDir() + QLatin1Char('/') + kLibrary);
    ASSERT_TRUE(lib.loaded()) << dlerror();
    for (const char *name : {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(lib.entry<void>(name), nullptr) << name;
    // Nothing else of the library's own is visible to its hosts.
    QProcess nm;
    // nm prints one "address type name" line per defined dynamic symbol; three-field lines of type
    // T are the exported functions, and their sorted list must equal the four entry points
    // exactly, so any further exported function fails the test.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    binDir() + QLatin1Char('/') + kLibrary});
    ASSERT_TRUE(nm.waitForFinished(30000));
    QStringList functions;
    for (const QString &line : QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() == 3 && f[1] == QLatin1String("T"))
            functions << f[2];
    }
    functions.sort();
    EXPECT_EQ(functions, QStringList({"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                      "DllUnregisterServer"}));

    // No object has been handed out yet, so unloading is allowed.
    EXPECT_EQ(lib.canUnloadNow(), SABELI_S_OK);
    // none starts non-null so the refused request below can be seen to write null into it.
    SabeliBoot *byName = nullptr, *byId = nullptr, *none = reinterpret_cast<SabeliBoot *>(1);
    ASSERT_EQ(lib.getObject(SABELI_BOOT_PROGID, &byName), SABELI_S_OK);
    ASSERT_EQ(lib.getObject("{86C29E4C-C878-4A82-911D-389B561A45FD}", &byId), SABELI_S_OK);
    EXPECT_EQ(lib.getObject("SabeliDLL.Other", &none), SABELI_CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    // A null out pointer is refused with its own code rather than written through.
    EXPECT_EQ(lib.getObject(SABELI_BOOT_PROGID, nullptr), SABELI_E_POINTER);

    // The library stays loaded while any object lives.
    EXPECT_EQ(lib.canUnloadNow(), SABELI_S_FALSE);
    // An object arrives with one reference: AddRef makes 2, two Releases reach 0. byId is still
    // alive after byName reaches 0, so unloading stays refused until byId too is released; the
    // library counts live objects, not the references of one object.
    EXPECT_EQ(byName->lpVtbl->AddRef(byName), 2u);
    EXPECT_EQ(byName->lpVtbl->Release(byName), 1u);
    EXPECT_EQ(byName->lpVtbl->Release(byName), 0u);
    EXPECT_EQ(lib.canUnloadNow(), SABELI_S_FALSE);
    EXPECT_EQ(byId->lpVtbl->Release(byId), 0u);
    EXPECT_EQ(lib.canUnloadNow(), SABELI_S_OK);
}

TEST(Launcher, StartupRunsTheProgramBesideTheLibraryWithThePagesTextAsOneArgument) {
    adoptOrphans();
    // This test runs from the build's bin/, where the real robot lies; the
    // copy of the library elsewhere must start its own neighbour.
    LauncherFolder folder;
    LoadedLauncher lib(folder.file(kLibrary));
    ASSERT_TRUE(lib.loaded()) << dlerror();
    SabeliBoot *boot = nullptr;
    ASSERT_EQ(lib.getObject(SABELI_BOOT_PROGID, &boot), SABELI_S_OK);
    // Canonical, because the record's first word is the path the library started the script by,
    // and the expectation is that it starts the resolved path of the file beside its own copy.
    const QByteArray program = QFile::encodeName(QFileInfo(folder.file(QStringLiteral("sabeli"))).canonicalFilePath());
    const QByteArray pwned = QFile::encodeName(folder.file(QStringLiteral("pwned")));

    struct Case {
        const char *what;
        QByteArray params;
        bool null;
        QByteArray argument;
    };
    // Null and empty text both give one empty argument; a text starting with an option of the
    // program is replaced by the empty text; the last case is exactly SABELI_MAX_PARAMS
    // characters, 5 for "tbid=" plus SABELI_MAX_PARAMS - 5 x's, the longest text accepted.
    const Case cases[] = {
        {"account", "tbid=shop", false, "tbid=shop"},
        {"blanks stay inside the one argument", "tbid=a b", false, "tbid=a b"},
        {"no value", QByteArray(), true, ""},
        {"empty text", "", false, ""},
        {"shell syntax is text", "tbid=a\"';$(touch " + pwned + ")`touch " + pwned + "` && touch " + pwned + "\nb",
         false, "tbid=a\"';$(touch " + pwned + ")`touch " + pwned + "` && touch " + pwned + "\nb"},
        {"plain account text", "小店", false, "小店"},
        {"an option of the program becomes the empty text", "--screenshot=" + pwned, false, ""},
        {"another home folder likewise", "--home=/tmp", false, ""},
        {"the longest text", QByteArray(SABELI_MAX_PARAMS - 5, 'x').prepend("tbid="), false,
         QByteArray(SABELI_MAX_PARAMS - 5, 'x').prepend("tbid=")},
    };
    for (const Case &c : cases) {
        // waitpid(-1) blocks until some child ends; a positive result shows one was started for
        // this case.
        boot->lpVtbl->Startup(boot, c.null ? nullptr : c.params.constData());
        // The program was started before Startup returned: wait for it to end.
        EXPECT_GT(::waitpid(-1, nullptr, 0), 0) << c.what;
        // Each case compares the whole record, so an extra word or a split text fails as surely as
        // a wrong value.
        EXPECT_EQ(folder.takeRecord(), args(program, c.argument)) << c.what;
    }
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(pwned)));

    // A text longer than a page may send starts nothing.
    boot->lpVtbl->Startup(boot, QByteArray(SABELI_MAX_PARAMS + 1, 'x').constData());
    // One character over the limit, and no child is expected.
    EXPECT_TRUE(hasNoChild());
    boot->lpVtbl->Release(boot);

    // Without a program beside it, nothing happens and nothing fails.
    QFile::remove(folder.file(QStringLiteral("sabeli")));
    // The script is gone; the text is one that would otherwise start it.
    ASSERT_EQ(lib.getObject(SABELI_BOOT_PROGID, &boot), SABELI_S_OK);
    boot->lpVtbl->Startup(boot, "tbid=x");
    boot->lpVtbl->Release(boot);
    EXPECT_TRUE(hasNoChild());
}

TEST(Launcher, SabeliLaunchTakesTheTextOutOfALinkAndDecodesItOnce) {
    adoptOrphans();
    LauncherFolder folder(true);
    const QString launch = folder.file(QStringLiteral("sabeli-launch"));
    const QByteArray program = QFile::encodeName(QFileInfo(folder.file(QStringLiteral("sabeli"))).canonicalFilePath());
    const QString pwned = folder.file(QStringLiteral("pwned"));
    // toPercentEncoding escapes everything but letters, digits and "-._~", so the path's slashes
    // travel inside the link as text.
    const QString encodedPwned = QString::fromLatin1(QUrl::toPercentEncoding(pwned));

    struct Case {
        QString url;
        int exitCode;
        QByteArray argument;  // when started
    };
    // Scheme case does not matter, a "//" prefix and trailing "/" are dropped, and decoding runs
    // once: "%2541" gives "%41", while "%zz" and a trailing "%2" stay as typed. "%2D%2D" decodes
    // to "--" and then counts as an option, so the option check follows decoding. Another scheme,
    // an encoded NUL, and a text part of SABELI_MAX_PARAMS characters end with exit code 2.
    const Case cases[] = {
        {QStringLiteral("sabeli:tbid=shop"), 0, "tbid=shop"},
        {QStringLiteral("sabeli:tbid=shop%20a"), 0, "tbid=shop a"},
        {QStringLiteral("SABELI:tbid=x"), 0, "tbid=x"},
        {QStringLiteral("sabeli://tbid=x/"), 0, "tbid=x"},
        {QStringLiteral("sabeli:"), 0, ""},
        {QStringLiteral("sabeli:tbid=%E5%B0%8F%E5%BA%97"), 0, "tbid=小店"},
        {QStringLiteral("sabeli:%2541%zz%2"), 0, "%41%zz%2"},
        {QStringLiteral("sabeli:tbid=a%22%27%3B%24(touch%20") + encodedPwned + QStringLiteral(")%60touch%20")
             + encodedPwned + QStringLiteral("%60%0Ab"),
         0, "tbid=a\"';$(touch " + pwned.toUtf8() + ")`touch " + pwned.toUtf8() + "`\nb"},
        {QStringLiteral("sabeli:--screenshot=") + encodedPwned, 0, ""},
        {QStringLiteral("sabeli:%2D%2Dhome=/tmp"), 0, ""},
        {QStringLiteral("http://example.org/"), 2, {}},
        {QStringLiteral("sabeli:a%00b"), 2, {}},
        {QStringLiteral("sabeli:") + QString(SABELI_MAX_PARAMS, QLatin1Char('a')), 2, {}},
    };
    for (const Case &c : cases) {
        // The link is sabeli-launch's only argument; its output goes to a file in the folder.
        const pid_t pid = spawnProcess({launch, c.url}, folder.file(QStringLiteral("output")));
        ASSERT_GT(pid, 0);
        EXPECT_EQ(waitExit(pid), c.exitCode) << c.url.left(80).toStdString();
        // Exit code 0 means sabeli-launch started the program and ended without waiting for it.
        if (c.exitCode == 0) {
            // The program, detached from sabeli-launch, is ours to wait for.
            EXPECT_GT(::waitpid(-1, nullptr, 0), 0) << c.url.left(80).toStdString();
            EXPECT_EQ(folder.takeRecord(), args(program, c.argument)) << c.url.left(80).toStdString();
        } else {
            // A refused link must leave no started program behind.
            EXPECT_TRUE(hasNoChild()) << c.url.left(80).toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(pwned));
}

// A user's desktop of its own: HOME and the XDG folders in a temporary
// folder, no desktop environment detected.
class UserDesktop {
public:
    // Each variable's value and whether it was set are saved first; all of them are then unset, so
    // no desktop environment or display is found, and only HOME and the two XDG folders are set,
    // into the temporary folder. The destructor restores set ones and unsets the rest, keeping
    // "set to empty" apart from "unset".
    UserDesktop() {
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP",
                                 "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"})
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        for (const Saved &s : m_saved)
            qunsetenv(s.name);
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
        // configFile of an empty name is the config folder itself; the data folder is left for the
        // code under test to make, which the failure test relies on.
        QDir().mkpath(configFile(QString()));
    }
    ~UserDesktop() {
        for (const Saved &s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    QString handlerEntry() const { return m_dir.path() + QStringLiteral("/data/applications/" SABELI_HANDLER_ENTRY); }
    QString configFile(const QString &name) const { return m_dir.path() + QStringLiteral("/config/") + name; }
    QString path() const { return m_dir.path(); }
    // What xdg-mime says handles "sabeli:" links.
    QString defaultHandler() const {
        QProcess p;
        p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/" SABELI_URL_SCHEME)});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir m_dir;
    QList<Saved> m_saved;
};

TEST(Launcher, RegisteringInstallsTheUsersLinkHandlerAndUnregisteringRemovesOnlyIt) {
    UserDesktop desktop;
    // Associations the user had before: they must survive both steps.
    writeAll(desktop.configFile(QStringLiteral("mimeapps.list")),
             "[Default Applications]\n"
             "text/html=firefox.desktop\n"
             "\n"
             "[Added Associations]\n"
             "x-scheme-handler/" SABELI_URL_SCHEME "=other.desktop;\n"
             "x-scheme-handler/mailto=mail.desktop;\n");
    LoadedLauncher lib(binDir() + QLatin1Char('/') + kLibrary);
    ASSERT_TRUE(lib.loaded()) << dlerror();

    ASSERT_EQ(lib.call("DllRegisterServer"), SABELI_S_OK);
    const QString entry = QString::fromUtf8(readAll(desktop.handlerEntry()));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/sabeli;\n"))) << entry.toStdString();
    // The handler is the sabeli-launch beside the library, given the link.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") + QFileInfo(binDir() + QStringLiteral("/sabeli-launch")).canonicalFilePath()
                               + QStringLiteral(" %u\n"))) << entry.toStdString();
    EXPECT_EQ(desktop.defaultHandler(), QStringLiteral(SABELI_HANDLER_ENTRY));
    // Validation runs only where the tool is installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {desktop.handlerEntry()});
        validate.waitForFinished(30000);
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
    // Registering again changes nothing.
    ASSERT_EQ(lib.call("DllRegisterServer"), SABELI_S_OK);
    // Byte for byte the same file after a second registration.
    EXPECT_EQ(readAll(desktop.handlerEntry()), entry.toUtf8());

    ASSERT_EQ(lib.call("DllUnregisterServer"), SABELI_S_OK);
    EXPECT_FALSE(QFile::exists(desktop.handlerEntry()));
    // Not equal rather than a fixed value, since after removal the default may be the other entry
    // or nothing.
    EXPECT_NE(desktop.defaultHandler(), QStringLiteral(SABELI_HANDLER_ENTRY));
    const QString list = QString::fromUtf8(readAll(desktop.configFile(QStringLiteral("mimeapps.list"))));
    EXPECT_FALSE(list.contains(QStringLiteral(SABELI_HANDLER_ENTRY))) << list.toStdString();
    for (const char *kept : {"text/html=firefox.desktop\n", "x-scheme-handler/sabeli=other.desktop;\n",
                             "x-scheme-handler/mailto=mail.desktop;\n"})
        EXPECT_TRUE(list.contains(QString::fromUtf8(kept))) << kept << " in\n" << list.toStdString();
    // Unregistering what is not registered is no failure.
    EXPECT_EQ(lib.call("DllUnregisterServer"), SABELI_S_OK);
}

TEST(Launcher, RegistrationFailuresGiveTheirCodes) {
    UserDesktop desktop;
    LoadedLauncher lib(binDir() + QLatin1Char('/') + kLibrary);
    ASSERT_TRUE(lib.loaded()) << dlerror();
    // The handler entry's folder cannot be made: a file stands in its way.
    writeAll(desktop.path() + QStringLiteral("/data"), "not a folder");
    EXPECT_EQ(lib.call("DllRegisterServer"), SABELI_SELFREG_E_TYPELIB);
    QFile::remove(desktop.path() + QStringLiteral("/data"));

    // The scheme cannot be bound: no xdg-mime on the PATH.
    const QByteArray path = qgetenv("PATH");
    // A PATH holding only the temporary folder hides xdg-mime; it is restored before any further
    // call.
    qputenv("PATH", desktop.path().toUtf8());
    EXPECT_EQ(lib.call("DllRegisterServer"), SABELI_SELFREG_E_CLASS);
    qputenv("PATH", path);

    // A library without sabeli-launch beside it has no handler to name.
    LauncherFolder alone;
    LoadedLauncher lonely(alone.file(kLibrary));
    ASSERT_TRUE(lonely.loaded()) << dlerror();
    EXPECT_EQ(lonely.call("DllRegisterServer"), SABELI_SELFREG_E_TYPELIB);
}

} // namespace
