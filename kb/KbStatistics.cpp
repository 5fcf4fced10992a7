/*
 * Keeps three tables of statistics beside the records: unanswered buyer questions counted per key,
 * per-record send counts split into robot sends and panel choices, and replies the seller
 * corrected. Every write goes through write(), which first creates the tables once per object with
 * the dialect's schema and then runs one statement through the knowledge base's uncounted execute.
 * Readers query directly and keep the rows read before the first unreadable one. Every 500th
 * counted unanswered question (a tenth of kUnansweredKept) triggers prune, which reads a cut-off
 * value per table and then deletes below it. groupUnanswered clusters the read questions by the
 * similarity of their character pairs.
 */
#include "kb/KbStatistics.h"

#include "kb/KbLogging.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace sabeli {

namespace {

// Every statement uses IF NOT EXISTS, so running the list again on a store that already has the
// tables changes nothing. MariaDB declares its indexes inside CREATE TABLE; the other branch needs
// separate CREATE INDEX statements.
QStringList tableSchema(Dialect dialect) {
    if (dialect == Dialect::MariaDB) {
        // Binary collation: keys are compared exactly as on the local file.
        const QString table = QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_bin");
        return {
            QStringLiteral("CREATE TABLE IF NOT EXISTS t_unanswered (QKEY varchar(255) NOT NULL, QUESTION varchar(255)"
                           " NOT NULL, TIMES int NOT NULL, FIRST_AT bigint NOT NULL, LAST_AT bigint NOT NULL,"
                           " BEST int NOT NULL DEFAULT 0, PRIMARY KEY (QKEY), KEY t_unanswered_last (LAST_AT))") +
                table,
            QStringLiteral("CREATE TABLE IF NOT EXISTS t_usage (ID int NOT NULL, AUTO_SENDS int NOT NULL DEFAULT 0,"
                           " PANEL_SENDS int NOT NULL DEFAULT 0, LAST_AT bigint NOT NULL DEFAULT 0, PRIMARY KEY (ID))") +
                table,
            QStringLiteral("CREATE TABLE IF NOT EXISTS t_negative (ID bigint NOT NULL auto_increment, QUESTION"
                           " varchar(255) NOT NULL, RECORD int NOT NULL, AT bigint NOT NULL, PRIMARY KEY (ID),"
                           " KEY t_negative_at (AT))") +
                table,
        };
    }
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS t_unanswered (QKEY VARCHAR(255) PRIMARY KEY, QUESTION VARCHAR(255)"
                       " NOT NULL, TIMES INTEGER NOT NULL, FIRST_AT INTEGER NOT NULL, LAST_AT INTEGER NOT NULL,"
                       " BEST INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS t_unanswered_last ON t_unanswered (LAST_AT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS t_usage (ID INTEGER PRIMARY KEY, AUTO_SENDS INTEGER NOT NULL"
                       " DEFAULT 0, PANEL_SENDS INTEGER NOT NULL DEFAULT 0, LAST_AT INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS t_negative (ID INTEGER PRIMARY KEY AUTOINCREMENT, QUESTION"
                       " VARCHAR(255) NOT NULL, RECORD INTEGER NOT NULL, AT INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS t_negative_at ON t_negative (AT)"),
    };
}

// At most the column's length, never cutting a surrogate pair in two.
QString fitted(const QString &text) {
    // left() cuts at 255 UTF-16 code units. If the last kept unit is a high surrogate, its low
    // half was cut off, so it goes too. Example: 254 letters followed by an emoji gives 256 units;
    // left() keeps 255, ending in the high half, and the chop leaves 254.
    QString out = text.left(kStatisticsTextLength);
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out;
}

// The distinct pairs of neighbouring characters of a key, blanks left out.
QSet<quint64> characterPairs(const QString &key) {
    // Works on code points from toUcs4, so an emoji is one character. Blanks are dropped before
    // pairing, so "ab c" and "abc" give the same pairs {ab, bc}.
    const std::u32string chars = [&] {
        std::u32string out;
        for (char32_t c : key.toUcs4())
            if (c != U' ')
                out.push_back(c);
        return out;
    }();
    QSet<quint64> pairs;
    // Each pair packs the first code point into the upper 32 bits and the second into the lower,
    // so distinct pairs never collide. A key of fewer than two characters gives an empty set.
    // Repeats collapse: "abab" gives {ab, ba}.
    for (size_t i = 1; i < chars.size(); ++i)
        pairs.insert((quint64(chars[i - 1]) << 32) | chars[i]);
    return pairs;
}

