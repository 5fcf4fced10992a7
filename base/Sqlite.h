#pragma once
// SQLite handles that free themselves: a connection closes when it goes and
// a prepared statement finalizes, on every way out of the code that made
// them. Only what the local knowledge base and the word dictionary use;
// sqlite3.h stays inside base.
//
// The word cutter seeks the dictionary millions of times per job, so binding,
// stepping and reading a cell never allocate.
#include <QByteArray>
#include <QString>

#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace sabeli {

class SqliteStatement {
public:
    enum class Step { Row, Done, Failed };

    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // False when preparing failed (the connection's errorMessage() says why),
    // when the text held no statement, and after finalize().
    explicit operator bool() const { return m_stmt != nullptr; }
    // Frees the statement now; a connection cannot close while one is left.
    void finalize();

    // Parameters are numbered from 1.
    int parameterCount() const;
    // Binds a copy of the text (UTF-16), so the caller's string may go.
    bool bindText(int index, const QString &text);
    // Binds UTF-8 bytes without copying them: they must stay as they are
    // until the statement has been reset or bound anew.
    bool bindUtf8(int index, const char *text, int bytes);
    bool bindInt64(int index, qint64 value);
    void clearBindings();

    Step step();
    // Rewinds for the next run; the bindings stay.
    void reset();

    // Columns are numbered from 0; the cells are those of the current row.
    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    int columnInt(int column) const;
    QString columnText(int column) const;
    // The cell's UTF-8 bytes, valid until the next step or reset. data() is
    // null for a NULL cell.
    std::string_view columnUtf8(int column) const;

private:
    friend class SqliteDatabase;
    explicit SqliteStatement(sqlite3_stmt *stmt) : m_stmt(stmt) {}

    sqlite3_stmt *m_stmt = nullptr;
};

class SqliteDatabase {
public:
    // Open modes, combined with "|"; the values are SQLite's own.
    enum OpenFlag : int { ReadOnly = 0x1, ReadWrite = 0x2, Create = 0x4, Uri = 0x40, NoMutex = 0x8000 };

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase &&other) noexcept;
    SqliteDatabase &operator=(SqliteDatabase &&other) noexcept;
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // Opens `path`, given in the bytes the file system uses. A failed open
    // usually still leaves a connection behind, only to say what went wrong.
    bool open(const QByteArray &path, int flags);
    // True while a connection is held, even one whose open failed.
    explicit operator bool() const { return m_db != nullptr; }

    // The latest error of the connection; without one, that of the failed
    // open (SQLite could not even make the connection).
    QString errorMessage() const;

    // How long a statement waits for another program's lock on the file.
    void setBusyTimeout(int ms);

    // Runs statements separated by ";". On failure `error` (when given) gets
    // SQLite's text, or stays empty when SQLite could not give one.
    bool exec(const char *sql, QString *error = nullptr);

    // The text is UTF-8. SQLite copies a text that is not handed over with
    // its terminator, hence the plain string for the fixed statements.
    SqliteStatement prepare(const char *sql);
    SqliteStatement prepare(const QByteArray &sql);
    // For a statement kept for the life of the connection and run many times.
    SqliteStatement preparePersistent(const char *sql);

    qint64 lastInsertRowId() const;

    // Copies this whole database into `target` with SQLite's online backup,
    // some pages at a time, so that the robot's own writes wait at most one
    // step; the copy is of one moment of the database. False with `error`
    // (when given) set when the copy failed; `target` is then not to be used.
    bool backupTo(SqliteDatabase &target, QString *error = nullptr);

    // SQLite's primary result code of the latest failure (or of the failed
    // open): 5 locked by another connection, 8 read-only, 11 damaged, 26 not
    // a database, 14 cannot open, 0 none.
    int errorCode() const;

    // True while a transaction is open. SQLite ends one by itself, rolling
    // it back, after some failures (a full disk, an I/O error).
    bool inTransaction() const;

    // Closes now and says whether that worked; it fails while a statement is
    // left, and the connection then stays until this object goes.
    bool close();

private:
    sqlite3 *m_db = nullptr;
    int m_openResult = 0;
};

} // namespace sabeli
