// The local engine: one SQLite file.
#include "kb/DbConnection.h"

#include "base/Sqlite.h"

#include <map>

namespace sabeli {

namespace {

// How long a statement waits for another program's lock on the file before
// it fails as busy.
constexpr int kBusyTimeoutMs = 5000;

bool bind(SqliteStatement &stmt, const QStringList &params) {
    if (stmt.parameterCount() != params.size())
        return false;
    for (int i = 0; i < params.size(); ++i) {
        if (!stmt.bindText(i + 1, params[i]))
            return false;
    }
    return true;
}

class SqliteConnection : public DbConnection {
public:
    explicit SqliteConnection(SqliteDatabase db) : m_db(std::move(db)) {}

    Dialect dialect() const override { return Dialect::SQLite; }

    bool execute(const QString &sql, const QStringList &params, QString &error) override {
        SqliteStatement *stmt = prepared(sql);
        if (!stmt) {
            error = m_db.errorMessage();
            return false;
        }
        const Rewind rewind{*stmt};
        if (!bind(*stmt, params)) {
            error = QStringLiteral("wrong number of parameters");
            return false;
        }
        SqliteStatement::Step rc;
        while ((rc = stmt->step()) == SqliteStatement::Step::Row) {
        }
        if (rc != SqliteStatement::Step::Done) {
            error = m_db.errorMessage();
            return false;
        }
        return true;
    }

    RowSet query(const QString &sql, const QStringList &params) override {
        SqliteStatement *stmt = prepared(sql);
        if (!stmt)
            return RowSet::failure(m_db.errorMessage());
        const Rewind rewind{*stmt};
        if (!bind(*stmt, params))
            return RowSet::failure(QStringLiteral("wrong number of parameters"));
        RowSet rows;
        const int columns = stmt->columnCount();
        QStringList names;
        for (int c = 0; c < columns; ++c)
            names.append(stmt->columnName(c));
        rows.setColumns(names);
        SqliteStatement::Step rc;
        while ((rc = stmt->step()) == SqliteStatement::Step::Row) {
            for (int c = 0; c < columns; ++c) {
                const std::string_view cell = stmt->columnUtf8(c);
                rows.addCell(cell.data(), qsizetype(cell.size()));
            }
            rows.endRow();
        }
        if (rc != SqliteStatement::Step::Done)
            rows.setError(m_db.errorMessage());
        return rows;
    }

    qint64 lastInsertId() const override { return m_db.lastInsertRowId(); }
    bool inTransaction() const override { return m_db.inTransaction(); }

private:
    // Leaves a statement ready for its next use, whatever path the use took:
    // a statement left mid-way would hold its read or write lock.
    struct Rewind {
        SqliteStatement &stmt;
        ~Rewind() {
            stmt.reset();
            stmt.clearBindings();
        }
    };

    // Imports and learning run the same few statements thousands of times;
    // parsing each anew cost more than running it. Statements whose text
    // holds literal values would fill the cache, so it is emptied when full.
    SqliteStatement *prepared(const QString &sql) {
        QByteArray text = sql.toUtf8();
        const auto found = m_statements.find(text);
        if (found != m_statements.end())
            return &found->second;
        if (m_statements.size() >= kCachedStatements)
            m_statements.clear();
        SqliteStatement stmt = m_db.prepare(text);
        if (!stmt)
            return nullptr;
        return &m_statements.emplace(std::move(text), std::move(stmt)).first->second;
    }

    static constexpr size_t kCachedStatements = 64;

    SqliteDatabase m_db;
    // Declared after the database: statements are finalised before it closes.
    std::map<QByteArray, SqliteStatement> m_statements;
};

} // namespace

std::unique_ptr<DbConnection> openSqliteConnection(const QString &path, QString &error) {
    SqliteDatabase db;
    if (!db.open(path.toUtf8(), SqliteDatabase::ReadWrite)) {
        error = db.errorMessage() + QStringLiteral(": ") + path;
        return nullptr;
    }
    // Another program (sabeli-admin beside the robot) may hold the file a moment.
    db.setBusyTimeout(kBusyTimeoutMs);
    // Write-ahead logging with one disk sync per checkpoint instead of per
    // commit: a commit is still atomic and survives a crash of the program;
    // only a power cut may take back the last commits, never corrupt the
    // file. A file that cannot switch (a read-only folder) keeps its journal.
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("PRAGMA synchronous=NORMAL");
    auto conn = std::make_unique<SqliteConnection>(std::move(db));
    // SQLite opens lazily: read the schema now so that a file that is not a
    // database fails here, as an open failure, and not on the first query.
    QString probeError;
    if (!conn->execute(QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, probeError)) {
        error = probeError + QStringLiteral(": ") + path;
        return nullptr;
    }
    return conn;
}

} // namespace sabeli
