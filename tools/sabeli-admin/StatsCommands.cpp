// unanswered, usage, confusable: what the robot counted about the knowledge
// base, as plain tab-separated lines for scripts.
#include "AdminCommand.h"

#include "answer/AnswerCore.h"
#include "answer/IndexLayout.h"
#include "answer/RankedAnswerEngine.h"
#include "kb/Keywords.h"
#include "kb/KnowledgeBase.h"
#include "kb/KbStatistics.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <optional>

namespace {

using sabeli::KnowledgeBase;

// Thrown inside run's body to end a command with a message and exit code 1; admin::UsageError is a
// separate kind that run lets through.
struct Failure {
    QString reason;
};

// Collects the knowledge base's messages instead of printing them, so OpenStore can put them into
// its Failure; any question asked through confirm is answered no.
class QuietMessages : public sabeli::MessageSink {
public:
    void message(const QString &text) override { lines.append(text); }
    bool confirm(const QString &) override { return false; }
    QStringList lines;
};

// One field of a line: a tab or line break inside it would break the line.
QString field(QString text) {
    // Each tab becomes the two characters backslash and t, so "a<tab>b" stays inside one column;
    // line breaks are left to oneLine.
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return admin::LineSinks::oneLine(text);
}

// Zero or a negative count of seconds prints "-"; any other value prints in local time as
// "yyyy-MM-dd HH:mm:ss".
QString when(qint64 seconds) {
    return seconds > 0 ? QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                       : QStringLiteral("-");
}

// Ids of 0 or below print "-", for example when a group's bestRecord is 0.
QString recordText(int id) {
    return id > 0 ? QString::number(id) : QStringLiteral("-");
}

// Returns 0 when --limit is absent, which the callers read as no limit; "--limit=0", "--limit=-3"
// and "--limit=ten" are usage errors.
int limitOption(QStringList &args) {
    const std::optional<QString> option = admin::takeOption(args, QStringLiteral("--limit"));
    if (!option)
        return 0;
    const QString &text = *option;
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n <= 0)
        throw admin::UsageError{QStringLiteral("--limit needs a positive number: %1").arg(text)};
    return n;
}

// Default keeps each command's own order: newest first for unanswered, ascending id for usage.
enum class SortBy { Default, Count, Last };

SortBy sortOption(QStringList &args) {
    const std::optional<QString> option = admin::takeOption(args, QStringLiteral("--sort"));
    if (!option)
        return SortBy::Default;
    const QString &text = *option;
    if (text == QLatin1String("count"))
        return SortBy::Count;
    if (text == QLatin1String("last"))
        return SortBy::Last;
    throw admin::UsageError{QStringLiteral("--sort is count or last: %1").arg(text)};
}

// The knowledge base as the robot opens it, without the words.
struct OpenStore {
    // Only the connection step of start-up runs; a failed start throws Failure carrying the
    // collected messages joined by "; ", or a generic text when none came.
    explicit OpenStore(admin::Context &ctx) {
        const sabeli::SabeliApp app = admin::startApp(ctx, {});
        indexFolder = sabeli::indexFolderOf(app.home);
        if (!core.start(app.home, app.deploy.server, sabeli::StartupSteps::Connection, messages, events))
            throw Failure{messages.lines.isEmpty() ? QStringLiteral("cannot open the knowledge base")
                                                   : messages.lines.join(QStringLiteral("; "))};
    }
    KnowledgeBase &kb() { return core.knowledgeBase(); }

    // messages and events are declared before core, so they are built before it and destroyed
    // after it, outliving the core that start was given them for.
    QuietMessages messages;
    sabeli::NullEvents events;
    sabeli::AnswerCore core;
    QString indexFolder;
};

struct RecordText {
    QString question;
    QString answer;
};

// The records of the index (PARENT above 0), by id.
QHash<int, RecordText> records(KnowledgeBase &kb, std::vector<int> *order = nullptr) {
    // Questions go through splitQuestion and only its question part is kept; answers are trimmed;
    // a NULL in either column becomes empty text.
    QHash<int, RecordText> out;
    const sabeli::RowSet rows = kb.query(QStringLiteral("SELECT ID, QUESTION, ANSWER FROM t_qa where parent > 0 order by id"));
    if (!rows.ok())
        throw Failure{kb.describeFailure(rows.error())};
    // When order is given it receives the ids in ascending order, which the hash on its own would
    // not keep.
    for (const sabeli::Row &row : rows) {
        const int id = row.integer(u"ID");
        out.insert(id, {sabeli::splitQuestion(row.optionalText(u"QUESTION").value_or(QString())).question,
                        row.optionalText(u"ANSWER").value_or(QString()).trimmed()});
        if (order)
            order->push_back(id);
    }
    return out;
}

// Works on a copy of ctx.args; a Failure from body becomes one error line and exit code 1, while
// usage errors and other exceptions pass through to the caller.
int run(admin::Context &ctx, const std::function<int(QStringList &)> &body) {
    QStringList args = ctx.args;
    try {
        return body(args);
    } catch (const Failure &f) {
        ctx.err << "sabeli-admin: " << f.reason << '\n';
        return 1;
    }
}

