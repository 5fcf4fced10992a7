/*
 * Adapts statement text and LIKE patterns to the engine in use. translateSql applies plain text
 * rewrites. Its regular expressions are compiled once on first use and shared by every call. The
 * SQLite branch returns before the table-name pass, so only the other engine gets that pass. The
 * LIKE helpers work as a pair: the ESCAPE character in likeLiteralParameter must match the one
 * likeLiteral inserts.
 */
#include "kb/SqlDialect.h"

#include "base/CodePage.h"

#include <QRegularExpression>

namespace sabeli {

namespace {
using RX = QRegularExpression;

const RX &memoType() {
    static const RX rx(QStringLiteral("\\bMemo\\b"), RX::CaseInsensitiveOption);
    return rx;
}

const RX &identityColumn() {
    static const RX rx(QStringLiteral("\\b(\\w+)\\s+identity\\b"), RX::CaseInsensitiveOption);
    return rx;
}

const RX &addPrimaryKey() {
    static const RX rx(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+CONSTRAINT\\s+(\\w+)\\s+PRIMARY\\s+KEY\\s*\\(([^)]*)\\)\\s*$"),
        RX::CaseInsensitiveOption);
    return rx;
}

const RX &tableNames() {
    static const RX rx(QStringLiteral("\\b(t_qa|t_topic)\\b"), RX::CaseInsensitiveOption);
    return rx;
}
} // namespace

QString translateSql(Dialect dialect, const QString &sql) {
    // Every statement passes here; most hold none of the words a regular
    // expression would look for, and a plain search is far cheaper.
    const auto holds = [&sql](QStringView word) { return sql.contains(word, Qt::CaseInsensitive); };
    QString out = sql;
    if (holds(u"memo"))
        out.replace(memoType(), QStringLiteral("TEXT"));
    if (dialect == Dialect::SQLite) {
        if (holds(u"identity"))
            out.replace(identityColumn(), QStringLiteral("\\1 INTEGER PRIMARY KEY AUTOINCREMENT"));
        if (!holds(u"alter"))
            return out;
        // The expression is anchored at both ends, so only a statement that is wholly one ADD
        // PRIMARY KEY is rewritten: "ALTER TABLE T_QA ADD CONSTRAINT PK_QA PRIMARY KEY (id)"
        // becomes "CREATE UNIQUE INDEX PK_QA ON T_QA (id)", and any other ALTER passes unchanged.
        const auto m = addPrimaryKey().match(out);
        if (m.hasMatch())
            out = QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)").arg(m.captured(2), m.captured(1), m.captured(3));
        return out;
    }
    if (holds(u"identity"))
        out.replace(identityColumn(), QStringLiteral("\\1 int NOT NULL auto_increment PRIMARY KEY"));
    QString lowered;
    // The text between matches is copied as it is and only the matched names are lowered, so
    // "SELECT a FROM T_QA" becomes "SELECT a FROM t_qa" and every other word keeps its case.
    qsizetype last = 0;
    for (auto it = tableNames().globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        lowered += out.mid(last, m.capturedStart() - last) + m.captured().toLower();
        last = m.capturedEnd();
    }
    lowered += out.mid(last);
    return lowered;
}

QString likePattern(Dialect dialect, const QString &filter) {
    QString pattern = filter;
    if (dialect == Dialect::MariaDB)
        pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1Char('%') + pattern + QLatin1Char('%');
}

QString likeLiteralParameter(const QString &column) {
    return column + QStringLiteral(" LIKE ? ESCAPE '!'");
}

QString likeLiteral(const QString &text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('%');
    for (QChar c : text) {
        // For example "5%_a!" becomes "%5!%!_a!!%"; the escape sign is escaped too, or it would
        // take the character after it as literal.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!'))
            escaped += QLatin1Char('!');
        escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

QString toServerText(const QString &text) {
    // glibc's CP936 holds a few characters that MariaDB's gbk rejects.
    QString reduced = reduceToAnsi(text);
    reduced.remove(QChar(0x20AC));
    return reduced;
}

} // namespace sabeli
