// qa: the seller's records from a terminal, saved as the question editor
// saves them (same checks, same stored form, same change journal and index).
#include "AdminCommand.h"

#include "answer/AnswerCore.h"
#include "answer/IndexBuilder.h"
#include "base/CodePage.h"
#include "kb/Keywords.h"
#include "kb/KnowledgeBase.h"
#include "kb/StoredText.h"
#include "rtf/RtfCodec.h"
#include "training/QuestionStore.h"
#include "training/TopicChoices.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <optional>

namespace {

using sabeli::KnowledgeBase;

// Messages of the core, kept for the one line that says why a command failed.
class CollectedMessages : public sabeli::MessageSink {
public:
    // Keeps every core message so that reason() can build the failure line from them.
    void message(const QString &text) override { lines.append(text); }
    // Any question the core asks is answered no.
    bool confirm(const QString &) override { return false; }
    QStringList lines;
};

// Thrown for failures at run time. run() catches it and prints one line with exit code 1, while
// UsageError passes through to the caller.
struct Failure {
    QString reason;
};

// For example, name "keywords" takes the --keywords option out of args.
std::optional<QString> takeField(QStringList &args, const QString &name) {
    return admin::takeOption(args, QStringLiteral("--") + name);
}

// A record's or a topic's id (`what`): a positive number.
int positiveId(const QString &text, const char *what) {
    // Rejects text that toInt cannot fully parse, and zero or negative values: "42" gives 42,
    // while "0", "-3" and "12a" all throw UsageError.
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok || id <= 0)
        throw admin::UsageError{QStringLiteral("not a %1 id: %2").arg(QLatin1String(what), text)};
    return id;
}

int recordId(const QString &text) { return positiveId(text, "record"); }
int topicId(const QString &text) { return positiveId(text, "topic"); }