int runUnanswered(admin::Context &ctx) {
    return run(ctx, [&ctx](QStringList &args) {
        const int limit = limitOption(args);
        const SortBy sort = sortOption(args);
        admin::rejectUnknownOptions(args);
        if (!args.isEmpty())
            throw admin::UsageError{QStringLiteral("unanswered takes only options")};
        OpenStore store(ctx);
        sabeli::KbStatistics stats(store.kb());
        // Only --sort=count changes the order; without --sort and with --sort=last the groups come
        // newest first.
        const auto groups = sabeli::groupUnanswered(
            stats.unanswered(), sort == SortBy::Count ? sabeli::UnansweredOrder::MostAsked : sabeli::UnansweredOrder::Newest);
        int shown = 0;
        for (const sabeli::UnansweredGroup &g : groups) {
            // shown counts the groups reached, so with --limit=3 groups 0 to 2 print and the
            // fourth stops the loop; with no limit (0) the test never breaks.
            if (limit > 0 && shown++ == limit)
                break;
            QStringList others;
            // Starting at 1 leaves members[0] out of the other wordings column; a group of one
            // member prints that column empty.
            for (size_t i = 1; i < g.members.size(); ++i)
                others << field(g.members[i].question);
            // Columns: times, first, last, closest record, question, other wordings joined by " |
            // ".
            ctx.out << g.times << '\t' << when(g.firstAt) << '\t' << when(g.lastAt) << '\t'
                    << recordText(g.head.bestRecord) << '\t' << field(g.head.question) << '\t'
                    << others.join(QStringLiteral(" | ")) << '\n';
        }
        return 0;
    });
}

int runUsage(admin::Context &ctx) {
    return run(ctx, [&ctx](QStringList &args) {
        const int limit = limitOption(args);
        const SortBy sort = sortOption(args);
        const bool never = admin::takeFlag(args, QStringLiteral("--never"));
        admin::rejectUnknownOptions(args);
        if (!args.isEmpty())
            throw admin::UsageError{QStringLiteral("usage takes only options")};
        OpenStore store(ctx);
        std::vector<int> ids;
        // ids fixes which rows exist and their order: each record returned by records() appears
        // once, used or not.
        const QHash<int, RecordText> texts = records(store.kb(), &ids);
        QHash<int, sabeli::RecordUsage> used;
        // Usage entries for ids that records() did not return never reach the output, because rows
        // are built from ids alone.
        for (const sabeli::RecordUsage &u : sabeli::KbStatistics(store.kb()).usage())
            used.insert(u.record, u);
        std::vector<sabeli::RecordUsage> rows;
        for (int id : ids) {
            // An id missing from the statistics gets RecordUsage{id}, so it still has a row.
            sabeli::RecordUsage u = used.value(id, sabeli::RecordUsage{id});
            // --never keeps only records with neither an automatic send nor a choice in the answer
            // panel.
            if (never && (u.automatic > 0 || u.chosen > 0))
                continue;
            rows.push_back(u);
        }
        // stable_sort keeps ascending id among ties: by the sum of automatic and chosen, largest
        // first, or by lastAt, latest first.
        if (sort == SortBy::Count)
            std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
                return a.automatic + a.chosen > b.automatic + b.chosen;
            });
        else if (sort == SortBy::Last)
            std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.lastAt > b.lastAt; });
        int shown = 0;
        for (const sabeli::RecordUsage &u : rows) {
            if (limit > 0 && shown++ == limit)
                break;
            // Every id in rows came from the same query as texts, so this lookup finds its
            // record's text.
            const RecordText &t = texts[u.record];
            ctx.out << u.record << '\t' << u.automatic << '\t' << u.chosen << '\t' << when(u.lastAt) << '\t'
                    << field(t.question) << '\t' << field(t.answer) << '\n';
        }
        return 0;
    });
}

int runConfusable(admin::Context &ctx) {
    return run(ctx, [&ctx](QStringList &args) {
        const int limit = limitOption(args);
        admin::rejectUnknownOptions(args);
        if (!args.isEmpty())
            throw admin::UsageError{QStringLiteral("confusable takes only options")};
        OpenStore store(ctx);
        // Only the texts are needed here, so no order vector is passed.
        const QHash<int, RecordText> texts = records(store.kb());
        int shown = 0;
        for (const sabeli::ConfusablePair &p : sabeli::readConfusablePairs(store.indexFolder)) {
            // A pair whose record is gone since the calibration says nothing.
            if (!texts.contains(p.recordA) || !texts.contains(p.recordB))
                continue;
            // The limit is counted after the filter above, so pairs of vanished records do not use
            // up --limit.
            if (limit > 0 && shown++ == limit)
                break;
            const RecordText &a = texts[p.recordA];
            const RecordText &b = texts[p.recordB];
            // One pair per line: times, then id, question and answer of recordA, then the same
            // three for recordB.
            ctx.out << p.times << '\t' << p.recordA << '\t' << field(a.question) << '\t' << field(a.answer) << '\t'
                    << p.recordB << '\t' << field(b.question) << '\t' << field(b.answer) << '\n';
        }
        return 0;
    });
}

SABELI_ADMIN_COMMAND(QStringLiteral("unanswered"), QStringLiteral("[--sort=count|last] [--limit=N]"),
                     QStringLiteral("buyer questions the robot had no sure answer for, similar ones grouped (newest "
                                    "first, or most asked with --sort=count): times, first, last, closest record, "
                                    "question, other wordings"),
                     runUnanswered);
SABELI_ADMIN_COMMAND(QStringLiteral("usage"), QStringLiteral("[--never] [--sort=count|last] [--limit=N]"),
                     QStringLiteral("each record's use: id, sent by the robot, chosen in the answer panel, last use, "
                                    "question, answer (--never: records never used)"),
                     runUsage);
SABELI_ADMIN_COMMAND(QStringLiteral("confusable"), QStringLiteral("[--limit=N]"),
                     QStringLiteral("pairs of answers the last calibration's own questions confuse, most often first: "
                                    "times, then id, question and answer of each"),
                     runConfusable);

} // namespace
