// Answers from a terminal: ask and simulate over the home folder's index,
// import and export of the knowledge base, and init's sample knowledge base.
#include "AdminCommand.h"

#include "base/TerminalProgress.h"
#include "answer/AnswerChoice.h"
#include "answer/AnswerCore.h"
#include "answer/AnswerEngine.h"
#include "answer/IndexBuilder.h"
#include "base/TerminalProgress.h"
#include "kb/Backup.h"
#include "kb/Exchange.h"
#include "kb/KnowledgeBase.h"
#include "kb/SampleKnowledge.h"
#include "panel/PanelCandidates.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <optional>

#include <signal.h>
#include <unistd.h>

namespace {

// The knowledge base of the home folder (or the deployment's server), opened
// as the robot opens it. False after printing why.
bool openKnowledgeBaseOrReport(admin::Context &ctx, const sabeli::SabeliApp &app, sabeli::AnswerCore &core,
                       admin::LineSinks &sinks) {
    // Starts the core only as far as the connection step, which is enough to read or write
    // records; the open error explains a failure.
    if (core.start(app.home, app.deploy.server, sabeli::StartupSteps::Connection, sinks, sinks))
        return true;
    ctx.err << "sabeli-admin: cannot open the knowledge base: " << core.knowledgeBase().openError() << '\n';
    return false;
}

// The knowledge base, the seller's words and the dictionary, as the robot
// has them when it answers, and both engines over them.
struct AnswerSetup {
    // The member order matters: app and sinks are declared before core and engine, so they are
    // ready when the constructor body starts the core up to the words step. That start's result is
    // not checked, and a missing index folder only prints a warning before every search comes back
    // empty.
    explicit AnswerSetup(admin::Context &ctx) : app(admin::startApp(ctx, {})), sinks(ctx.err) {
        core.start(app.home, app.deploy.server, sabeli::StartupSteps::Words, sinks, sinks);
        engine = std::make_unique<sabeli::AnswerEngine>(core.knowledgeBase(), core.indexFolder(), core.textTools());
        if (!QFileInfo(core.indexFolder()).isDir())
            ctx.err << "sabeli-admin: no index in " << core.indexFolder() << ": nothing will be found\n";
    }

    sabeli::AnswerSettings settings() const {
        // The engine, font colour and threshold all come from the settings loaded by startApp;
        // callers may override fields afterwards.
        return {.engine = app.classicEngine ? sabeli::EngineKind::Classic : sabeli::EngineKind::Ranked,
                .fontColor = app.fontColor,
                .threshold = app.answerThreshold};
    }

    sabeli::SabeliApp app;
    admin::LineSinks sinks;
    sabeli::AnswerCore core;
    std::unique_ptr<sabeli::AnswerEngine> engine;
};

// --engine=ranked|classic: the engine for this command instead of the setting's.
// Nothing when the option is not given: the setting chooses.
std::optional<bool> takeEngineOption(QStringList &args) {
    // Yields true for classic and false for ranked. Any other value throws a UsageError, which
    // main turns into exit code 2.
    const std::optional<QString> engine = admin::takeOption(args, QStringLiteral("--engine"));
    if (!engine)
        return std::nullopt;
    if (*engine == sabeli::kClassicEngine)
        return true;
    if (*engine == sabeli::kRankedEngine)
        return false;
    throw admin::UsageError{QStringLiteral("--engine takes ranked or classic")};
}

// The buyers of a run: one buyer B for every message, so that the buyer's
// remembered topic shows, or with --each a buyer of its own for each.
struct Buyers {
    QString name = QStringLiteral("buyer");
    bool each = false;
    sabeli::TopicContext topics;

