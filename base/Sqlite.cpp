/*
 * Owning wrappers over SQLite's C handles. A SqliteDatabase opens a connection and prepares
 * SqliteStatements from it; each statement is bound, stepped and read, and both kinds free their
 * handle when destroyed or move-assigned. A statement borrows its connection, so close() succeeds
 * only once every statement is finalized. The open result is kept so that errorMessage and
 * errorCode still answer when no connection was made.
 */
#include "base/Sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace sabeli {

// The header's flag values must equal SQLite's, because open() passes them to sqlite3_open_v2
// unchanged.
static_assert(SqliteDatabase::ReadOnly == SQLITE_OPEN_READONLY);
static_assert(SqliteDatabase::ReadWrite == SQLITE_OPEN_READWRITE);
static_assert(SqliteDatabase::Create == SQLITE_OPEN_CREATE);
static_assert(SqliteDatabase::NoMutex == SQLITE_OPEN_NOMUTEX);

// ---- Statement ------------------------------------------------------------------

SqliteStatement::~SqliteStatement() {
    // sqlite3_finalize treats a null handle as a no-op, so an empty or moved-from statement needs
    // no check.
    sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)) {}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

void SqliteStatement::finalize() {
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

int SqliteStatement::parameterCount() const {
    return sqlite3_bind_parameter_count(m_stmt);
}

bool SqliteStatement::bindText(int index, const QString &text) {
    // The length is in bytes, two per UTF-16 unit; SQLITE_TRANSIENT makes SQLite take its own copy
    // before returning.
    return sqlite3_bind_text16(m_stmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqliteStatement::bindUtf8(int index, const char *text, int bytes) {
    // SQLITE_STATIC tells SQLite to read the caller's buffer in place, so binding allocates
    // nothing.
    return sqlite3_bind_text(m_stmt, index, text, bytes, SQLITE_STATIC) == SQLITE_OK;
}

bool SqliteStatement::bindInt64(int index, qint64 value) {
    return sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

void SqliteStatement::clearBindings() {
    sqlite3_clear_bindings(m_stmt);
}

SqliteStatement::Step SqliteStatement::step() {
    switch (sqlite3_step(m_stmt)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        return Step::Failed;
    }
}

void SqliteStatement::reset() {
    sqlite3_reset(m_stmt);
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

QString SqliteStatement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int SqliteStatement::columnInt(int column) const {
    return sqlite3_column_int(m_stmt, column);
}

QString SqliteStatement::columnText(int column) const {
    // The text first, then its size: asking for the size first could make
    // SQLite convert the value twice.
    const void *text = sqlite3_column_text16(m_stmt, column);
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    // The byte count is halved to get UTF-16 units; a null pointer, as for a NULL cell, gives a
    // null QString.
    return text ? QString(reinterpret_cast<const QChar *>(text), bytes / 2) : QString();
}

std::string_view SqliteStatement::columnUtf8(int column) const {
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!text)
        return {};
    return {text, size_t(sqlite3_column_bytes(m_stmt, column))};
}

// ---- Database -------------------------------------------------------------------

SqliteDatabase::~SqliteDatabase() {
    // close_v2 ignores a null handle and keeps a connection alive as a zombie until its last
    // statement is finalized.
    sqlite3_close_v2(m_db);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_openResult(other.m_openResult) {}

SqliteDatabase &SqliteDatabase::operator=(SqliteDatabase &&other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(m_db);
        m_db = std::exchange(other.m_db, nullptr);
        m_openResult = other.m_openResult;
    }
    return *this;
}

bool SqliteDatabase::open(const QByteArray &path, int flags) {
    // Any earlier connection is released first, so calling open twice leaks no handle.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_openResult = sqlite3_open_v2(path.constData(), &m_db, flags, nullptr);
    return m_openResult == SQLITE_OK;
}

QString SqliteDatabase::errorMessage() const {
    // Without a connection there is no per-connection message, so the stored open result is turned
    // into SQLite's generic text.
    return QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(m_openResult));
}

void SqliteDatabase::setBusyTimeout(int ms) {
    sqlite3_busy_timeout(m_db, ms);
}

bool SqliteDatabase::exec(const char *sql, QString *error) {
    char *message = nullptr;
    // SQLite allocates a message only when given somewhere to put it, so none is requested when
    // the caller passes no error.
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, error ? &message : nullptr);
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(message);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

SqliteStatement SqliteDatabase::prepare(const char *sql) {
    sqlite3_stmt *stmt = nullptr;
    // A length of -1 reads up to the terminator; on failure stmt stays null and the returned
    // statement tests false.
    sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
    return SqliteStatement(stmt);
}

SqliteStatement SqliteDatabase::prepare(const QByteArray &sql) {
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr);
    return SqliteStatement(stmt);
}

SqliteStatement SqliteDatabase::preparePersistent(const char *sql) {
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    return SqliteStatement(stmt);
}

qint64 SqliteDatabase::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}

bool SqliteDatabase::inTransaction() const {
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

bool SqliteDatabase::backupTo(SqliteDatabase &target, QString *error) {
    // On failure SQLite records the reason on the destination connection, so target's message is
    // read.
    sqlite3_backup *backup = sqlite3_backup_init(target.m_db, "main", m_db, "main");
    if (!backup) {
        if (error)
            *error = target.errorMessage();
        return false;
    }
    int rc;
    // A writer holds its lock for one transaction; one that holds it for
    // half a minute is not waited for any longer.
    int waits = 0;
    do {
        rc = sqlite3_backup_step(backup, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // 1500 waits of 20 ms add up to 30 seconds; after the break rc is still busy or
            // locked, so the copy is reported as failed.
            if (++waits > 1500)
                break;
            sqlite3_sleep(20);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

int SqliteDatabase::errorCode() const {
    // Masking with 0xff reduces an extended code to its primary one; for example, 266 & 0xff gives
    // 10.
    return (m_db ? sqlite3_errcode(m_db) : m_openResult) & 0xff;
}

bool SqliteDatabase::close() {
    // Plain sqlite3_close refuses with SQLITE_BUSY while statements remain; the handle is then
    // kept so the destructor can still release it.
    if (sqlite3_close(m_db) != SQLITE_OK)
        return false;
    m_db = nullptr;
    return true;
}

} // namespace sabeli
