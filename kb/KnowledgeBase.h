#pragma once
// The knowledge base: one database connection for the whole run, the runner
// for statements that return no rows, row queries read by column name, the
// start-up and upgrade schema steps, and the catalogue of every statement the
// robot issues.
//
// Two engines sit behind the same interface: the local SQLite file data.db in
// the home folder (the default), or a shared MariaDB/MySQL server named by the
// deployment value `server`. Callers never see which one is in use, except
// through dialect() where they must.
//
// One class for its callers, in parts by what they do: the connection,
// statements and batches (KnowledgeBase.cpp), the start-up sequence
// (KbStartup.cpp), the schema steps (KbSchema.cpp), the records
// (KbRecords.cpp), the topics (KbTopics.cpp) and the change journal with the
// one path every write takes (ChangeJournal.cpp).
//
// Rules every caller can rely on:
// - Text values are always bound parameters: a value reaches the table exactly
//   as passed (apostrophes, "%", "_", "||", quotes, backslashes included).
//   Only integers are written into statement text.
// - Nothing here shows anything. executeSql and the catalogue's writers return
//   success as a boolean; failed queries yield a RowSet with ok() false.
// - A connection that could not be opened makes every statement fail and every
//   query yield no rows; nothing crashes.
// - Reading a NULL column as text or integer throws DbError (a type mismatch)
//   that ends the caller's operation. Columns that may be NULL (KEYWORD of
//   t_topic, RTF of t_qa) are read with Row::optionalText() or isNull() first.
// - The server's password never appears in an error text, event or message.
#include "base/Interfaces.h"
#include "base/Result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sabeli {

// Topic id of self-learned records; it has no row in t_topic.
inline constexpr int kSelfLearnedTopic = 99999;
// KU values: which knowledge base a record (or PARENT of a topic) is in.
inline constexpr int kAutomaticBase = 0;
inline constexpr int kManualBase = 1;

// Characters a QUESTION may hold on the shared server.
inline constexpr int kServerQuestionLength = 255;

// Names of the seeded topics 1 to 5, in id order.
QStringList seededTopicNames();

enum class Dialect { SQLite, MariaDB };

// A database error raised while reading: a column read as text or integer
// that is NULL (type mismatch), a column name the row set does not have, a
// text that is not an integer, or a query that failed when the caller asked
// for it to be raised (RowSet::throwIfFailed). what() is the description.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &description);
    QString description() const { return QString::fromUtf8(what()); }
};

namespace detail {
struct ColumnLookup {
    QStringList names;  // as the engine reports them
    // Index of a column, compared without regard to case; -1 when absent.
    int indexOf(QStringView name) const;
};
// Every cell of a row set in a few large blocks: the cells' UTF-8 bytes one
// after another, and where each cell's bytes lie, row after row. A whole read
// of the knowledge base then costs a few allocations, not one per cell, and
// no block is moved once written.
struct Table {
    ColumnLookup columns;
    std::vector<std::unique_ptr<char[]>> blocks;
    qsizetype blockUsed = 0;
    qsizetype blockSize = 0;
    struct Span {
        const char *data = nullptr;  // null: NULL
        qsizetype size = 0;
    };
    std::vector<Span> cells;
    // A copy of `size` bytes that stays where it is while the table lives.
    const char *keep(const char *utf8, qsizetype size);
};
} // namespace detail

// One row of a row set. Columns are found by name without regard to case
// ("question" reads QUESTION). A row keeps its row set's cells alive.
class Row {
public:
    // The value as text; throws DbError when NULL or the column is missing.
    QString text(QStringView column) const;
    // The value as an integer; throws DbError when NULL, not an integer or missing.
    int integer(QStringView column) const;
    // The value as text, or nothing when NULL; throws only for a missing column.
    std::optional<QString> optionalText(QStringView column) const;
    // True when the value is NULL; throws DbError for a missing column.
    bool isNull(QStringView column) const;
    bool hasColumn(QStringView column) const;

    Row(std::shared_ptr<const detail::Table> table, qsizetype firstCell);

private:
    // The cell's bytes; data() is null for NULL.
    std::string_view cell(QStringView column) const;
    std::shared_ptr<const detail::Table> m_table;
    qsizetype m_firstCell = 0;
};