    void take(QStringList &args) {
        // Without --buyer the name stays "buyer"; --each is false unless the flag is given.
        name = admin::takeOption(args, QStringLiteral("--buyer")).value_or(name);
        each = admin::takeFlag(args, QStringLiteral("--each"));
    }
    // The topic memory for the next message.
    sabeli::TopicContext &next() {
        // With --each the topic memory is reset before every message. Without it, in "ask A B", B
        // is answered with whatever topic A left behind.
        if (each)
            topics = sabeli::TopicContext();
        return topics;
    }
};

QString number(const std::optional<double> &value) {
    // Three decimals, or "-" when there is no value; for example 0.8 prints as 0.800.
    return value ? QString::number(*value, 'f', 3) : QStringLiteral("-");
}

int runAsk(admin::Context &ctx) {
    QStringList args = ctx.args;
    // All options are taken out before rejectUnknownOptions, so whatever remains is the list of
    // messages.
    Buyers buyers;
    buyers.take(args);
    const bool fontColorFlag = admin::takeFlag(args, QStringLiteral("--fontcolor"));
    const std::optional<bool> classic = takeEngineOption(args);
    admin::rejectUnknownOptions(args);
    if (args.isEmpty())
        throw admin::UsageError{QStringLiteral("ask needs a message")};
    AnswerSetup setup(ctx);
    sabeli::AnswerSettings settings = setup.settings();
    // The flag can only switch rich text on; without it the setting decides.
    settings.fontColor = fontColorFlag || settings.fontColor;
    if (classic)
        settings.engine = *classic ? sabeli::EngineKind::Classic : sabeli::EngineKind::Ranked;
    for (const QString &message : args) {
        const sabeli::AnswerOutcome out = setup.engine->answer(buyers.next(), settings, buyers.name, message);
        const bool ranked = out.engine == sabeli::EngineKind::Ranked;
        ctx.out << "reply: " << admin::LineSinks::oneLine(out.reply) << '\n'
                << "plain: " << admin::LineSinks::oneLine(out.plain) << '\n'
                << "engine: " << (ranked ? sabeli::kRankedEngine : sabeli::kClassicEngine) << '\n'
                << "confidence: " << number(out.confidence) << '\n'
                << "threshold: " << number(ranked ? std::optional<double>(out.threshold) : std::nullopt) << '\n'
                << "sure: " << (out.sure ? "yes" : "no") << '\n';
    }
    return 0;
}

SABELI_ADMIN_COMMAND(QStringLiteral("ask"),
                     QStringLiteral("[--buyer=B] [--each] [--fontcolor] [--engine=ranked|classic] MESSAGE..."),
                     QStringLiteral("the robot's answer to each MESSAGE from buyer B (--each: a buyer of its own for "
                                    "each): `reply:` (rich text when the record has it and --fontcolor or the "
                                    "fontcolor setting is on) and `plain:`, empty when nothing is sent, line breaks "
                                    "shown as \\r\\n; then `engine:`, `confidence:`, `threshold:` (ranked engine) "
                                    "and `sure: yes|no`"),
                     runAsk);

int runCandidates(admin::Context &ctx) {
    QStringList args = ctx.args;
    Buyers buyers;
    buyers.take(args);
    const bool typed = admin::takeFlag(args, QStringLiteral("--typed"));
    const std::optional<bool> classic = takeEngineOption(args);
    admin::rejectUnknownOptions(args);
    if (args.isEmpty())
        throw admin::UsageError{QStringLiteral("candidates needs a message")};
    AnswerSetup setup(ctx);
    sabeli::PanelCandidates panel(*setup.engine);
    for (const QString &message : args) {
        // Fetched for every message, so that --each resets the memory even on the typed path,
        // which does not use it.
        sabeli::TopicContext &topics = buyers.next();
        sabeli::CandidateLines lines;
        // Three routes: --typed treats the message as the seller's typing, --engine=classic lists
        // the classic engine's candidates, and otherwise the panel ranks the buyer message,
        // falling back to the deployment's panel text.
        if (typed)
            lines = panel.forTypedText(message);
        else if (classic.value_or(false))
            lines = sabeli::candidateLinesOf(
                sabeli::classicCandidateAnswers(setup.engine->searcher(), topics, buyers.name, message));
        else
            lines = panel.forBuyerMessage(topics, buyers.name, message, setup.app.deploy.panelText);
        ctx.out << "message: " << admin::LineSinks::oneLine(message) << '\n';
        // Ranks start at 1, each followed by the record id and the plain answer.
        for (qsizetype i = 0; i < lines.size(); ++i)
            ctx.out << (i + 1) << '\t' << lines[i].recordId << '\t' << admin::LineSinks::oneLine(lines[i].answer)
                    << '\n';
    }
    return 0;
}

SABELI_ADMIN_COMMAND(QStringLiteral("candidates"),
                     QStringLiteral("[--buyer=B] [--each] [--typed] [--engine=ranked|classic] MESSAGE..."),
                     QStringLiteral("the lines the answer panel lists for each MESSAGE from buyer B: a `message:` "
                                    "line, then `rank<TAB>record id<TAB>plain answer` for up to ten distinct "
                                    "answers of both knowledge bases, ranked by the ranked engine whichever engine "
                                    "sends, or the panel default text (record id 0) when there is none "
                                    "(--engine=classic: the classic engine's list instead); --typed: the lines for "
                                    "MESSAGE as text the seller is typing (stored answers that hold its words)"),
                     runCandidates);

int runSimulate(admin::Context &ctx) {
    QStringList args = ctx.args;
    const bool autoSend = admin::takeFlag(args, QStringLiteral("--auto"));
    admin::rejectUnknownOptions(args);
    if (!args.isEmpty())
        throw admin::UsageError{QStringLiteral("simulate reads its messages from standard input")};
    AnswerSetup setup(ctx);
    sabeli::EngineSimulation exchange(*setup.engine, setup.settings());
    QTextStream in(stdin);
    QString line;
    while (in.readLineInto(&line)) {
        // A trailing carriage return is dropped, so input with CRLF line endings is read the same
        // as input with LF.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QString shown = exchange.send(line, autoSend);
        // The exchange's \r\n breaks become plain newlines for the terminal, and the flush makes
        // each answer appear before the next line is read.
        shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        ctx.out << shown;
        ctx.out.flush();
    }
    return 0;
}

SABELI_ADMIN_COMMAND(QStringLiteral("simulate"), QStringLiteral("[--auto]"),
                     QStringLiteral("a simulated conversation: each line of standard input is a buyer message; "
                                    "prints its word list and the answer (--auto: automatic knowledge base only, "
                                    "and with the ranked engine only what it is sure of)"),
                     runSimulate);

// The import's progress on standard error, stopped by a signal: Ctrl-C or a
// termination request stops the import after the record in hand; it keeps
// what it stored and prints its count.
class TerminalImportProgress : public sabeli::TerminalProgress {
public:
    // The progress display uses terminal mode only when standard error is a terminal.
    explicit TerminalImportProgress(QTextStream &err) : TerminalProgress(err, isTerminal(STDERR_FILENO)) {}
    bool cancelled() const override { return g_stopSignal != 0; }