// A value whose text is not a number reads as 0.
qint64 longValue(const Row &row, QStringView column) {
    return row.text(column).toLongLong();
}

} // namespace

std::vector<UnansweredGroup> groupUnanswered(const std::vector<UnansweredQuestion> &questions, UnansweredOrder order,
                                             double similarity) {
    // Most asked first, so that each group is headed by its most common wording.
    std::vector<const UnansweredQuestion *> byCount;
    for (const UnansweredQuestion &q : questions)
        byCount.push_back(&q);
    // Most asked first; ties go to the more recently asked. The sort is stable, so fully equal
    // questions keep their input order.
    std::stable_sort(byCount.begin(), byCount.end(), [](const auto *a, const auto *b) {
        return a->times != b->times ? a->times > b->times : a->lastAt > b->lastAt;
    });
    std::vector<UnansweredGroup> groups;
    std::vector<int> headPairs;                  // the size of each head's pair set
    QHash<quint64, std::vector<int>> pairGroups;  // a pair -> the groups whose head holds it
    for (const UnansweredQuestion *q : byCount) {
        const QSet<quint64> pairs = characterPairs(q->key);
        // For each existing group, counts how many of this key's pairs its head also holds. Only
        // heads are compared, so members never widen what a group accepts.
        QHash<int, int> shared;
        for (quint64 p : pairs)
            for (int g : pairGroups.value(p))
                ++shared[g];
        int joined = -1;
        double best = 0;
        for (auto it = shared.cbegin(); it != shared.cend(); ++it) {
            // Dice = 2 × shared / (this key's pairs + the head's pairs). Example: "abcd" {ab, bc,
            // cd} against head "abce" {ab, bc, ce} shares 2, giving 4/6 ≈ 0.67, which joins at
            // 0.6. "abc" against "abd" shares 1 of 2 + 2, giving 0.5, which does not join.
            const double dice = 2.0 * it.value() / double(pairs.size() + size_t(headPairs[size_t(it.key())]));
            // The highest score wins. Because the comparison is strict, equal scores keep
            // whichever group the hash iterated first. A key with no pairs shares nothing, so it
            // always heads a new group.
            if (dice >= similarity && dice > best) {
                best = dice;
                joined = it.key();
            }
        }
        // A question that joined no group heads a new one. The pairs of its key are registered so
        // that later questions can be compared with it. times starts at 0 and the head is added
        // below like any member, so it is also members[0].
        if (joined < 0) {
            joined = int(groups.size());
            UnansweredGroup group;
            group.head = *q;
            group.firstAt = q->firstAt;
            group.lastAt = q->lastAt;
            groups.push_back(group);
            headPairs.push_back(int(pairs.size()));
            for (quint64 p : pairs)
                pairGroups[p].push_back(joined);
        }
        UnansweredGroup &group = groups[size_t(joined)];
        group.members.push_back(*q);
        group.times += q->times;
        group.firstAt = std::min(group.firstAt, q->firstAt);
        group.lastAt = std::max(group.lastAt, q->lastAt);
    }
    // A group's members may lift it past groups whose head was asked more.
    if (order == UnansweredOrder::MostAsked)
        std::stable_sort(groups.begin(), groups.end(),
                         [](const UnansweredGroup &a, const UnansweredGroup &b) { return a.times > b.times; });
    // Newest sorts by the latest time over all members, not the head's own. The input's order by
    // count is kept among equals.
    if (order == UnansweredOrder::Newest)
        std::stable_sort(groups.begin(), groups.end(),
                         [](const UnansweredGroup &a, const UnansweredGroup &b) { return a.lastAt > b.lastAt; });
    return groups;
}

// The flag is set only after every statement succeeds, so a failure is retried on the next write.
// Readers never call this, which is why an untouched store reads as empty.
bool KbStatistics::ensureTables() {
    if (m_tablesChecked)
        return true;
    for (const QString &sql : tableSchema(m_kb.dialect()))
        if (!m_kb.executeUncounted(sql))
            return false;
    m_tablesChecked = true;
    return true;
}

