#pragma once
// Processes started as a browser's link handler starts them: detached, in a
// session of their own. The test process adopts such orphans (a child
// subreaper), so it can wait for them, read how they were started and end
// them, by their id, without any timing.
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <ostream>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// Arguments read as text in failure messages, not as lists of characters.
inline void PrintTo(const QByteArray &bytes, std::ostream *os) {
    *os << '"' << QString::fromUtf8(bytes).replace(QLatin1Char('\n'), QLatin1String("\\n")).toStdString() << '"';
}

namespace testsupport {

inline void adoptOrphans() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// Starts `argv` with the process's environment; standard output and error
// go to `output` when given. The process id, or -1.
inline pid_t spawnProcess(const QStringList &args, const QString &output = QString()) {
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = QFile::encodeName(output);
    if (!output.isEmpty()) {
        posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for a child (or an adopted orphan); its exit code, -1 when it was
// killed or is no child of ours.
inline int waitExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when this process has no child at all, running or ended.
inline bool hasNoChild() {
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// The running children of this process whose program file is `program`.
inline QList<pid_t> childrenRunning(const QString &program) {
    QList<pid_t> found;
    const QString self = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(entry));
        // pid (name) state ppid ...: the name may hold blanks, so read after ")".
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(1) != self.toLatin1())
            continue;
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(entry)) == program)
            found << pid;
    }
    return found;
}

// The arguments a process was started with, its program name first. A
// process caught in the middle of starting shows none for a moment.
inline QList<QByteArray> commandLineOf(pid_t pid) {
    const QString file = QStringLiteral("/proc/%1/cmdline").arg(pid);
    QByteArray all = readAll(file);
    for (int i = 0; i < 100 && all.isEmpty() && QFile::exists(file); ++i) {
        QThread::msleep(20);
        all = readAll(file);
    }
    if (all.endsWith('\0'))
        all.chop(1);
    return all.split('\0');
}

} // namespace testsupport