// "K1,K2" (a Chinese comma or blanks also separate) as the editor's box holds
// keywords: separated by blanks.
QString keywordsBox(const QString &option) {
    // The pattern is compiled once. Runs of blanks, ASCII commas and full-width commas count as
    // one separator, so "a, b，c" becomes "a b c".
    static const QRegularExpression separators(QStringLiteral("[\\s,，]+"));
    return option.split(separators, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

// An RTF file as the editor would hand it over: ASCII, UTF-8 or code page 936.
QString readRtfFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    // Plain ASCII is valid UTF-8, so strict UTF-8 is tried first, and only bytes that fail it are
    // decoded as code page 936 by fromAnsi.
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = sabeli::fromAnsi(bytes);
    // Leading whitespace is allowed, but the text must then start with {\rtf, or nothing is saved.
    if (!text.trimmed().startsWith(QLatin1String("{\\rtf")))
        throw Failure{QStringLiteral("%1 is not an RTF file").arg(path)};
    return text;
}

// The topic as the editor's list offers it; the self-learned topic has no row.
sabeli::TopicChoice topicChoice(KnowledgeBase &kb, int id) {
    // The self-learned topic has no row for topicChoices to find, so its choice is built here. Any
    // other id is searched linearly, and an id not found throws Failure.
    if (id == sabeli::kSelfLearnedTopic)
        return {QStringLiteral("自学内容"), id, sabeli::kManualBase};
    for (const sabeli::TopicChoice &c : sabeli::topicChoices(kb))
        if (c.id == id)
            return c;
    throw Failure{QStringLiteral("no topic %1 in the knowledge base").arg(id)};
}

// One field of a list line: a line break or a tab inside it would break the line.
QString field(QString text) {
    // Tabs separate the columns, so a tab inside a field becomes a literal \t and line breaks are
    // flattened by oneLine.
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return admin::LineSinks::oneLine(text);
}

// Handles one qa subcommand per object. open() must run before any use of the knowledge base,
// because it starts m_core and sets m_index. m_messages receives the messages of the core, the
// index builder and the question store alike, and reason() reads them afterwards.
class QaCommand {
public:
    explicit QaCommand(admin::Context &ctx) : m_ctx(ctx) {}

    // Only Failure is caught, and only around the four subcommands. A name that is not known falls
    // through to the UsageError below.
    int run() {
        QStringList args = m_ctx.args;
        if (args.isEmpty())
            throw admin::UsageError{QStringLiteral("qa needs one of: add, edit, delete, list")};
        const QString what = args.takeFirst();
        try {
            if (what == QLatin1String("add"))
                return add(args);
            if (what == QLatin1String("edit"))
                return edit(args);
            if (what == QLatin1String("delete"))
                return remove(args);
            if (what == QLatin1String("list"))
                return list(args);
        } catch (const Failure &f) {
            m_ctx.err << "sabeli-admin: " << f.reason << '\n';
            return 1;
        }
        throw admin::UsageError{QStringLiteral("unknown qa command: %1").arg(what)};
    }

private:
    // The knowledge base and words as the robot opens them.
    void open(bool words) {
        const sabeli::SabeliApp app = admin::startApp(m_ctx, {});
        m_index = sabeli::indexFolderOf(app.home);
        // Commands that save or delete need the lexicon for the index, so they start up to the
        // Words step, while list needs only the connection.
        const auto steps = words ? sabeli::StartupSteps::Words : sabeli::StartupSteps::Connection;
        if (!m_core.start(app.home, app.deploy.server, steps, m_messages, m_events))
            throw Failure{reason(QStringLiteral("cannot open the knowledge base"))};
    }

    // Joins the collected messages with "; ", leaving out the generic save-failed text. If no
    // message remains, it uses the description of the knowledge base's last error. If that is also
    // empty, it uses otherwise.
    QString reason(const QString &otherwise) {
        QStringList why = m_messages.lines;
        why.removeAll(QString::fromUtf16(sabeli::kSaveFailed));
        if (!m_core.knowledgeBase().lastError().isEmpty() && why.isEmpty())
            why.append(m_core.knowledgeBase().describeFailure(m_core.knowledgeBase().lastError()));
        return why.isEmpty() ? otherwise : why.join(QStringLiteral("; "));
    }

    // The builder, indexer and store are made for each call over the same knowledge base and index
    // folder, so a save also updates the index. Returns nullopt when the store refuses the input.
    std::optional<sabeli::SavedQuestion> save(const sabeli::QuestionInput &input) {
        sabeli::IndexBuilder builder(m_core.knowledgeBase(), m_index, m_messages, m_core.lexicon());
        sabeli::IndexBuilderIndexer indexer(builder);
        sabeli::QuestionStore store(m_core.knowledgeBase(), indexer, m_messages);
        return store.save(input);
    }

    int add(QStringList args) {
        // Options are taken out before rejectUnknownOptions, so only unexpected options remain for
        // it to reject.
        const std::optional<QString> keywords = takeField(args, QStringLiteral("keywords"));
        const std::optional<QString> rtfFile = takeField(args, QStringLiteral("rtf"));
        admin::rejectUnknownOptions(args);
        if (args.size() != 3)
            throw admin::UsageError{QStringLiteral("qa add needs TOPIC_ID QUESTION ANSWER")};
        const int topic = topicId(args[0]);
        // The RTF file is read and checked before open(), so a bad file fails without touching the
        // knowledge base.
        const QString rtf = rtfFile ? readRtfFile(*rtfFile) : QString();
        open(true);
        sabeli::QuestionInput input;
        input.question = args[1];
        input.answer = args[2];
        input.keywords = keywords ? keywordsBox(*keywords) : QString();
        input.rtf = rtf;
        // topicChoice needs the open knowledge base, so it comes after open().
        input.topic = topicChoice(m_core.knowledgeBase(), topic);
        const std::optional<sabeli::SavedQuestion> saved = save(input);
        if (!saved)
            throw Failure{reason(QStringLiteral("the record was not saved"))};
        m_ctx.out << saved->recordId << '\n';
        return 0;
    }

    // Starts from the stored record and replaces only the fields given as options. The topic and
    // the RTF file are checked before the knowledge base is opened.
    int edit(QStringList args) {
        const std::optional<QString> question = takeField(args, QStringLiteral("question"));
        const std::optional<QString> answer = takeField(args, QStringLiteral("answer"));
        const std::optional<QString> keywords = takeField(args, QStringLiteral("keywords"));
        const std::optional<QString> topicText = takeField(args, QStringLiteral("topic"));
        const std::optional<QString> rtfFile = takeField(args, QStringLiteral("rtf"));
        admin::rejectUnknownOptions(args);
        if (args.size() != 1)
            throw admin::UsageError{QStringLiteral("qa edit needs one record id")};
        const int id = recordId(args[0]);
        const std::optional<int> topic = topicText ? std::optional<int>(topicId(*topicText)) : std::nullopt;
        const QString rtf = rtfFile ? readRtfFile(*rtfFile) : QString();
        open(true);
        KnowledgeBase &kb = m_core.knowledgeBase();
        const sabeli::RowSet rows = kb.selectQuestion(id);
        if (!rows.ok())
            throw Failure{kb.describeFailure(rows.error())};
        if (rows.isEmpty())
            throw Failure{QStringLiteral("no record %1 in the knowledge base").arg(id)};
        sabeli::QuestionInput input;
        try {
            const sabeli::Row &row = rows.at(0);
            // splitQuestion separates the question from the keywords stored with it in the
            // QUESTION column.
            const sabeli::QuestionParts parts = sabeli::splitQuestion(row.optionalText(u"QUESTION").value_or(QString()));
            input.recordId = QString::number(id);
            input.question = question.value_or(parts.question);
            // New keywords replace all the old ones. Otherwise the old keywords are kept, joined
            // with blanks as the editor's box holds them.
            input.keywords = keywords ? keywordsBox(*keywords) : parts.keywords.join(QLatin1Char(' '));
            input.answer = answer.value_or(row.optionalText(u"ANSWER").value_or(QString()));
            // A new plain answer without new rich text drops the old rich
            // text, which would still say the old answer.
            if (rtfFile)
                input.rtf = rtf;
            else if (!answer && row.hasColumn(u"RTF"))
                input.rtf = sabeli::fromStoredRtf(row.optionalText(u"RTF").value_or(QString()));
            // A NULL parent becomes 0, which is looked up like any other topic id unless --topic
            // was given.
            const int parent = row.isNull(u"PARENT") ? 0 : row.integer(u"PARENT");
            input.topic = topicChoice(kb, topic.value_or(parent));
        } catch (const sabeli::DbError &e) {
            throw Failure{kb.describeFailure(e.description())};
        }
        if (!save(input))
            throw Failure{reason(QStringLiteral("the record was not saved"))};
        return 0;
    }

    // Checks that the record exists first, so a missing id gets its own message instead of a
    // failed delete.
    int remove(QStringList args) {
        admin::rejectUnknownOptions(args);
        if (args.size() != 1)
            throw admin::UsageError{QStringLiteral("qa delete needs one record id")};
        const int id = recordId(args[0]);
        open(true);
        KnowledgeBase &kb = m_core.knowledgeBase();
        const sabeli::RowSet rows = kb.selectQuestion(id);
        if (!rows.ok())
            throw Failure{kb.describeFailure(rows.error())};
        if (rows.isEmpty())
            throw Failure{QStringLiteral("no record %1 in the knowledge base").arg(id)};
        // These are the same builder, indexer and store that save() uses, so the deletion also
        // reaches the index.
        sabeli::IndexBuilder builder(kb, m_index, m_messages, m_core.lexicon());
        sabeli::IndexBuilderIndexer indexer(builder);
        sabeli::QuestionStore store(kb, indexer, m_messages);
        if (!store.deleteRecord(QString::number(id)))
            throw Failure{reason(QStringLiteral("the record was not deleted"))};
        return 0;
    }

    // Prints tab-separated lines of id, parent, question, comma-joined keywords and trimmed
    // answer, in id order, optionally only for one parent topic.
    int list(QStringList args) {
        const std::optional<QString> topicText = takeField(args, QStringLiteral("topic"));
        admin::rejectUnknownOptions(args);
        if (!args.isEmpty())
            throw admin::UsageError{QStringLiteral("qa list takes no arguments but --topic")};
        const std::optional<int> topic = topicText ? std::optional<int>(topicId(*topicText)) : std::nullopt;
        open(false);
        KnowledgeBase &kb = m_core.knowledgeBase();
        // topic has already passed topicId, so only a positive integer's digits go into the SQL
        // text.
        const QString where = topic ? QStringLiteral(" where parent = %1").arg(*topic) : QString();
        const sabeli::RowSet rows = kb.query(QStringLiteral("SELECT * FROM t_qa") + where + QStringLiteral(" order by id"));
        for (const sabeli::Row &row : rows) {
            const sabeli::QuestionParts parts = sabeli::splitQuestion(row.optionalText(u"QUESTION").value_or(QString()));
            const QString parent = row.isNull(u"PARENT") ? QString() : QString::number(row.integer(u"PARENT"));
            m_ctx.out << row.integer(u"ID") << '\t' << parent << '\t' << field(parts.question) << '\t'
                      << field(parts.keywords.join(QLatin1Char(','))) << '\t'
                      << field(row.optionalText(u"ANSWER").value_or(QString()).trimmed()) << '\n';
        }
        // Flushing before the error check makes the rows already printed appear before any error
        // line on ctx.err.
        m_ctx.out.flush();
        if (!rows.ok())
            throw Failure{kb.describeFailure(rows.error())};
        return 0;
    }

    admin::Context &m_ctx;
    CollectedMessages m_messages;
    sabeli::NullEvents m_events;
    sabeli::AnswerCore m_core;
    QString m_index;
};

int runQa(admin::Context &ctx) {
    return QaCommand(ctx).run();
}

SABELI_ADMIN_COMMAND(QStringLiteral("qa"),
                     QStringLiteral("add TOPIC_ID QUESTION ANSWER [--keywords=K1,K2] [--rtf=FILE] | edit ID "
                                    "[--question=Q] [--answer=A] [--keywords=K] [--topic=T] [--rtf=FILE] | delete ID "
                                    "| list [--topic=T]"),
                     QStringLiteral("add, change, delete or list question/answer records as the question editor "
                                    "saves them (add prints the new record's id); every robot on the same "
                                    "knowledge base answers with the change at its next look"),
                     runQa);

} // namespace
