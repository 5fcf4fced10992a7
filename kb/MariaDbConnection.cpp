// The server engine: MariaDB or MySQL through MariaDB Connector/C. Every
// statement is a prepared statement, so text values travel as parameters.
#include "kb/DbConnection.h"

#include <mysql.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace sabeli {

// Declared ahead of MariaDbConnection so that reconnectIfLost() can open a fresh handle with the
// same settings; it is defined after the class.
MYSQL *connectToServer(const ServerConnection &server, QString &error);

namespace {

// Seconds before a connection attempt, and a read or a write on the
// connection, gives up.
constexpr unsigned kServerConnectTimeoutSeconds = 5;
constexpr unsigned kServerIoTimeoutSeconds = 5;

// A result set's column descriptions, freed with their owner.
struct ResultFree {
    // Frees the metadata result that readRows() asks for, once the column names have been copied
    // out.
    void operator()(MYSQL_RES *result) const { mysql_free_result(result); }
};
using ResultHandle = std::unique_ptr<MYSQL_RES, ResultFree>;

// The rows a statement stored on the client, freed whichever way the
// reading of them ends.
class StoredRows {
public:
    explicit StoredRows(MYSQL_STMT *stmt) : m_stmt(stmt) {}
    // Releases the rows that mysql_stmt_store_result() buffered on the client, on every return
    // path of readRows(), including the error ones.
    ~StoredRows() { mysql_stmt_free_result(m_stmt); }
    StoredRows(const StoredRows &) = delete;
    StoredRows &operator=(const StoredRows &) = delete;

private:
    MYSQL_STMT *m_stmt;
};

class StatementHandle {
public:
    // mysql_stmt_init() can return null; run() checks for that and reports the connection's error
    // instead.
    explicit StatementHandle(MYSQL *db) : m_stmt(mysql_stmt_init(db)) {}
    ~StatementHandle() {
        if (m_stmt)
            mysql_stmt_close(m_stmt);
    }
    StatementHandle(const StatementHandle &) = delete;
    StatementHandle &operator=(const StatementHandle &) = delete;
    MYSQL_STMT *get() const { return m_stmt; }

private:
    MYSQL_STMT *m_stmt;
};

class MariaDbConnection : public DbConnection {
public:
    // The password is copied apart so that describe() can mask it in every error text.
    MariaDbConnection(MYSQL *db, ServerConnection server) : m_db(db), m_server(std::move(server)), m_password(m_server.password) {}
    // Closes whichever handle m_db holds at the end, which may be one opened by reconnectIfLost().
    ~MariaDbConnection() override { mysql_close(m_db); }

    Dialect dialect() const override { return Dialect::MariaDB; }

    bool execute(const QString &sql, const QStringList &params, QString &error) override {
        // A connection marked lost is replaced before any statement. If the new connection fails,
        // this statement fails with that error and the mark stays for the next try.
        if (!reconnectIfLost(error))
            return false;
        StatementHandle stmt(m_db);
        if (!run(stmt.get(), sql, params, error)) {
            noteLoss(stmt.get());
            return false;
        }
        // Read from the statement before StatementHandle closes it at the end of this scope.
        m_lastInsertId = qint64(mysql_stmt_insert_id(stmt.get()));
        return true;
    }

    RowSet query(const QString &sql, const QStringList &params) override {
        QString error;
        if (!reconnectIfLost(error))
            return RowSet::failure(error);
        StatementHandle stmt(m_db);
        if (!run(stmt.get(), sql, params, error)) {
            noteLoss(stmt.get());
            return RowSet::failure(error);
        }
        RowSet rows = readRows(stmt.get());
        // A failure while reading rows can also come from a lost connection, so it is checked the
        // same way.
        if (!rows.ok())
            noteLoss(stmt.get());
        return rows;
    }