// The result of a SELECT, read from first to last row. All rows are read when
// the query runs, so count() is known before the walk. When the engine failed
// part way, the rows read before the failure are kept and ok() is false.
class RowSet {
public:
    RowSet() = default;
    static RowSet failure(const QString &error);

    bool ok() const { return m_error.isEmpty(); }
    // The engine's description of the failure; empty when ok().
    const QString &error() const { return m_error; }
    // Throws DbError with error() when the query failed.
    void throwIfFailed() const;

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    const Row &at(int i) const { return m_rows[size_t(i)]; }
    QStringList columnNames() const;

    std::vector<Row>::const_iterator begin() const { return m_rows.begin(); }
    std::vector<Row>::const_iterator end() const { return m_rows.end(); }

    // Used by the engines while reading: the columns, then each row's cells
    // in column order (null `utf8` for NULL), each row closed by endRow().
    void setColumns(QStringList names);
    void addCell(const char *utf8, qsizetype size);
    void endRow();
    void setError(const QString &error) { m_error = error; }

private:
    std::shared_ptr<detail::Table> m_table;
    std::vector<Row> m_rows;
    qsizetype m_rowStart = 0;
    QString m_error;
};

// Which t_qa records a search covers.
struct QaScope {
    enum class Kind { Everything, Base, Topic };
    Kind kind = Kind::Everything;
    int value = 0;  // the KU value for Base, the topic id for Topic

    static QaScope everything() { return {}; }
    static QaScope base(int ku) { return {Kind::Base, ku}; }
    static QaScope topic(int id) { return {Kind::Topic, id}; }
};

// What steps 5 to 7 of openKnowledgeBase feed: the user word list and the word
// dictionary, implemented by the text module. Any exception thrown here
// (DbError for a NULL question, anything else for a dictionary that cannot be
// opened) ends the unit with the event "初始化字典错误".
class StartupWords {
public:
    virtual ~StartupWords() = default;
    // Step 5: the rows of "SELECT * FROM t_qa where parent <> 99999".
    virtual void loadQuestionKeywords(const RowSet &rows) = 0;
    // Step 6: the rows of "SELECT * FROM t_topic", only when t_topic exists.
    virtual void loadTopicKeywords(const RowSet &rows) = 0;
    // Step 7: open the word dictionary, with its own events.
    virtual void openWordDictionary() = 0;
};

// The parts of an ODBC-style server connection string ("Server=...;Port=...;
// Database=...;Uid=...;Pwd=...;"). Keys are compared without regard to case;
// Host is Server, User is Uid, Password is Pwd; a value may be enclosed in
// braces to hold ";" ("}}" inside braces is one "}"). Socket names a Unix
// socket. Other keys (Driver, Option, ...) are ignored.
struct ServerConnection {
    QString host;
    int port = 3306;
    QString database;
    QString user;
    QString password;
    QString socket;

    static ServerConnection parse(const QString &connectionString);
    // The string with the password's value replaced by "****", for showing.
    static QString hidePassword(const QString &connectionString);
};

// The largest answer the knowledge base keeps, plain and rich: far more than
// a chat message holds, far less than the chat client's channel carries. A
// larger one could never reach a buyer, so it is refused when it is stored.
inline constexpr qsizetype kMaxAnswerChars = 10000;
inline constexpr qsizetype kMaxRichAnswerChars = 200000;
// Empty when the answer (and its rich text) may be stored; otherwise the
// message that says why not, for the seller.
QString answerSizeProblem(const QString &answer, const QString &rtf = QString());
inline bool answerFits(const QString &answer, const QString &rtf = QString()) {
    return answerSizeProblem(answer, rtf).isEmpty();
}

// Step 2 of openKnowledgeBase: whether a server connection string is used.
// Non-empty, neither "服务器" nor "用户名" in it, at least 10 characters.
bool isUsableServerString(const QString &connectionString);

// Where the local knowledge base lives in a home folder ("/" at the end).
QString localDatabasePath(const QString &home);

