/*
 * Sets up the program's home folder and narrows its permissions. prepareHomeFolder creates the
 * config and log subfolders and a default config/sys.ini when they are missing, and reports what
 * it made. restrictHomeFolder then hands a fixed list of known paths, plus the files inside log
 * and backup, to restrictToOwner and collects the ones it reports as changed. restrictedNote turns
 * one of those relative paths into the message shown for it.
 */
#include "settings/HomeFolder.h"

#include "base/CodePage.h"
#include "base/OwnerOnly.h"
#include "settings/SabeliApp.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace sabeli {

// The text is a template: %1 to %3 are filled with the tick bounds and default, %4 with the
// largest delay, so the comments in sys.ini match the values the reader applies.
QString defaultSettingsText() {
    static const char *const text = R"(; Sabeli settings. Empty values take the built-in defaults.
; The file is read and written in code page 936 (GBK).

[agent]
; Base address of the agent server; empty: http://127.0.0.1/robot
agenturl=
; Fallback used when the first one does not answer; empty: http://127.0.0.1:8080/robot
agenturl2=

[setup]
; The shop account (the seller's main account). A "tbid=NAME" argument overrides it.
tbid=
; 1: store the seller's own answers to assisted accounts as self-learned records
learn=0
; 1: close a conversation after the robot has sent its reply
close=0
; 1: start Sabeli when the desktop session starts
autorun=0
; 1: keep the font, size and colour stored with rich-text answers
fontcolor=0
; 0: a candidate the seller sends from the answer panel does not teach the robot
; the buyer's question (anything else, or empty: it does)
learnchoices=1
; Seconds to wait before a reply is sent, 0 to %4 (more is taken as %4); 0 or empty: no wait
delay=0
; Milliseconds between two looks at the chat client's windows, %1 to %2
; (a number outside is taken as the nearer bound); empty or not a number: %3
tick=
; Written by the program: the title of the running main window
title=
; Answer panel: "true" selects the first candidate by itself
autoselect=
; Answer panel: the last postage fee entered (empty shows 6)
postage=
; Answer panel: the last note flag chosen
flag=
; Written by the program: the page last read from the workbench's buyer panel
test=

[answer]
; Which engine answers: ranked (character pieces ranked by BM25; sends by itself only
; when it is sure) or classic (the word match of the first versions); empty: ranked
engine=ranked
; Ranked engine: how sure (0 to 1) it must be to send by itself; empty: derived from
; the knowledge base whenever its index is built
threshold=

[kefu]
; One line per served account: NAME=1 answers it automatically, NAME=0 assists.

[deploy]
; Help text sent for "help" and "?"; a line break is written as \n
help=
; Default replies for questions without an answer, separated by ||
replies=
; 1: pick default replies at random; otherwise in turn for each buyer
random=0
; Text the answer panel shows when it has no candidates
paneltext=
; Sub-accounts served besides the shop account, comma-separated
subaccounts=
; Label shown in the window title
titlelabel=
; Newest version offered by the vendor
latest=
; Open-platform application key for the authorisation page
appkey=
; Seller id for the agent server
sellerid=
; Open platform's address (authorisation page at /container); empty: the built-in one
authurl=
; Trade site's address (sold-items page); empty: the built-in one
tradeurl=
; Password of the knowledge base; empty: the built-in default
dbpassword=
; Connection string of a shared MariaDB/MySQL knowledge base, for example
; Server=127.0.0.1;Port=3306;Database=sabeli;Uid=robot;Pwd=secret
; Empty: the local file data.db
server=
)";
    // The numbers are the ones the reader uses (%1 to %4).
    QString s =
        QString::fromUtf8(text).arg(kMinTickMs).arg(kMaxTickMs).arg(kDefaultTickMs).arg(kMaxDelaySeconds);
    // Line ends become CRLF. The "\n" written inside the help comment is a literal backslash and n
    // in the raw string, so this replacement does not touch it.
    s.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return s;
}

// Stops at the first failure with `error` set and false returned; folders created before that
// failure stay listed in `created`. Folders are listed with a trailing "/". An existing sys.ini is
// never overwritten, so the seller's settings survive every start.
bool prepareHomeFolder(const QString &home, QStringList &created, QString &error) {
    QDir dir(home);
    for (const char *sub : {"config", "log"}) {
        const QString name = QString::fromLatin1(sub);
        if (dir.exists(name))
            continue;
        if (!dir.mkpath(name)) {
            error = QStringLiteral("cannot create %1").arg(dir.filePath(name));
            return false;
        }
        created << name + QLatin1Char('/');
    }
    const QString ini = dir.filePath(QStringLiteral("config/sys.ini"));
    if (!QFile::exists(ini)) {
        QSaveFile file(ini);
        if (!file.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write %1").arg(ini);
            return false;
        }
        // The default text is written through toAnsi, matching the file's own header, which says
        // sys.ini is read and written in code page 936.
        file.write(toAnsi(defaultSettingsText()));
        if (!file.commit()) {
            error = QStringLiteral("cannot write %1").arg(ini);
            return false;
        }
        created << QStringLiteral("config/sys.ini");
    }
    return true;
}

// Returns the relative paths for which restrictToOwner reported true, with "." standing for the
// home folder itself; it is only touched when `wholeFolder` is set.
QStringList restrictHomeFolder(const QString &home, bool wholeFolder) {
    const QDir dir(home);
    QStringList changed;
    auto restrict = [&](const QString &relative) {
        if (restrictToOwner(relative.isEmpty() ? dir.absolutePath() : dir.filePath(relative)))
            changed << (relative.isEmpty() ? QStringLiteral(".") : relative);
    };
    if (wholeFolder)
        restrict(QString());
    for (const char *name : {"config", "config/sys.ini", "data.db", "data.db-journal", "data.db-wal", "data.db-shm",
                             "learned-journal.txt", "chat-memo.json", "log", "backup"})
        restrict(QString::fromLatin1(name));
    // Only files directly inside log and backup are covered, hidden ones included; subfolders are
    // not descended into, and a missing folder yields no entries.
    for (const char *folder : {"log", "backup"}) {
        const QString sub = QString::fromLatin1(folder);
        for (const QString &file : QDir(dir.filePath(sub)).entryList(QDir::Files | QDir::Hidden))
            restrict(sub + QLatin1Char('/') + file);
    }
    return changed;
}

// Builds the message shown for one changed path, with the relative path taken from
// restrictHomeFolder's result.
QString restrictedNote(const QString &relativePath) {
    return QStringLiteral("已把 %1 的权限改为只有本人可以读写（其他用户原来可以读取）").arg(relativePath);
}

} // namespace sabeli