    qint64 lastInsertId() const override { return m_lastInsertId; }
    bool inTransaction() const override {
        unsigned int status = 0;
        // When the status cannot be read, the connection is taken as not being in a transaction.
        if (mariadb_get_infov(m_db, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0)
            return false;
        return (status & SERVER_STATUS_IN_TRANS) != 0;
    }

private:
    // A client-side error (2000 to 2999: the server went away, the
    // connection broke, a read timed out) leaves the connection unusable;
    // the next statement connects anew. The statement that met the loss is
    // not repeated: the server may have carried it out.
    void noteLoss(MYSQL_STMT *stmt) {
        // The statement's own error number wins when it has one. Otherwise the connection's number
        // is used, which also covers a statement that could not be created at all.
        const unsigned code = stmt && mysql_stmt_errno(stmt) ? mysql_stmt_errno(stmt) : mysql_errno(m_db);
        if (code >= 2000 && code < 3000)
            m_lost = true;
    }

    bool reconnectIfLost(QString &error) {
        if (!m_lost)
            return true;
        MYSQL *fresh = connectToServer(m_server, error);
        if (!fresh)
            return false;
        // The old handle is closed only after the new one is up, so a failed reconnect leaves m_db
        // on the old handle with m_lost still set.
        mysql_close(m_db);
        m_db = fresh;
        m_lost = false;
        return true;
    }

    QString describe(MYSQL_STMT *stmt) const {
        QString text = stmt ? QString::fromUtf8(mysql_stmt_error(stmt)) : QString::fromUtf8(mysql_error(m_db));
        // Some failures leave the statement's message empty and put the text on the connection, so
        // that is read as a fallback.
        if (text.isEmpty())
            text = QString::fromUtf8(mysql_error(m_db));
        return hideSecret(text, m_password);
    }

    bool run(MYSQL_STMT *stmt, const QString &sql, const QStringList &params, QString &error) {
        if (!stmt) {
            error = describe(nullptr);
            return false;
        }
        const QByteArray text = sql.toUtf8();
        if (mysql_stmt_prepare(stmt, text.constData(), (unsigned long)text.size()) != 0) {
            error = describe(stmt);
            return false;
        }
        // A count mismatch is caught here, before binding, because the binds below are built from
        // params alone.
        if (mysql_stmt_param_count(stmt) != (unsigned long)params.size()) {
            error = QStringLiteral("wrong number of parameters");
            return false;
        }
        // The UTF-8 copies must outlive mysql_stmt_execute(). Each bind points into them and into
        // lengths, and both live until this function returns.
        std::vector<QByteArray> values;
        values.reserve(size_t(params.size()));
        for (const QString &p : params)
            values.push_back(p.toUtf8());
        std::vector<MYSQL_BIND> binds(values.size());
        std::vector<unsigned long> lengths(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            MYSQL_BIND &b = binds[i];
            std::memset(&b, 0, sizeof b);
            lengths[i] = (unsigned long)values[i].size();
            // Every parameter is sent as a string, and the server converts it to the column's
            // type.
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = values[i].data();
            b.buffer_length = lengths[i];
            b.length = &lengths[i];
        }
        // A statement with no placeholders skips binding.
        if (!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()) != 0) {
            error = describe(stmt);
            return false;
        }
        if (mysql_stmt_execute(stmt) != 0) {
            error = describe(stmt);
            return false;
        }
        return true;
    }

