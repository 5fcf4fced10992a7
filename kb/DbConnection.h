#pragma once
// The engine behind KnowledgeBase: one open connection that runs statements
// with "?" parameters (all text) and reads whole row sets.
#include "kb/KnowledgeBase.h"

namespace sabeli {

class DbConnection {
public:
    virtual ~DbConnection() = default;
    virtual Dialect dialect() const = 0;
    // Runs a statement that returns no rows. False with `error` set on failure.
    virtual bool execute(const QString &sql, const QStringList &params, QString &error) = 0;
    // Runs a SELECT and reads every row.
    virtual RowSet query(const QString &sql, const QStringList &params) = 0;
    virtual qint64 lastInsertId() const = 0;
    // Whether a transaction is open on the connection right now.
    virtual bool inTransaction() const = 0;
};

// Opens an existing SQLite file as it is. Null with `error` set on failure.
std::unique_ptr<DbConnection> openSqliteConnection(const QString &path, QString &error);

// Connects to a MariaDB/MySQL server. Null with `error` set on failure; the
// error never holds the password.
std::unique_ptr<DbConnection> openMariaDbConnection(const ServerConnection &server, QString &error);

} // namespace sabeli
