// Text commands: the word dictionary of a home folder, segmenting, the index.
#include "AdminCommand.h"

#include "answer/AnswerCore.h"
#include "base/InstallLayout.h"
#include "base/TerminalProgress.h"
#include "text/DictionaryBuilder.h"
#include "text/Segmenter.h"

#include "answer/IndexBuilder.h"
#include "answer/RankedAnswerEngine.h"
#include "kb/KnowledgeBase.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// SABELI_DICT_SOURCE, when set and not empty, names the word list to build from; otherwise the
// fixed path of the Python jieba package's dict.txt is used.
QString jiebaWordList() {
    const QString env = qEnvironmentVariable("SABELI_DICT_SOURCE");
    return env.isEmpty() ? QStringLiteral("/usr/lib/python3/dist-packages/jieba/dict.txt") : env;
}

// Leaves an existing dict.db untouched; otherwise copies a prebuilt one or builds one from the
// word list, printing why and returning false when that fails. The bool argument is not used.
bool initDictionary(admin::Context &ctx, bool) {
    const QString target = ctx.home + QStringLiteral("dict.db");
    if (QFileInfo::exists(target))
        return true;
    // The dictionary shipped with an installed tree, or the one the build made.
    const QString prebuilt = sabeli::bundledFile(QCoreApplication::applicationDirPath(), QStringLiteral("dict.db"));
    // An empty path means no prebuilt dictionary was found, and the dictionary is built from the
    // word list instead.
    if (!prebuilt.isEmpty()) {
        QString error;
        if (!sabeli::copyFileWhole(prebuilt, target, error)) {
            ctx.err << "sabeli-admin: " << error << '\n';
            return false;
        }
        ctx.out << "created " << target << '\n';
        return true;
    }
    const sabeli::DictionaryBuildResult r = sabeli::buildDictionary(jiebaWordList(), target);
    if (!r.ok) {
        ctx.err << "sabeli-admin: cannot make the word dictionary: " << r.error << '\n';
        return false;
    }
    ctx.out << "created " << target << " (" << r.words << " words)\n";
    return true;
}

SABELI_ADMIN_INIT_STEP(30, QStringLiteral("word dictionary"), initDictionary);

// Start-up events go to standard error so that standard output holds only
// the word lists.
class StderrEvents : public sabeli::EventSink {
public:
    // Each event is flushed at once so it appears in order with anything else written to the
    // terminal.
    explicit StderrEvents(QTextStream &err) : m_err(err) {}
    void reportEvent(const QString &text) override { m_err << text << '\n'; m_err.flush(); }

private:
    QTextStream &m_err;
};

// Messages of the knowledge base and the index, one line each.
class PrintedMessages : public sabeli::MessageSink {
public:
    explicit PrintedMessages(QTextStream &out) : m_out(out) {}
    void message(const QString &text) override {
        m_out << text << '\n';
        m_out.flush();
    }
    // Prints the question and answers no, so any question asked during start-up is shown and
    // declined.
    bool confirm(const QString &text) override {
        message(text);
        return false;
    }

private:
    QTextStream &m_out;
};

// The robot's start-up on the home folder: knowledge base, schema steps,
// user words and dictionary, in its order.
void startWords(admin::Context &ctx, sabeli::AnswerCore &core, sabeli::MessageSink &messages,
                sabeli::EventSink &events) {
    // The result of core.start is not looked at; a failed step is known only from what messages
    // and events printed.
    const sabeli::SabeliApp app = admin::startApp(ctx, {});
    core.start(app.home, app.deploy.server, sabeli::StartupSteps::Everything, messages, events);
}

int runSegment(admin::Context &ctx) {
    QStringList args = ctx.args;
    admin::rejectUnknownOptions(args);
    if (args.size() > 1)
        throw admin::UsageError{QStringLiteral("segment takes at most one argument (quote a text with blanks)")};
    StderrEvents events(ctx.err);
    // Messages also go to standard error here, keeping standard output for the word lists.
    PrintedMessages messages(ctx.err);
    sabeli::AnswerCore core;
    startWords(ctx, core, messages, events);
    sabeli::Lexicon &lexicon = core.lexicon();
    // With TEXT only that text is segmented and standard input is not read; without it each line
    // of standard input gives one output line until end of input.
    if (!args.isEmpty()) {
        ctx.out << sabeli::segmentText(args.first(), lexicon) << '\n';
        return 0;
    }
    QTextStream in(stdin);
    QString line;
    while (in.readLineInto(&line)) {
        ctx.out << sabeli::segmentText(line, lexicon) << '\n';
    }
    return 0;
}

