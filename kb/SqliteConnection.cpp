// The local engine: one SQLite file.
#include "kb/DbConnection.h"

#include <sqlite3.h>

namespace sabeli {

namespace {

QString describe(sqlite3 *db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

class Statement {
public:
    Statement(sqlite3 *db, const QString &sql) {
        const QByteArray utf8 = sql.toUtf8();
        m_rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool prepared() const { return m_rc == SQLITE_OK && m_stmt; }
    sqlite3_stmt *get() const { return m_stmt; }

    bool bind(const QStringList &params) {
        if (sqlite3_bind_parameter_count(m_stmt) != params.size())
            return false;
        for (int i = 0; i < params.size(); ++i) {
            const QString &p = params[i];
            if (sqlite3_bind_text16(m_stmt, i + 1, p.utf16(), int(p.size() * 2), SQLITE_TRANSIENT) != SQLITE_OK)
                return false;
        }
        return true;
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_ERROR;
};

QString cellText(sqlite3_stmt *stmt, int col) {
    const void *p = sqlite3_column_text16(stmt, col);
    const int bytes = sqlite3_column_bytes16(stmt, col);
    return p ? QString(reinterpret_cast<const QChar *>(p), bytes / 2) : QString();
}

class SqliteConnection : public DbConnection {
public:
    explicit SqliteConnection(sqlite3 *db) : m_db(db) {}
    ~SqliteConnection() override { sqlite3_close_v2(m_db); }

    Dialect dialect() const override { return Dialect::SQLite; }

    bool execute(const QString &sql, const QStringList &params, QString &error) override {
        Statement stmt(m_db, sql);
        if (!stmt.prepared()) {
            error = describe(m_db);
            return false;
        }
        if (!stmt.bind(params)) {
            error = QStringLiteral("wrong number of parameters");
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            error = describe(m_db);
            return false;
        }
        return true;
    }

    RowSet query(const QString &sql, const QStringList &params) override {
        Statement stmt(m_db, sql);
        if (!stmt.prepared())
            return RowSet::failure(describe(m_db));
        if (!stmt.bind(params))
            return RowSet::failure(QStringLiteral("wrong number of parameters"));
        RowSet rows;
        const int columns = sqlite3_column_count(stmt.get());
        QStringList names;
        for (int c = 0; c < columns; ++c)
            names.append(QString::fromUtf8(sqlite3_column_name(stmt.get(), c)));
        rows.setColumns(names);
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            std::vector<detail::Cell> cells;
            cells.resize(size_t(columns));
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(stmt.get(), c) == SQLITE_NULL)
                    continue;
                cells[size_t(c)].null = false;
                cells[size_t(c)].text = cellText(stmt.get(), c);
            }
            rows.append(std::move(cells));
        }
        if (rc != SQLITE_DONE)
            rows.setError(describe(m_db));
        return rows;
    }

    qint64 lastInsertId() const override { return sqlite3_last_insert_rowid(m_db); }

private:
    sqlite3 *m_db;
};

} // namespace

std::unique_ptr<DbConnection> openSqliteConnection(const QString &path, QString &error) {
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        error = db ? describe(db) : QString::fromUtf8(sqlite3_errstr(rc));
        error += QStringLiteral(": ") + path;
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Another program (sabeli-admin beside the robot) may hold the file a moment.
    sqlite3_busy_timeout(db, 5000);
    auto conn = std::make_unique<SqliteConnection>(db);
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