    RowSet readRows(MYSQL_STMT *stmt) {
        RowSet rows;
        unsigned columns = 0;
        {
            const ResultHandle meta(mysql_stmt_result_metadata(stmt));
            // A statement that produces no result set has no metadata, so a query that expected
            // rows is treated as failed.
            if (!meta)
                return RowSet::failure(QStringLiteral("the statement returned no rows"));
            columns = mysql_num_fields(meta.get());
            const MYSQL_FIELD *fields = mysql_fetch_fields(meta.get());
            QStringList names;
            for (unsigned c = 0; c < columns; ++c)
                names.append(QString::fromUtf8(fields[c].name));
            // The column names are copied before the metadata is freed at the end of this block.
            rows.setColumns(names);
        }

        // Declared before the rows are stored, so they are freed on every way out.
        const StoredRows stored(stmt);
        if (mysql_stmt_store_result(stmt) != 0) {
            rows.setError(describe(stmt));
            return rows;
        }
        // Small buffers first; longer values are fetched again at full length.
        constexpr unsigned long kInitial = 256;
        // Each column gets its own 256-byte buffer, reused for every row.
        std::vector<QByteArray> buffers(columns, QByteArray(int(kInitial), '\0'));
        std::vector<MYSQL_BIND> binds(columns);
        std::vector<unsigned long> lengths(columns);
        std::vector<my_bool> nulls(columns);
        std::vector<my_bool> errors(columns);
        for (unsigned c = 0; c < columns; ++c) {
            MYSQL_BIND &b = binds[c];
            std::memset(&b, 0, sizeof b);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = buffers[c].data();
            b.buffer_length = kInitial;
            b.length = &lengths[c];
            b.is_null = &nulls[c];
            b.error = &errors[c];
        }
        if (columns > 0 && mysql_stmt_bind_result(stmt, binds.data()) != 0) {
            rows.setError(describe(stmt));
            return rows;
        }
        for (;;) {
            const int rc = mysql_stmt_fetch(stmt);
            if (rc == MYSQL_NO_DATA)
                break;
            // Only 1 is an error. A truncated value returns MYSQL_DATA_TRUNCATED and falls
            // through, because lengths then holds the full size and the long-value path below
            // fetches it again.
            if (rc == 1) {
                rows.setError(describe(stmt));
                break;
            }
            for (unsigned c = 0; c < columns; ++c) {
                if (nulls[c]) {
                    rows.addCell(nullptr, 0);
                    continue;
                }
                // Example: a 100-byte value is taken from the first buffer. A 1000-byte value
                // arrived cut to 256 bytes with lengths[c] at 1000, so the code below fetches it
                // again.
                if (lengths[c] <= kInitial) {
                    rows.addCell(buffers[c].constData(), qsizetype(lengths[c]));
                    continue;
                }
                // A buffer of the full reported length is bound for this one column and filled
                // from offset 0 of the current row.
                QByteArray whole(qsizetype(lengths[c]), '\0');
                MYSQL_BIND one;
                std::memset(&one, 0, sizeof one);
                unsigned long length = 0;
                one.buffer_type = MYSQL_TYPE_STRING;
                one.buffer = whole.data();
                one.buffer_length = (unsigned long)whole.size();
                one.length = &length;
                if (mysql_stmt_fetch_column(stmt, &one, c, 0) != 0) {
                    rows.setError(describe(stmt));
                    return rows;
                }
                // The smaller of the two lengths keeps the cell inside the buffer.
                rows.addCell(whole.constData(), qsizetype(std::min(length, lengths[c])));
            }
            rows.endRow();
        }
        return rows;
    }

public:
    // Public so that connectToServer() can mask the password in the error of a failed first
    // connection; an empty password is skipped.
    static QString hideSecret(QString text, const QString &password) {
        if (!password.isEmpty())
            text.replace(password, QStringLiteral("****"));
        return text;
    }

private:
    MYSQL *m_db;
    ServerConnection m_server;
    QString m_password;
    qint64 m_lastInsertId = 0;
    bool m_lost = false;
};

QByteArray utf8(const QString &s) {
    return s.toUtf8();
}

} // namespace

MYSQL *connectToServer(const ServerConnection &server, QString &error) {
    MYSQL *db = mysql_init(nullptr);
    if (!db) {
        error = QStringLiteral("cannot create the server connection");
        return nullptr;
    }
    // The server converts between this and its tables' character set.
    mysql_optionsv(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A server that is away or stopped answering ends a statement after
    // these, instead of holding the robot for good.
    unsigned int connectTimeout = kServerConnectTimeoutSeconds;
    unsigned int ioTimeout = kServerIoTimeoutSeconds;
    // The same timeout value serves for both reads and writes.
    mysql_optionsv(db, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(db, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
    mysql_optionsv(db, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
    // Byte copies kept alive across mysql_real_connect(), which reads their constData() pointers.
    const QByteArray host = utf8(server.host), user = utf8(server.user), password = utf8(server.password),
                     database = utf8(server.database), socket = utf8(server.socket);
    // An empty host, database or socket goes in as null so the library uses its default; a port of
    // 0 likewise lets the library choose.
    if (!mysql_real_connect(db, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                            password.constData(), database.isEmpty() ? nullptr : database.constData(),
                            unsigned(server.port), socket.isEmpty() ? nullptr : socket.constData(), 0)) {
        // The error text is taken before mysql_close(), which frees the handle the text lives in.
        error = MariaDbConnection::hideSecret(QString::fromUtf8(mysql_error(db)), server.password);
        mysql_close(db);
        return nullptr;
    }
    return db;
}

std::unique_ptr<DbConnection> openMariaDbConnection(const ServerConnection &server, QString &error) {
    MYSQL *db = connectToServer(server, error);
    if (!db)
        return nullptr;
    // The new connection takes ownership of db and closes it in its destructor.
    return std::make_unique<MariaDbConnection>(db, server);
}

} // namespace sabeli