SABELI_ADMIN_COMMAND(QStringLiteral("segment"), QStringLiteral("[TEXT]"),
                     QStringLiteral("the word list of TEXT, or of each line of standard input, cut as the robot "
                                    "cuts it (dictionary and the seller's keywords)"),
                     runSegment);

} // namespace

namespace {

// The ranked engine's index over the same knowledge base and the gate it
// derived: built in memory wherever the robot starts, shown here.
void printRankedIndex(QTextStream &out, sabeli::AnswerCore &core) {
    // The engine is built and rebuilt here; the threshold prints with three decimals, e.g. 0.4 as
    // "0.400".
    sabeli::RankedAnswerEngine ranked(core.knowledgeBase(), core.indexFolder());
    ranked.rebuild();
    const sabeli::Calibration &c = ranked.calibration();
    out << "ranked index: " << ranked.index().size() << " records; threshold " << QString::number(c.threshold, 'f', 3);
    // derived says enough questions were asked to set the threshold; learned adds that the gate
    // was fitted on them.
    if (c.derived)
        out << " derived from " << c.asked << " questions (" << c.right << " of " << c.sent << " right at or above it"
            << (c.learned ? "; gate fitted on them)\n" : ")\n");
    else
        out << " (the default: " << c.asked << " questions were too few to derive one)\n";
}

int runIndex(admin::Context &ctx) {
    QStringList args = ctx.args;
    admin::rejectUnknownOptions(args);
    // Exactly one argument, "rebuild", is accepted.
    if (args != QStringList{QStringLiteral("rebuild")})
        throw admin::UsageError{QStringLiteral("index needs: rebuild")};
    StderrEvents events(ctx.err);
    // Unlike segment, messages go to standard output here, next to the result lines.
    PrintedMessages messages(ctx.out);
    // rc stays 1 unless rebuildIndex succeeds.
    int rc = 1;
    {
        sabeli::AnswerCore core;
        startWords(ctx, core, messages, events);
        // The bar is written to standard error, and told whether standard error is a terminal.
        sabeli::TerminalProgress progress(ctx.err, sabeli::TerminalProgress::isTerminal(STDERR_FILENO));
        sabeli::IndexBuilder builder(core.knowledgeBase(), core.indexFolder(), messages, core.lexicon());
        if (builder.rebuildIndex(progress)) {
            ctx.out << "index rebuilt: " << core.indexFolder() << '\n';
            printRankedIndex(ctx.out, core);
            rc = 0;
        }
    }
    // The block above destroys builder, progress and core first, so shutdownFullText runs after
    // all of them are gone.
    sabeli::shutdownFullText();
    return rc;
}

SABELI_ADMIN_COMMAND(QStringLiteral("index"), QStringLiteral("rebuild"),
                     QStringLiteral("rebuild the full-text index from the knowledge base, with a progress bar"),
                     runIndex);

bool initIndex(admin::Context &ctx, bool) {
    const QString folder = sabeli::indexFolderOf(ctx.home);
    // Checked before createEmptyIndex so that "created" is printed only for a folder with neither
    // segments file; an existing index still goes through createEmptyIndex.
    const bool existed = QFileInfo::exists(folder + QStringLiteral("/segments.gen")) ||
                         QFileInfo::exists(folder + QStringLiteral("/segments"));
    QString error;
    if (!sabeli::createEmptyIndex(folder, error)) {
        ctx.err << "sabeli-admin: " << error << '\n';
        return false;
    }
    if (!existed)
        ctx.out << "created " << folder << "/\n";
    return true;
}

SABELI_ADMIN_INIT_STEP(40, QStringLiteral("full-text index"), initIndex);

} // namespace
