#pragma once
// Small helpers shared by the core tests.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

inline QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A temporary home folder, "/" at the end, removed with the object.
class TempHome {
public:
    TempHome() { m_dir.setAutoRemove(true); }
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString file(const QString &relative) const { return path() + relative; }
    void mkdir(const QString &relative) const { QDir().mkpath(file(relative)); }

private:
    QTemporaryDir m_dir;
};

// The folder of the build's programs. Only the end-to-end suites may start
// them: ctest labels those e2e by the list in tests/CMakeLists.txt, and a
// suite missing from it fails here instead of slowing `ctest -L unit` down
// unnoticed.
inline QString binDir() {
    if (const ::testing::TestSuite *suite = ::testing::UnitTest::GetInstance()->current_test_suite()) {
        QString name = QString::fromUtf8(suite->name());
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);  // without a TEST_P instantiation
        if (!QStringLiteral(SABELI_E2E_SUITES).split(QLatin1Char(',')).contains(name))
            ADD_FAILURE() << "suite " << suite->name()
                          << " starts the build's programs: add it to SABELI_E2E_SUITES in tests/CMakeLists.txt";
    }
    return QStringLiteral(SABELI_BIN_DIR);
}

inline QString binPath(const QString &program) {
    return binDir() + QLatin1Char('/') + program;
}

struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs one of the project's programs and waits for it.
inline RunResult runProgram(const QString &program, const QStringList &args,
                            const QByteArray &input = QByteArray(), int timeoutMs = 60000) {
    QProcess p;
    p.start(binPath(program), args);
    RunResult r;
    if (!p.waitForStarted(10000))
        return r;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(timeoutMs);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace testsupport
