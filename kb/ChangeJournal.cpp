// The change journal of the knowledge base and the one path by which records
// and topics are written.
#include "kb/KnowledgeBase.h"

#include "kb/DbConnection.h"
#include "kb/KbLogging.h"
#include "kb/KbStatements.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSysInfo>

namespace sabeli {

namespace {

const char *const kSavepoint = "sabeli_change";

QString journalSchema(Dialect dialect, int step) {
    // t_change_seq holds one row, the newest sequence: a writer raises it
    // inside its transaction, which holds the row's lock until the commit,
    // so sequences follow the order of commits and a rolled-back write
    // leaves no hole.
    if (dialect == Dialect::MariaDB) {
        switch (step) {
        case 0:
            return QStringLiteral(
                "CREATE TABLE IF NOT EXISTS t_change (SEQ bigint NOT NULL, KIND int NOT NULL, ITEM int NOT NULL,"
                " ACTION int NOT NULL, SEAT varchar(255), AT bigint, PRIMARY KEY (SEQ))"
                " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
        case 1:
            return QStringLiteral(
                "CREATE TABLE IF NOT EXISTS t_change_seq (ID int NOT NULL, N bigint NOT NULL, PRIMARY KEY (ID))"
                " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
        default:
            return QStringLiteral("INSERT IGNORE INTO t_change_seq (ID, N) VALUES (1, 0)");
        }
    }
    switch (step) {
    case 0:
        return QStringLiteral(
            "CREATE TABLE IF NOT EXISTS t_change (SEQ INTEGER PRIMARY KEY, KIND INTEGER NOT NULL,"
            " ITEM INTEGER NOT NULL, ACTION INTEGER NOT NULL, SEAT VARCHAR(255), AT INTEGER)");
    case 1:
        return QStringLiteral("CREATE TABLE IF NOT EXISTS t_change_seq (ID INTEGER PRIMARY KEY, N INTEGER NOT NULL)");
    default:
        return QStringLiteral("INSERT OR IGNORE INTO t_change_seq (ID, N) VALUES (1, 0)");
    }
}

QString defaultSeat() {
    return QSysInfo::machineHostName() + QLatin1Char('#') + QString::number(QCoreApplication::applicationPid());
}

} // namespace

bool KnowledgeBase::createJournal() {
    if (m_seat.isEmpty())
        m_seat = defaultSeat();
    for (int step = 0; step < 3; ++step)
        run(journalSchema(m_dialect, step));
    // A store that has no journal and cannot take one (a read-only file, a
    // server account without the right to create tables) is written without
    // it: the indexes then see only this connection's own writes.
    m_hasJournal = journalEnd() >= 0;
    m_lastError.clear();
    return m_hasJournal;
}

bool KnowledgeBase::change(const std::function<bool()> &write) {
    if (!m_db) {
        m_lastError = statements::kNotOpen;
        return false;
    }
    if (!m_journalChecked) {
        m_journalChecked = true;
        createJournal();
    }
    const bool nested = m_batchDepth > 0;
    const QString savepoint = QString::fromLatin1(kSavepoint);
    if (nested ? !run(QStringLiteral("SAVEPOINT ") + savepoint)
               : !run(m_dialect == Dialect::MariaDB ? QStringLiteral("START TRANSACTION") : QStringLiteral("BEGIN")))
        return false;
    if (write()) {
        if (nested ? run(QStringLiteral("RELEASE SAVEPOINT ") + savepoint) : run(QStringLiteral("COMMIT")))
            return true;
    }
    const QString why = m_lastError;
    if (m_db->inTransaction()) {
        if (nested) {
            run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
            run(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        } else {
            run(QStringLiteral("ROLLBACK"));
        }
    }
    m_lastError = why;
    return false;
}

bool KnowledgeBase::journal(ChangedItem item, qint64 id, ChangeAction action) {
    if (!m_hasJournal)
        return true;
    if (!run(QStringLiteral("update t_change_seq set N = N + 1 where ID = 1")))
        return false;
    return run(QStringLiteral("insert into t_change (SEQ, KIND, ITEM, ACTION, SEAT, AT) select N, %1, %2, %3, ?, %4"
                              " from t_change_seq where ID = 1")
                   .arg(int(item))
                   .arg(id)
                   .arg(int(action))
                   .arg(QDateTime::currentSecsSinceEpoch()),
               {m_seat});
}

bool KnowledgeBase::changeOne(ChangedItem item, qint64 id, ChangeAction action, const QString &sql,
                              const QStringList &params) {
    qint64 inserted = 0;
    const bool done = change([&] {
        if (!run(sql, params))
            return false;
        if (id == 0) {
            inserted = m_db->lastInsertId();
            if (inserted <= 0) {
                m_lastError = QStringLiteral("the new row has no id");
                return false;
            }
        }
        return journal(item, id == 0 ? inserted : id, action);
    });
    if (done && inserted > 0)
        m_lastInsertId = inserted;
    return done;
}

// A file no one has written to since it had a journal: an empty journal.
bool KnowledgeBase::journalNotMadeYet(const QString &error) const {
    return m_dialect == Dialect::SQLite && !m_journalChecked && error.contains(QLatin1String("no such table"));
}

qint64 KnowledgeBase::journalEnd() {
    const RowSet rows = select(QStringLiteral("SELECT N FROM t_change_seq where ID = 1"));
    if (!rows.ok() && journalNotMadeYet(rows.error()))
        return 0;
    if (!rows.ok() || rows.isEmpty())
        return -1;
    try {
        return rows.at(0).text(u"N").toLongLong();
    } catch (const DbError &e) {
        qCWarning(lcKb) << "the change journal's end cannot be read:" << e.description();
        return -1;
    }
}

JournalRead KnowledgeBase::readJournal(qint64 after, int limit) {
    JournalRead read;
    read.last = after;
    // The row of `after` comes along: its absence is how a cut or restored
    // journal shows.
    const RowSet rows = select(QStringLiteral("SELECT SEQ, KIND, ITEM, ACTION FROM t_change where SEQ >= %1"
                                              " order by SEQ limit %2")
                                   .arg(after)
                                   .arg(limit + 2));
    if (!rows.ok()) {
        if (journalNotMadeYet(rows.error())) {
            read.ok = true;
            read.gap = after > 0;
            return read;
        }
        read.error = rows.error();
        return read;
    }
    read.ok = true;
    qint64 expected = after;
    bool first = true;
    try {
        for (const Row &row : rows) {
            const qint64 seq = row.text(u"SEQ").toLongLong();
            if (first && after > 0) {
                first = false;
                if (seq != after) {
                    read.gap = true;
                    return read;
                }
                continue;
            }
            first = false;
            if (seq != expected + 1) {
                read.gap = true;
                return read;
            }
            expected = seq;
            if (int(read.changes.size()) == limit) {
                read.more = true;
                break;
            }
            KbChange c;
            c.sequence = seq;
            c.item = row.integer(u"KIND") == int(ChangedItem::Topic) ? ChangedItem::Topic : ChangedItem::Record;
            c.id = row.integer(u"ITEM");
            c.action = ChangeAction(row.integer(u"ACTION"));
            read.changes.push_back(c);
            read.last = seq;
        }
    } catch (const DbError &e) {
        read.ok = false;
        read.error = e.description();
        return read;
    }
    // The anchor row missing with nothing after it: the journal is behind
    // what was read before (a restored copy) or was cut.
    if (after > 0 && first)
        read.gap = true;
    return read;
}

bool KnowledgeBase::pruneJournal(qint64 kept) {
    const qint64 end = journalEnd();
    if (end < 0)
        return false;
    if (end <= kept)
        return true;
    // The row `kept` behind the newest stays: it is the anchor by which a
    // reader that far behind knows that it missed nothing.
    return run(QStringLiteral("delete from t_change where SEQ < %1").arg(end - kept));
}

} // namespace sabeli
