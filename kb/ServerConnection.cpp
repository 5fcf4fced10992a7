/*
 * Reads a semicolon-separated key=value connection string into a ServerConnection and masks its
 * password for display. Both go through one splitter, which also records where each raw value sits
 * in the string. Keys are matched without regard to case and with aliases. Unknown keys are
 * ignored, and a later key overrides an earlier one.
 */
#include "kb/KnowledgeBase.h"

namespace sabeli {

namespace {

struct Pair {
    QString key;        // trimmed
    QString value;      // braces removed
    // valueStart and valueEnd cover the braces of a braced value and the blanks of an unbraced
    // one; this is the span that hidePassword() replaces.
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;  // raw span of the value in the string
};

// Splits "key=value;key={va;lue};..." into pairs. Blanks around keys and
// unbraced values do not count; "}}" inside braces is one "}".
QList<Pair> splitPairs(const QString &s) {
    QList<Pair> pairs;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        // Example: "Server=h; Pwd={a;b}}c} x;Port=5" gives server "h", pwd "a;b}c" and port "5".
        // The text after the closing brace, up to the next ";", is dropped.
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A piece without "=": skip it.
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        Pair p;
        p.key = s.mid(i, eq - i).trimmed();
        qsizetype j = eq + 1;
        while (j < n && s[j].isSpace())
            ++j;
        if (j < n && s[j] == QLatin1Char('{')) {
            p.valueStart = j;
            ++j;
            // An unclosed brace takes the rest of the string as the value.
            while (j < n) {
                if (s[j] == QLatin1Char('}')) {
                    if (j + 1 < n && s[j + 1] == QLatin1Char('}')) {
                        p.value += QLatin1Char('}');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                p.value += s[j++];
            }
            p.valueEnd = j;
            const qsizetype next = s.indexOf(QLatin1Char(';'), j);
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype end = semi < 0 ? n : semi;
            p.valueStart = eq + 1;
            p.valueEnd = end;
            p.value = s.mid(eq + 1, end - eq - 1).trimmed();
            i = end + 1;
        }
        // A pair with an empty key is dropped.
        if (!p.key.isEmpty())
            pairs.append(p);
    }
    return pairs;
}

bool keyIs(const QString &key, std::initializer_list<const char *> names) {
    for (const char *name : names)
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

ServerConnection ServerConnection::parse(const QString &connectionString) {
    ServerConnection c;
    for (const Pair &p : splitPairs(connectionString)) {
        if (keyIs(p.key, {"server", "host"})) {
            c.host = p.value;
        } else if (keyIs(p.key, {"port"})) {
            bool ok = false;
            const int port = p.value.toInt(&ok);
            // An invalid or out-of-range port leaves the field as it was.
            if (ok && port > 0 && port < 65536)
                c.port = port;
        } else if (keyIs(p.key, {"database"})) {
            c.database = p.value;
        } else if (keyIs(p.key, {"uid", "user"})) {
            c.user = p.value;
        } else if (keyIs(p.key, {"pwd", "password"})) {
            c.password = p.value;
        } else if (keyIs(p.key, {"socket"})) {
            c.socket = p.value;
        }
    }
    return c;
}

QString ServerConnection::hidePassword(const QString &connectionString) {
    QString out = connectionString;
    const QList<Pair> pairs = splitPairs(connectionString);
    // Working from the last pair back keeps the spans of earlier pairs valid while replacements
    // change the string's length; every password pair is masked.
    for (qsizetype k = pairs.size() - 1; k >= 0; --k)
        if (keyIs(pairs[k].key, {"pwd", "password"}))
            out.replace(pairs[k].valueStart, pairs[k].valueEnd - pairs[k].valueStart, QStringLiteral("****"));
    return out;
}

bool isUsableServerString(const QString &connectionString) {
    // Rejects an empty string, one of fewer than 10 characters, and one that still contains either
    // of the two literal words.
    return !connectionString.isEmpty() && !connectionString.contains(QStringLiteral("服务器")) &&
           !connectionString.contains(QStringLiteral("用户名")) && connectionString.size() >= 10;
}

} // namespace sabeli
