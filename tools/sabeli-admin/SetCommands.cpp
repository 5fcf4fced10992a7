// set and learned: one setting written as the robot writes it, and the
// self-learned records of the knowledge base.
#include "AdminCommand.h"

#include "base/IniFile.h"
#include "base/Interfaces.h"
#include "kb/KnowledgeBase.h"

namespace {

// Works on a copy of ctx.args; no options are accepted, only exactly three words, in the order
// SECTION KEY VALUE.
int runSet(admin::Context &ctx) {
    QStringList args = ctx.args;
    admin::rejectUnknownOptions(args);
    if (args.size() != 3)
        throw admin::UsageError{QStringLiteral("set needs SECTION KEY VALUE")};
    const QString &section = args[0];
    // A section name ends at ']' in its "[section]" header line, and a line break would split that
    // line, so a name like "a]b", one with a line break, or an empty one is refused before
    // anything is written.
    if (section.isEmpty() || section.contains(QLatin1Char(']')) || section.contains(QLatin1Char('\n')) ||
        section.contains(QLatin1Char('\r')))
        throw admin::UsageError{QStringLiteral("not a section name: %1").arg(section)};
    if (args[1].isEmpty())
        throw admin::UsageError{QStringLiteral("the key is empty")};
    // ctx.home is joined without a separator, so it must end with one for the path to land inside
    // the home folder.
    const sabeli::IniFile ini(ctx.home + QStringLiteral("config/sys.ini"));
    // A failed write prints the file's path and gives exit code 1; the argument checks above throw
    // usage errors instead.
    if (!ini.write(section, args[1], args[2])) {
        ctx.err << "sabeli-admin: cannot write " << ini.path() << '\n';
        return 1;
    }
    return 0;
}

SABELI_ADMIN_COMMAND(QStringLiteral("set"), QStringLiteral("SECTION KEY VALUE"),
                     QStringLiteral("write one setting of config/sys.ini (a line break in VALUE as \\n)"), runSet);

int runLearned(admin::Context &ctx) {
    QStringList args = ctx.args;
    admin::rejectUnknownOptions(args);
    if (!args.isEmpty())
        throw admin::UsageError{QStringLiteral("learned takes no arguments")};
    sabeli::SabeliApp app = admin::startApp(ctx, {});
    sabeli::NullMessages messages;
    sabeli::NullEvents events;
    sabeli::KnowledgeBase kb;
    if (!kb.openConnection(app.home, app.deploy.server, messages, events)) {
        ctx.err << "sabeli-admin: cannot open the knowledge base: " << kb.openError() << '\n';
        return 1;
    }
    // Parent 99999 selects the self-learned records, listed in ascending id.
    const sabeli::RowSet rows =
        kb.query(QStringLiteral("select question, answer from t_qa where parent = 99999 order by id"));
    if (!rows.ok()) {
        ctx.err << "sabeli-admin: " << rows.error() << '\n';
        return 1;
    }
    // A NULL question or answer prints as empty text, so every row still gives one "question =>
    // answer" line.
    for (const sabeli::Row &row : rows)
        ctx.out << row.optionalText(u"question").value_or(QString()) << " => "
                << row.optionalText(u"answer").value_or(QString()) << '\n';
    // The count line is always printed last, also when no record matched ("0 self-learned
    // record(s)").
    ctx.out << rows.count() << " self-learned record(s)\n";
    return 0;
}

SABELI_ADMIN_COMMAND(QStringLiteral("learned"), QString(),
                     QStringLiteral("the self-learned records of the knowledge base"), runLearned);

} // namespace
