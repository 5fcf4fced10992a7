// The layout of the knowledge base: a new local file, the start-up schema
// steps, the server's tables and their upgrade, and the upgrade of a file
// from before topics.
#include "kb/KnowledgeBase.h"

#include "kb/DbConnection.h"
#include "kb/KbStatements.h"

#include "base/Sqlite.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace sabeli {

using namespace statements;

namespace {

// The schema of a new local file: the current layout, PARENT and KU
// defaulting to 0. PK_id is the name the primary-key step uses, so that step
// finds it present.
const char *const kLocalSchema =
    "CREATE TABLE t_qa (ID INTEGER PRIMARY KEY AUTOINCREMENT, QUESTION TEXT, ANSWER TEXT, TYPE TEXT,"
    " PARENT INTEGER DEFAULT 0, KU INTEGER DEFAULT 0, RTF TEXT);"
    "CREATE TABLE t_topic (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(255), KEYWORD VARCHAR(255),"
    " PARENT INTEGER DEFAULT 0);"
    "CREATE UNIQUE INDEX PK_id ON t_topic (ID);";

} // namespace

Status createLocalDatabase(const QString &path) {
    if (QFileInfo::exists(path))
        return {};
    QString error;
    // Build the file beside its final place and move it there when complete,
    // so that an interrupted creation never leaves a half-made knowledge base.
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    SqliteDatabase db;
    bool ok = db.open(temp.toUtf8(), SqliteDatabase::ReadWrite | SqliteDatabase::Create);
    QString sql = QString::fromUtf8(kLocalSchema);
    const QStringList names = seededTopicNames();
    for (int i = 0; i < names.size(); ++i)
        sql += kSeedTopic.arg(i + 1).arg(names[i]) + QLatin1Char(';');
    if (ok) {
        const QByteArray script = (QStringLiteral("BEGIN;") + sql + QStringLiteral("COMMIT;")).toUtf8();
        ok = db.exec(script.constData(), &error);
        if (!ok && error.isEmpty())
            error = db.errorMessage();
    } else {
        error = db.errorMessage();
    }
    // Closed before the rename, and checked: only a file SQLite has finished
    // with may become the knowledge base.
    if (!db.close() && ok) {
        ok = false;
        error = QStringLiteral("cannot close %1").arg(temp);
    }
    if (!ok) {
        QFile::remove(temp);
        return Status::failure(error + QStringLiteral(": ") + path);
    }
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        if (QFileInfo::exists(path))
            return {};  // someone else made it meanwhile
        return Status::failure(QStringLiteral("cannot create %1").arg(path));
    }
    return {};
}

bool KnowledgeBase::probeTopicTable() {
    return run(kProbeTopicTable);
}

bool KnowledgeBase::addRtfColumn() {
    return run(kAddRtfColumn);
}

bool KnowledgeBase::addTopicPrimaryKey() {
    return run(kAddTopicPrimaryKey);
}

void KnowledgeBase::createServerTables() {
    if (m_dialect != Dialect::MariaDB)
        return;
    run(kCreateServerQa);
    // A new server knowledge base starts with the topics a new data.db has.
    if (run(kCreateServerTopic))
        seedTopics();
    readServerTables();
}

void KnowledgeBase::readServerTables() {
    m_serverTables.clear();
    m_gbkServer = false;
    if (m_dialect != Dialect::MariaDB)
        return;
    const RowSet rows = select(QStringLiteral(
        "SELECT TABLE_NAME AS name, ENGINE AS engine, TABLE_COLLATION AS collation FROM information_schema.TABLES"
        " WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN ('t_qa', 't_topic') order by TABLE_NAME"));
    for (const Row &row : rows) {
        ServerTable t{row.optionalText(u"name").value_or(QString()), row.optionalText(u"engine").value_or(QString()),
                      row.optionalText(u"collation").value_or(QString())};
        // Text for a table of an older character set is first reduced to
        // what it holds, so that no character makes a write fail.
        if (!t.collation.startsWith(QLatin1String("utf8mb4"), Qt::CaseInsensitive))
            m_gbkServer = true;
        m_serverTables.push_back(t);
    }
}

std::vector<KnowledgeBase::ServerTable> KnowledgeBase::serverTablesToUpgrade() const {
    std::vector<ServerTable> old;
    for (const ServerTable &t : m_serverTables)
        if (t.engine.compare(QLatin1String("InnoDB"), Qt::CaseInsensitive) != 0 ||
            !t.collation.startsWith(QLatin1String("utf8mb4"), Qt::CaseInsensitive))
            old.push_back(t);
    return old;
}

QStringList KnowledgeBase::upgradeServerTables() {
    QStringList report;
    const std::vector<ServerTable> old = serverTablesToUpgrade();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    for (const ServerTable &t : old) {
        const QString table = t.name.toLower() == QLatin1String("t_qa") ? QStringLiteral("t_qa") : QStringLiteral("t_topic");
        const QString backup = table + QStringLiteral("_backup_") + stamp;
        // The copy keeps the table as it was, in its own character set.
        if (!run(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %2").arg(backup, table))) {
            report.append(QStringLiteral("%1: 备份失败，没有转换：%2").arg(table, m_lastError));
            continue;
        }
        const RowSet counted = select(QStringLiteral("SELECT count(*) AS n FROM %1").arg(backup));
        const QString rows = counted.count() == 1 ? counted.at(0).optionalText(u"n").value_or(QString()) : QString();
        if (!run(QStringLiteral("ALTER TABLE %1 ENGINE=InnoDB, CONVERT TO CHARACTER SET utf8mb4").arg(table))) {
            report.append(QStringLiteral("%1: 已备份到 %2（%3 行），转换失败：%4").arg(table, backup, rows, m_lastError));
            continue;
        }
        report.append(QStringLiteral("%1: %2/%3 -> InnoDB/utf8mb4，原表已备份到 %4（%5 行）")
                          .arg(table, t.engine, t.collation, backup, rows));
    }
    readServerTables();
    return report;
}

int KnowledgeBase::seedTopics() {
    const QStringList names = seededTopicNames();
    int inserted = 0;
    for (int i = 0; i < names.size(); ++i)
        if (run(kSeedTopic.arg(i + 1).arg(names[i])))
            ++inserted;
    return inserted;
}

bool KnowledgeBase::upgradeLegacySchema() {
    if (!run(kCreateLegacyTopicTable))
        return false;
    // One commit: an interruption never leaves some legacy records moved and
    // others not.
    beginBatch();
    run(kAddParentColumn);
    run(kAddKuColumn);
    seedTopics();
    const QStringList names = seededTopicNames();
    for (int i = 0; i < names.size(); ++i)
        run(kMoveLegacyType.arg(i + 1).arg(names[i]));
    run(kMoveLegacySelfLearned);
    endBatch();
    return true;
}

} // namespace sabeli