bool KbStatistics::write(const QString &sql, const QStringList &params) {
    if (!ensureTables())
        return false;
    return m_kb.executeUncounted(sql, params);
}

RowSet KbStatistics::read(const QString &sql) {
    // A store that never counted anything has no tables yet: nothing to list.
    return m_kb.query(sql);
}

// A blank key counts nothing but still reports success. The time and best record are formatted
// into the text as numbers, with a negative best clamped to 0. Key and question are bound as
// parameters, cut to the column length. On a repeated key, TIMES rises by one, QUESTION and BEST
// take the latest values, and FIRST_AT and LAST_AT only widen.
bool KbStatistics::countUnanswered(const QString &key, const QString &question, int bestRecord, qint64 at) {
    if (key.trimmed().isEmpty())
        return true;
    const QString insert = QStringLiteral(
                               "INSERT INTO t_unanswered (QKEY, QUESTION, TIMES, FIRST_AT, LAST_AT, BEST)"
                               " VALUES (?, ?, 1, %1, %1, %2) ")
                               .arg(at)
                               .arg(std::max(bestRecord, 0));
    const QString update =
        m_kb.dialect() == Dialect::MariaDB
            ? QStringLiteral("ON DUPLICATE KEY UPDATE TIMES = TIMES + 1, QUESTION = VALUES(QUESTION),"
                             " FIRST_AT = LEAST(FIRST_AT, VALUES(FIRST_AT)), LAST_AT = GREATEST(LAST_AT, VALUES(LAST_AT)),"
                             " BEST = VALUES(BEST)")
            : QStringLiteral("ON CONFLICT(QKEY) DO UPDATE SET TIMES = TIMES + 1, QUESTION = excluded.QUESTION,"
                             " FIRST_AT = min(FIRST_AT, excluded.FIRST_AT), LAST_AT = max(LAST_AT, excluded.LAST_AT),"
                             " BEST = excluded.BEST");
    if (!write(insert + update, {fitted(key), fitted(question)}))
        return false;
    // The bound is kept without a second statement on every reply.
    if (++m_countedSincePrune >= kUnansweredKept / 10) {
        // The counter is reset before pruning, so a prune that fails is not retried on every
        // following write. Its result is ignored: the count itself already succeeded.
        m_countedSincePrune = 0;
        prune();
    }
    return true;
}

// The key is cut the same way as when it was stored, so a key longer than 255 units still finds
// its row.
bool KbStatistics::forgetUnanswered(const QString &key) {
    if (key.trimmed().isEmpty())
        return true;
    return write(QStringLiteral("DELETE FROM t_unanswered WHERE QKEY = ?"), {fitted(key)});
}

// Record ids of 0 or below are ignored. Example: a first automatic send inserts (id, 1, 0, at); a
// later one only adds 1 to AUTO_SENDS and keeps the larger LAST_AT.
bool KbStatistics::countUse(int record, bool automatic, qint64 at) {
    if (record <= 0)
        return true;
    const QString column = automatic ? QStringLiteral("AUTO_SENDS") : QStringLiteral("PANEL_SENDS");
    const QString insert = QStringLiteral("INSERT INTO t_usage (ID, AUTO_SENDS, PANEL_SENDS, LAST_AT) VALUES (%1, %2, %3, %4) ")
                               .arg(record)
                               .arg(automatic ? 1 : 0)
                               .arg(automatic ? 0 : 1)
                               .arg(at);
    const QString update =
        m_kb.dialect() == Dialect::MariaDB
            ? QStringLiteral("ON DUPLICATE KEY UPDATE %1 = %1 + 1, LAST_AT = GREATEST(LAST_AT, VALUES(LAST_AT))").arg(column)
            : QStringLiteral("ON CONFLICT(ID) DO UPDATE SET %1 = %1 + 1, LAST_AT = max(LAST_AT, excluded.LAST_AT)").arg(column);
    return write(insert + update);
}

bool KbStatistics::countAutomaticSend(int record, qint64 at) {
    return countUse(record, true, at);
}

bool KbStatistics::countPanelChoice(int record, qint64 at) {
    return countUse(record, false, at);
}

// A blank question or a record id of 0 or below is skipped with success.
bool KbStatistics::addNegativeExample(const QString &question, int record, qint64 at) {
    if (question.trimmed().isEmpty() || record <= 0)
        return true;
    return write(QStringLiteral("INSERT INTO t_negative (QUESTION, RECORD, AT) VALUES (?, %1, %2)").arg(record).arg(at),
                 {fitted(question)});
}