// Creates a local knowledge base file with the current schema and the five
// seeded topics, unless one exists already. The file appears complete or not
// at all. The engine's reason and the path when it could not be made.
Status createLocalDatabase(const QString &path);

class DbConnection;

// The change journal: every write of a record or topic appends a row in the
// same transaction, numbered by a sequence that grows by one with each row in
// the order the writes were committed (writers take the sequence's row lock
// in turn), so that whoever builds from the records can follow what changed
// since, whichever program or seat changed it.
enum class ChangedItem { Record = 0, Topic = 1 };
enum class ChangeAction { Added = 1, Edited = 2, Deleted = 3 };

struct KbChange {
    qint64 sequence = 0;
    ChangedItem item = ChangedItem::Record;
    int id = 0;
    ChangeAction action = ChangeAction::Edited;
};

// What a read of the journal found past a sequence.
struct JournalRead {
    bool ok = false;      // false: the journal could not be read (error says why)
    // The rows after the one asked from are not all there (the journal was
    // cut short, or the knowledge base was restored from an older copy):
    // what was built from the records must be built again.
    bool gap = false;
    // More rows than were asked for wait: building again is cheaper.
    bool more = false;
    std::vector<KbChange> changes;  // in sequence order
    qint64 last = 0;                // the last sequence read (the one asked from when none)
    QString error;
};

// Journal rows kept behind the newest; a follower further behind builds again.
inline constexpr qint64 kJournalKept = 100000;

class KnowledgeBase {
public:
    KnowledgeBase();
    ~KnowledgeBase();
    KnowledgeBase(const KnowledgeBase &) = delete;
    KnowledgeBase &operator=(const KnowledgeBase &) = delete;

    // ---- Opening (the start-up sequence: KbStartup.cpp) ----------------
    // Steps 1 to 8, in order, for a home folder and the deployment's server
    // connection string. `words` may be null: steps 5 and 6 then still read
    // their rows (so their errors show the same way) and step 7 is skipped.
    void openKnowledgeBase(const QString &home, const QString &serverString, MessageSink &messages,
                           EventSink &events, StartupWords *words = nullptr);

    // Steps 1 to 4: choose the connection (event "链接Mysql数据库" for the
    // server), open it, create the server tables, and on failure show
    // the engine's description, then "打开数据库错误! 请检查是否存在".
    // A missing local file is created first. Returns whether it is open.
    bool openConnection(const QString &home, const QString &serverString, MessageSink &messages,
                        EventSink &events);
    // Steps 5 to 7 (the records' keywords, the topic table's probe with the
    // upgrade message, the topics' keywords, the dictionary).
    // An early end adds a second event that says why. False when the
    // knowledge base could not be read (a dictionary that cannot be opened
    // ends the unit too, but the store is fine).
    bool loadStartupWords(MessageSink &messages, EventSink &events, StartupWords *words);
    // Step 8: the RTF column with the formatting message when it is added,
    // then the topic table's primary key.
    void applyStartupSchemaSteps(MessageSink &messages);

    // Direct opening, for tools and tests. Any earlier connection is closed.
    // A missing file is created (createLocalDatabase); an existing one is
    // opened as it is.
    bool openLocal(const QString &path);
    bool openServer(const ServerConnection &server);
    void close();
    // A connection of its own to the same store, for work on another thread;
    // null when it cannot be opened.
    std::unique_ptr<KnowledgeBase> openSibling() const;

    bool isOpen() const;
    Dialect dialect() const { return m_dialect; }
    // The local file's path, or the server's name.
    const QString &store() const { return m_store; }
    // The description of the last failure to open (password never included),
    // in the program's words: which store and what is wrong with it.
    const QString &openError() const { return m_openError; }
    // An engine's description of a failure in the program's words: the file
    // (or the server) and what is wrong (damaged, locked, read-only, full
    // disk, missing, unreachable), then the engine's own text.
    QString describeFailure(const QString &engineError) const;

