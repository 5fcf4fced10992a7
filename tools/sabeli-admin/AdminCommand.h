#pragma once
// sabeli-admin's command table. Each command lives in its own file and
// registers itself with SABELI_ADMIN_COMMAND; `init` grows by init steps.
#include "base/CommandLine.h"
#include "base/Interfaces.h"
#include "settings/SabeliApp.h"

#include <QStringList>
#include <QTextStream>

#include <functional>
#include <vector>

namespace admin {

struct Context {
    QString home;          // resolved home folder, ends with "/"
    QStringList args;      // the command's own arguments (options included)
    QStringList appArgs;   // every argument but --home, for start-up parsing
    QTextStream &out;
    QTextStream &err;
};

// Thrown for bad arguments: main prints the text and the usage, exit code 2.
struct UsageError {
    QString text;
};

struct Command {
    QString name;     // first word on the command line
    QString usage;    // lines after the name, e.g. "open | upgrade"
    QString summary;
    std::function<int(Context &)> run;
};

std::vector<Command> &commands();

struct Registrar {
    explicit Registrar(Command c) { commands().push_back(std::move(c)); }
};

// A step of `init`, run in order of `order` on the home folder. Steps never
// overwrite an existing file. Returns false after writing an error.
struct InitStep {
    int order;
    QString name;
    std::function<bool(Context &, bool sample)> run;
};

std::vector<InitStep> &initSteps();

struct InitRegistrar {
    explicit InitRegistrar(InitStep s) { initSteps().push_back(std::move(s)); }
};

// Option helpers: "--name=value" and "--flag".
bool takeFlag(QStringList &args, const QString &flag);
using sabeli::takeOption;
void rejectUnknownOptions(const QStringList &args);

// Messages and events of the core, one line each ("message: ...",
// "event: ..."), on the given stream; confirmations count as Cancel.
class LineSinks : public sabeli::MessageSink, public sabeli::EventSink {
public:
    explicit LineSinks(QTextStream &stream, QString messagePrefix = QStringLiteral("message: "))
        : m_stream(stream), m_messagePrefix(std::move(messagePrefix)) {}
    void message(const QString &text) override;
    bool confirm(const QString &text) override;
    void reportEvent(const QString &text) override;
    // Line breaks shown as \r\n and \n so that one entry stays one line.
    static QString oneLine(QString text);

private:
    QTextStream &m_stream;
    QString m_messagePrefix;
};

// The application state for the command's arguments, as the robot would
// start with them.
sabeli::SabeliApp startApp(const Context &ctx, const QStringList &appArgs);

} // namespace admin

#define SABELI_ADMIN_CONCAT2(a, b) a##b
#define SABELI_ADMIN_CONCAT(a, b) SABELI_ADMIN_CONCAT2(a, b)
#define SABELI_ADMIN_COMMAND(...) \
    static admin::Registrar SABELI_ADMIN_CONCAT(adminCommand_, __LINE__)(admin::Command{__VA_ARGS__})
#define SABELI_ADMIN_INIT_STEP(...) \
    static admin::InitRegistrar SABELI_ADMIN_CONCAT(adminInit_, __LINE__)(admin::InitStep{__VA_ARGS__})