    // The handler only stores the signal number in a sig_atomic_t; the import polls cancelled
    // between records and stops there.
    static void catchStopSignals() {
        struct sigaction action {};
        action.sa_handler = [](int signal) { g_stopSignal = signal; };
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    static int stopSignal() { return g_stopSignal; }

private:
    static inline volatile sig_atomic_t g_stopSignal = 0;
};

int runImport(admin::Context &ctx) {
    QStringList args = ctx.args;
    admin::rejectUnknownOptions(args);
    if (args.size() != 1)
        throw admin::UsageError{QStringLiteral("import needs one file")};
    const sabeli::SabeliApp app = admin::startApp(ctx, {});
    admin::LineSinks sinks(ctx.err);
    sabeli::AnswerCore core;
    if (!openKnowledgeBaseOrReport(ctx, app, core, sinks))
        return 1;
    sabeli::KnowledgeBase &kb = core.knowledgeBase();
    // A backup is taken before any record is written; when one is made, its note goes to standard
    // error.
    const QString backup = sabeli::backupBeforeStep(kb, sabeli::BackupReason::Import, QDateTime::currentDateTime());
    if (!backup.isEmpty())
        ctx.err << "sabeli-admin: " << backup << '\n';
    TerminalImportProgress progress(ctx.err);
    // Signals are caught only from here on; before this point Ctrl-C keeps its default effect.
    TerminalImportProgress::catchStopSignals();
    const sabeli::ImportResult r = sabeli::importKnowledgeFile(kb, args.first(), &progress);
    if (r.opened && r.encoding == sabeli::TextEncoding::Utf8)
        ctx.err << "sabeli-admin: " << args.first() << " is UTF-8 text and was read as such\n";
    for (const sabeli::ImportFailure &f : r.failures)
        ctx.err << "sabeli-admin: " << args.first() << ':' << f.line << ": " << f.reason << '\n';
    // The import lists only some failures. With 120 failures and 100 listed, this prints "and 20
    // more lines not stored".
    if (r.failureCount > r.failures.size())
        ctx.err << "sabeli-admin: and " << (r.failureCount - r.failures.size()) << " more lines not stored\n";
    ctx.out << r.message() << '\n';
    const QString rebuild = r.rebuildNote(app.classicEngine);
    if (!rebuild.isEmpty())
        ctx.out << rebuild << '\n';
    // Checked before completeness, so a stopped import exits with 128 plus the signal, such as 130
    // after SIGINT (2), and not 1.
    if (r.cancelled)
        return 128 + TerminalImportProgress::stopSignal();
    if (r.opened && !r.complete)
        ctx.err << "sabeli-admin: " << r.error << '\n';
    return r.complete ? 0 : 1;
}

SABELI_ADMIN_COMMAND(QStringLiteral("import"), QStringLiteral("FILE"),
                     QStringLiteral("import topics and records (export format, older category format, or a saved "
                                    "chat record) from a code page 936 or UTF-8 file, or a sheet by its extension "
                                    "(.csv, .xlsx); records already there are not stored again; lines not stored are listed "
                                    "with their numbers; exit code 1 when the import stopped early, 128 + the "
                                    "signal after Ctrl-C or SIGTERM (what was stored stays); rebuild the "
                                    "index afterwards"),
                     runImport);

// all, auto and manual are words; anything else must parse as an integer and names a topic, so
// "12" gives topic 12 and "abc" is a usage error.
sabeli::QaScope parseScope(const QString &text) {
    if (text == QLatin1String("all"))
        return sabeli::QaScope::everything();
    if (text == QLatin1String("auto"))
        return sabeli::QaScope::base(sabeli::kAutomaticBase);
    if (text == QLatin1String("manual"))
        return sabeli::QaScope::base(sabeli::kManualBase);
    bool ok = false;
    const int topic = text.toInt(&ok);
    if (!ok)
        throw admin::UsageError{QStringLiteral("--scope takes all, auto, manual or a topic id")};
    return sabeli::QaScope::topic(topic);
}

int runExport(admin::Context &ctx) {
    QStringList args = ctx.args;
    // Without options the scope is all and the keyword is empty.
    const QString scopeText = admin::takeOption(args, QStringLiteral("--scope")).value_or(QStringLiteral("all"));
    const QString keyword = admin::takeOption(args, QStringLiteral("--keyword")).value_or(QString());
    admin::rejectUnknownOptions(args);
    if (args.size() != 1)
        throw admin::UsageError{QStringLiteral("export needs one file")};
    // The scope is parsed before the knowledge base is opened, so a bad --scope fails before any
    // work is done.
    const sabeli::QaScope scope = parseScope(scopeText);
    const sabeli::SabeliApp app = admin::startApp(ctx, {});
    admin::LineSinks sinks(ctx.err);
    sabeli::AnswerCore core;
    if (!openKnowledgeBaseOrReport(ctx, app, core, sinks))
        return 1;
    sabeli::KnowledgeBase &kb = core.knowledgeBase();
    const sabeli::ExportResult r = sabeli::exportKnowledgeFile(kb, args.first(), scope, keyword);
    ctx.out << r.message() << '\n';
    if (r.dropped > 0)
        ctx.out << r.droppedNote() << '\n';
    if (!r.complete) {
        ctx.err << "sabeli-admin: export stopped: " << r.error << '\n';
        return 1;
    }
    return 0;
}

SABELI_ADMIN_COMMAND(QStringLiteral("export"), QStringLiteral("FILE [--scope=all|auto|manual|TOPICID] [--keyword=K]"),
                     QStringLiteral("export topics and records whose question or answer contains K to a code page "
                                    "936 file, or a sheet by its extension (.csv in UTF-8, .xlsx); the file is replaced"),
                     runExport);

bool initSample(admin::Context &ctx, bool sample) {
    // Without the sample option this step succeeds without doing anything.
    if (!sample)
        return true;
    // The sample always goes into the home folder's own file, never a server.
    sabeli::AnswerCore core;
    sabeli::NullMessages quiet;
    sabeli::NullEvents none;
    sabeli::KnowledgeBase &kb = core.knowledgeBase();
    // An empty server string opens the knowledge base in ctx.home, and the start goes only as far
    // as the connection step.
    if (!core.start(ctx.home, QString(), sabeli::StartupSteps::Connection, quiet, none)) {
        ctx.err << "sabeli-admin: cannot open the knowledge base: " << kb.openError() << '\n';
        return false;
    }
    // A knowledge base that already holds any record is left alone, and the step still counts as a
    // success.
    if (!kb.selectForExport(QString(), sabeli::QaScope::everything()).isEmpty()) {
        ctx.out << "sample not loaded: the knowledge base already holds records\n";
        return true;
    }
    const sabeli::SampleLoadResult r = sabeli::loadSampleKnowledge(kb, sabeli::sampleFolder());
    if (!r.import.opened) {
        ctx.err << "sabeli-admin: " << r.import.message() << '\n';
        return false;
    }
    ctx.out << "sample: " << r.import.message() << "; topic keywords " << r.topicKeywords << ", rich answers "
            << r.richAnswers << '\n';

    // The sample is searchable at once: the index is rebuilt with the seller's
    // words and the dictionary, as the robot would cut them.
    admin::LineSinks sinks(ctx.err);
    // The seller's words and the dictionary are loaded only now, because the start above stopped
    // at the connection step and the index builder needs the lexicon.
    core.loadWords(sinks, sinks);
    sabeli::NullProgress progress;
    sabeli::IndexBuilder builder(kb, core.indexFolder(), sinks, core.lexicon());
    if (!builder.rebuildIndex(progress)) {
        ctx.err << "sabeli-admin: the index of the sample could not be built\n";
        return false;
    }
    ctx.out << "index rebuilt: " << core.indexFolder() << '\n';
    return true;
}

// Runs with order 50 among init's steps, and only does work when init asks for the sample.
SABELI_ADMIN_INIT_STEP(50, QStringLiteral("sample knowledge base"), initSample);

} // namespace