    // ---- Running statements ---------------------------------------------
    // Runs one statement that returns no rows; "?" marks each parameter, in
    // order. True when the engine reported no error. Shows nothing.
    bool executeSql(const QString &sql, const QStringList &params = {});
    // The same for a statement about how the records are used (the
    // statistics), not about the records: it leaves changeCount() alone, so
    // that nothing built from the records takes itself for out of date.
    bool executeUncounted(const QString &sql, const QStringList &params = {});
    // Runs a SELECT and reads all of its rows. Never throws.
    RowSet query(const QString &sql, const QStringList &params = {});
    // The engine's description of the last failed statement or query.
    const QString &lastError() const { return m_lastError; }
    // Grows with every statement that succeeded on this connection, so that
    // what is built from the records can tell that it is out of date.
    quint64 changeCount() const { return m_changes; }

    // Groups many writes (an import of thousands of records) into one commit:
    // on the local file each statement otherwise waits for its own disk sync.
    // A statement that fails inside the batch leaves the others in place,
    // unless the engine gave the whole batch up (a full disk, an I/O error):
    // batchLost() then says so and nothing of the batch is stored. Batches
    // nest; only the outermost begins and commits. endBatch returns whether
    // everything of the batch is now stored.
    bool beginBatch();
    bool endBatch();
    // Undoes the outermost batch (at any depth: the whole batch goes).
    void abandonBatch();
    bool inBatch() const { return m_batchDepth > 0; }
    bool batchLost() const;

    // ---- Schema steps (KbSchema.cpp) ---------------------------------------
    bool probeTopicTable();        // true when t_topic exists and can be written
    bool addRtfColumn();           // true when RTF was just added
    bool addTopicPrimaryKey();
    // The server's tables (server only; results ignored). A t_topic it
    // creates is seeded.
    void createServerTables();
    // The server's tables, their engine and collation, as read at opening.
    struct ServerTable {
        QString name;
        QString engine;
        QString collation;
    };
    const std::vector<ServerTable> &serverTables() const { return m_serverTables; }
    // Those that are not InnoDB with utf8mb4 (a server knowledge base made
    // by an older version: MyISAM, gbk). They are read and written as they are.
    std::vector<ServerTable> serverTablesToUpgrade() const;
    // Converts those tables to InnoDB and utf8mb4, each after a copy of it
    // (t_qa_backup_<time>) was made; one line per table says what was done.
    QStringList upgradeServerTables();
    // Creates t_topic, adds PARENT and KU, seeds the topics and moves legacy
    // records by TYPE. Returns true when it changed the file (t_topic made),
    // false when the file was already up to date or the statement failed.
    bool upgradeLegacySchema();
    // Inserts the five seeded topics; each fails harmlessly when its id
    // exists. Returns how many were inserted.
    int seedTopics();

    // ---- Reading (KbRecords.cpp, KbTopics.cpp) --------------------------------
    RowSet selectQuestionsForWordList();      // start-up: t_qa where parent <> 99999
    RowSet selectTopicsForWordList();         // start-up: every topic
    RowSet selectQuestionsForIndex();         // t_qa where parent > 0
    // The same records a part at a time: the first `limit` past `afterId`,
    // by id.
    RowSet selectQuestionsForIndex(int afterId, int limit);
    RowSet selectTopicsForIndex();            // every topic
    RowSet selectTopicsForTree();             // every topic, training tree and export of all
    RowSet selectTopicsOrdered();             // every topic, ordered by parent, id
    RowSet selectTopicsOfBase(int parent);    // topics whose PARENT is 0 or 1
    RowSet selectTopic(int id);               // one topic
    RowSet selectQuestion(int id);            // one record
    // Training list search: records whose answer or question is LIKE
    // "%" + filter + "%" ("%" and "_" in the filter keep their LIKE meaning,
    // everything else is literal), in `scope`, ordered by answer.
    RowSet selectTrainingList(const QString &filter, QaScope scope);
    // Export: records whose question or answer contains `keyword` literally
    // (empty matches everything), in `scope`.
    RowSet selectForExport(const QString &keyword, QaScope scope);