// QKEY breaks ties in LAST_AT so the order is repeatable. A limit of 0 or less adds no LIMIT.
std::vector<UnansweredQuestion> KbStatistics::unanswered(int limit) {
    QString sql = QStringLiteral("SELECT QKEY, QUESTION, TIMES, FIRST_AT, LAST_AT, BEST FROM t_unanswered"
                                 " ORDER BY LAST_AT DESC, QKEY");
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    std::vector<UnansweredQuestion> out;
    const RowSet rows = read(sql);
    try {
        // A row that cannot be read ends the list. The rows before it are returned, and the
        // problem is only logged.
        for (const Row &row : rows)
            out.push_back({row.text(u"QKEY"), row.text(u"QUESTION"), row.integer(u"TIMES"), longValue(row, u"FIRST_AT"),
                           longValue(row, u"LAST_AT"), row.integer(u"BEST")});
    } catch (const DbError &e) {
        qCWarning(lcKb) << "statistics: the unanswered questions stop at an unreadable row:" << e.description();
    }
    return out;
}

std::vector<RecordUsage> KbStatistics::usage() {
    std::vector<RecordUsage> out;
    const RowSet rows = read(QStringLiteral("SELECT ID, AUTO_SENDS, PANEL_SENDS, LAST_AT FROM t_usage ORDER BY ID"));
    try {
        for (const Row &row : rows)
            out.push_back({row.integer(u"ID"), row.integer(u"AUTO_SENDS"), row.integer(u"PANEL_SENDS"),
                           longValue(row, u"LAST_AT")});
    } catch (const DbError &e) {
        qCWarning(lcKb) << "statistics: the usage stops at an unreadable row:" << e.description();
    }
    return out;
}

std::vector<NegativeExample> KbStatistics::negativeExamples(int limit) {
    // Descending ID lists the most recently added rows first, since IDs auto-increment.
    QString sql = QStringLiteral("SELECT QUESTION, RECORD, AT FROM t_negative ORDER BY ID DESC");
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    std::vector<NegativeExample> out;
    const RowSet rows = read(sql);
    try {
        for (const Row &row : rows)
            out.push_back({row.text(u"QUESTION"), row.integer(u"RECORD"), longValue(row, u"AT")});
    } catch (const DbError &e) {
        qCWarning(lcKb) << "statistics: the negative examples stop at an unreadable row:" << e.description();
    }
    return out;
}

bool KbStatistics::prune(int unansweredKept, int negativeKept) {
    if (!ensureTables())
        return false;
    // The cut-off is read first: MariaDB cannot delete from a table that its
    // own condition reads.
    const auto pruneTable = [this](const QString &table, const QString &column, int kept) {
        // OFFSET kept−1 reads the kept-th largest value. Example: kept 5000 reads the 5000th
        // LAST_AT. A kept of 0 or less is treated as 1.
        const RowSet cut = m_kb.query(QStringLiteral("SELECT %1 AS CUT FROM %2 ORDER BY %1 DESC LIMIT 1 OFFSET %3")
                                          .arg(column, table)
                                          .arg(std::max(kept, 1) - 1));
        if (!cut.ok())
            return false;
        // No such row means the table holds fewer rows than kept, so nothing is deleted.
        if (cut.isEmpty())
            return true;
        try {
            // Only rows strictly below the cut go, so rows that tie with the cut value all stay,
            // and a little more than kept can remain.
            return m_kb.executeUncounted(
                QStringLiteral("DELETE FROM %1 WHERE %2 < %3").arg(table, column).arg(longValue(cut.at(0), u"CUT")));
        } catch (const DbError &e) {
            qCWarning(lcKb) << "statistics: the cut of" << table << "cannot be read:" << e.description();
            return false;
        }
    };
    const bool unanswered = pruneTable(QStringLiteral("t_unanswered"), QStringLiteral("LAST_AT"), unansweredKept);
    // The second table is pruned even when the first failed; the result is true only if both
    // succeeded.
    const bool negative = pruneTable(QStringLiteral("t_negative"), QStringLiteral("ID"), negativeKept);
    return unanswered && negative;
}

} // namespace sabeli