    // ---- Writing (KbRecords.cpp, KbTopics.cpp) --------------------------------
    // Deletes the topic row; only when that succeeded, its records too.
    // Returns whether the topic row was deleted.
    bool deleteTopic(int id);
    bool deleteQuestion(int id);
    bool moveQuestion(int id, int parent, int ku);
    bool insertTopic(const QString &name, const QString &keyword, int parent);
    bool updateTopic(int id, const QString &name, const QString &keyword, int parent);
    // Import: a topic row with a given id; fails when the id exists.
    bool insertTopicWithId(int id, const QString &name, const QString &keyword, int parent);
    // Question editor: all five columns.
    bool insertQuestion(const QString &question, const QString &answer, int parent, int ku,
                        const QString &rtf);
    bool updateQuestion(int id, const QString &question, const QString &answer, int parent, int ku,
                        const QString &rtf);
    // Batch answer change: RTF and ANSWER of one record.
    bool updateAnswer(int id, const QString &answer, const QString &rtf);
    // Learn dialog: question, answer and TYPE (the topic name). The server
    // schema has no TYPE column; there the record is stored without it.
    bool insertLearnedQuestion(const QString &question, const QString &answer, const QString &type);
    // Self-learning and the chat-record import: PARENT 99999, KU 1.
    bool insertSelfLearned(const QString &question, const QString &answer);
    // Import of an exported file: question, answer, parent and ku.
    bool insertImportedQuestion(const QString &question, const QString &answer, int parent, int ku);
    // The id the engine gave the last inserted record or topic (0 when unknown).
    qint64 lastInsertId() const;

    // ---- The change journal (ChangeJournal.cpp) -------------------------------
    // The name the journal gives this connection's writes (by default the
    // machine and the process).
    void setSeat(const QString &seat) { m_seat = seat; }
    const QString &seat() const { return m_seat; }
    // The sequence of the newest journal row; -1 when the journal cannot be read.
    qint64 journalEnd();
    // The rows after `after` (at most `limit`), with one query. The row of
    // `after` itself must still be there (unless `after` is 0), else the
    // read reports a gap.
    JournalRead readJournal(qint64 after, int limit);
    // Drops journal rows more than `kept` behind the newest: a reader that
    // far behind then finds a gap and builds again. The robot does it at
    // start-up. True when nothing needed dropping or it was dropped.
    bool pruneJournal(qint64 kept = kJournalKept);

    // The longest QUESTION (keywords included) the store keeps, in
    // characters; 0 when it has no limit. The shared server's column is a
    // varchar(255), which refuses anything longer.
    int questionLimit() const;
    // Empty when `question` fits the store; else why not, in the program's
    // words. Every writer of a question checks it first and fails with it
    // as lastError(), so the server never sees a question it would refuse.
    QString questionLengthProblem(const QString &question) const;

private:
    bool run(const QString &catalogueSql, const QStringList &params = {});
    // The one path every write of a record or topic takes: `write` runs its
    // statements and notes each change with journal(); all of it commits in
    // one transaction (a savepoint inside a batch) or none of it does.
    bool change(const std::function<bool()> &write);
    // Appends one journal row; only inside change().
    bool journal(ChangedItem item, qint64 id, ChangeAction action);
    // A record or topic statement, then its journal row; `id` 0 stands for
    // the row the statement inserted.
    bool changeOne(ChangedItem item, qint64 id, ChangeAction action, const QString &sql,
                   const QStringList &params = {});
    bool createJournal();
    bool journalNotMadeYet(const QString &error) const;
    void readServerTables();
    // Writes to the diagnostic log how the last opening went.
    void logOpening() const;
    RowSet select(const QString &catalogueSql, const QStringList &params = {});
    QString scopeCondition(QaScope scope) const;
    // False with lastError() set when the store cannot hold the question.
    bool questionFits(const QString &question);

    std::unique_ptr<DbConnection> m_db;
    QString m_store;  // the file's path, or the server's name
    std::optional<ServerConnection> m_server;
    std::vector<ServerTable> m_serverTables;
    bool m_gbkServer = false;  // text is reduced to what gbk holds before it reaches the server
    bool m_hasJournal = false;
    bool m_journalChecked = false;  // whether createJournal ran on this connection
    int m_batchDepth = 0;
    Dialect m_dialect = Dialect::SQLite;
    QString m_openError;
    QString m_lastError;
    quint64 m_changes = 0;
    qint64 m_lastInsertId = 0;
    QString m_seat;
};

} // namespace sabeli
