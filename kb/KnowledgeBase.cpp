// The connection of the knowledge base: opening either store, running
// statements, batches, and describing failures in the program's words. The
// start-up sequence, the schema, the records, the topics and the change
// journal are in the files beside this one.
#include "kb/KnowledgeBase.h"

#include "kb/DbConnection.h"
#include "kb/KbLogging.h"
#include "kb/KbStatements.h"
#include "kb/SqlDialect.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sabeli {

using namespace statements;

QStringList seededTopicNames() {
    return {QStringLiteral("日常问答"), QStringLiteral("售前相关"), QStringLiteral("售后相关"),
            QStringLiteral("在售宝贝"), QStringLiteral("物流相关")};
}

QString localDatabasePath(const QString &home) {
    QString path = home;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + QStringLiteral("data.db");
}

KnowledgeBase::KnowledgeBase() = default;
KnowledgeBase::~KnowledgeBase() = default;

// ---- Opening ----------------------------------------------------------------------

std::unique_ptr<KnowledgeBase> KnowledgeBase::openSibling() const {
    if (!m_db)
        return nullptr;
    auto sibling = std::make_unique<KnowledgeBase>();
    sibling->m_seat = m_seat;
    const bool opened = m_dialect == Dialect::MariaDB && m_server ? sibling->openServer(*m_server)
                                                                 : sibling->openLocal(m_store);
    if (!opened)
        return nullptr;
    return sibling;
}

bool KnowledgeBase::openLocal(const QString &path) {
    close();
    m_server.reset();
    m_dialect = Dialect::SQLite;
    m_store = path;
    if (const Status made = createLocalDatabase(path); !made) {
        m_openError = describeFailure(made.reason());
        logOpening();
        return false;
    }
    // SQLite takes an empty file for an empty database: the knowledge base
    // would seem to have lost every table.
    if (QFileInfo(path).size() == 0) {
        m_openError = QStringLiteral("知识库 %1 已损坏：文件是空的（0 字节）").arg(QDir::toNativeSeparators(path));
        logOpening();
        return false;
    }
    QString error;
    m_db = openSqliteConnection(path, error);
    if (m_db && !m_db->execute(QStringLiteral("SELECT count(*) FROM t_qa"), {}, error))
        m_db.reset();
    m_openError = m_db ? QString() : describeFailure(error);
    logOpening();
    // The journal's tables come with the first write: a file is opened as it is.
    m_journalChecked = false;
    readServerTables();
    return bool(m_db);
}

bool KnowledgeBase::openServer(const ServerConnection &server) {
    close();
    m_dialect = Dialect::MariaDB;
    m_store = server.socket.isEmpty() ? QStringLiteral("%1:%2").arg(server.host).arg(server.port) : server.socket;
    if (!server.database.isEmpty())
        m_store += QLatin1Char('/') + server.database;
    m_server = server;
    QString error;
    m_db = openMariaDbConnection(server, error);
    m_openError = m_db ? QString() : describeFailure(error);
    logOpening();
    if (m_db) {
        readServerTables();
        createJournal();
        m_journalChecked = true;
    }
    return bool(m_db);
}

void KnowledgeBase::logOpening() const {
    // m_store never holds the server's password; openError() neither.
    if (m_db)
        qCInfo(lcKb) << "knowledge base opened:" << m_store;
    else
        qCWarning(lcKb).noquote() << "knowledge base cannot be opened:" << m_openError;
}

QString KnowledgeBase::describeFailure(const QString &engineError) const {
    // Nothing can be read from a store that did not open; its opening said why.
    if (!m_db && !m_openError.isEmpty())
        return m_openError;
    struct Kind {
        const char *clue;  // in the engine's text, compared without regard to case
        const char *what;
    };
    static const Kind kinds[] = {
        {"malformed", "已损坏"},
        {"not a database", "已损坏"},
        {"no such table", "已损坏或不是知识库（缺少数据表）"},
        {"locked", "被其他程序锁定"},
        {"busy", "被其他程序锁定"},
        {"readonly", "是只读的（没有写入权限）"},
        {"read-only", "是只读的（没有写入权限）"},
        {"permission denied", "是只读的（没有写入权限）"},
        {"disk is full", "所在的磁盘已满"},
        {"no space", "所在的磁盘已满"},
        {"unable to open", "不存在或无法打开"},
        {"cannot create", "无法创建"},
        {"i/o error", "读写出错（磁盘故障或已满）"},
        {"can't connect", "无法连接"},
        {"lost connection", "连接已断开"},
        {"gone away", "连接已断开"},
        {"timed out", "没有响应（超时）"},
        {"timeout", "没有响应（超时）"},
        {"access denied", "拒绝了登录（用户名或密码不对）"},
        {"unknown database", "中没有这个数据库"},
        {"data too long", "放不下这么长的内容"},
    };
    QString what = QStringLiteral("出错");
    for (const Kind &k : kinds) {
        if (engineError.contains(QLatin1String(k.clue), Qt::CaseInsensitive)) {
            what = QString::fromUtf8(k.what);
            break;
        }
    }
    const QString store = m_dialect == Dialect::MariaDB ? QStringLiteral("共享知识库 %1").arg(m_store)
                                                         : QStringLiteral("知识库 %1").arg(QDir::toNativeSeparators(m_store));
    return QStringLiteral("%1 %2：%3").arg(store, what, engineError);
}

void KnowledgeBase::close() {
    m_batchDepth = 0;
    m_db.reset();
    m_hasJournal = false;
    ++m_changes;  // whatever opens next holds other records
    m_openError.clear();
    m_lastError.clear();
}

bool KnowledgeBase::isOpen() const {
    return bool(m_db);
}

// ---- Running statements ----------------------------------------------------------

namespace {
QStringList boundValues(bool reduce, const QStringList &params) {
    if (!reduce)
        return params;
    QStringList reduced;
    reduced.reserve(params.size());
    for (const QString &p : params)
        reduced.append(toServerText(p));
    return reduced;
}
} // namespace

bool KnowledgeBase::executeSql(const QString &sql, const QStringList &params) {
    if (!run(sql, params))
        return false;
    m_lastInsertId = m_db->lastInsertId();
    return true;
}

bool KnowledgeBase::executeUncounted(const QString &sql, const QStringList &params) {
    if (!m_db) {
        m_lastError = kNotOpen;
        return false;
    }
    QString error;
    const bool ok = m_db->execute(translateSql(m_dialect, sql), boundValues(m_gbkServer, params), error);
    m_lastError = ok ? QString() : error;
    // Some statements fail by design (a probe, a seeded row that exists):
    // the caller decides whether it is a fault. The values stay out of it.
    if (!ok)
        qCDebug(lcKb).noquote() << "statement failed:" << error << "|" << sql;
    return ok;
}

RowSet KnowledgeBase::query(const QString &sql, const QStringList &params) {
    return select(sql, params);
}

bool KnowledgeBase::run(const QString &sql, const QStringList &params) {
    const bool ok = executeUncounted(sql, params);
    if (ok)
        ++m_changes;
    return ok;
}

RowSet KnowledgeBase::select(const QString &sql, const QStringList &params) {
    if (!m_db) {
        m_lastError = kNotOpen;
        return RowSet::failure(kNotOpen);
    }
    RowSet rows = m_db->query(translateSql(m_dialect, sql), boundValues(m_gbkServer, params));
    m_lastError = rows.error();
    if (!rows.ok())
        qCDebug(lcKb).noquote() << "query failed:" << rows.error() << "|" << sql;
    return rows;
}

bool KnowledgeBase::beginBatch() {
    if (m_batchDepth > 0) {
        ++m_batchDepth;
        return true;
    }
    if (!run(m_dialect == Dialect::MariaDB ? QStringLiteral("START TRANSACTION") : QStringLiteral("BEGIN")))
        return false;
    m_batchDepth = 1;
    return true;
}

bool KnowledgeBase::batchLost() const {
    return m_batchDepth > 0 && m_db && !m_db->inTransaction();
}

bool KnowledgeBase::endBatch() {
    if (m_batchDepth == 0)
        return false;
    if (--m_batchDepth > 0)
        return !batchLost();
    if (!m_db || !m_db->inTransaction()) {
        // The engine rolled the batch back already; lastError() says why.
        if (m_lastError.isEmpty())
            m_lastError = kNotOpen;
        return false;
    }
    if (run(QStringLiteral("COMMIT")))
        return true;
    // A commit that failed leaves the transaction open on some engines.
    const QString why = m_lastError;
    if (m_db->inTransaction())
        run(QStringLiteral("ROLLBACK"));
    m_lastError = why;
    return false;
}

void KnowledgeBase::abandonBatch() {
    if (m_batchDepth == 0)
        return;
    m_batchDepth = 0;
    const QString why = m_lastError;
    if (m_db && m_db->inTransaction())
        run(QStringLiteral("ROLLBACK"));
    m_lastError = why;
}

bool KnowledgeBase::questionFits(const QString &question) {
    const QString problem = questionLengthProblem(question);
    if (problem.isEmpty())
        return true;
    m_lastError = problem;
    return false;
}

int KnowledgeBase::questionLimit() const {
    return m_dialect == Dialect::MariaDB ? kServerQuestionLength : 0;
}

QString KnowledgeBase::questionLengthProblem(const QString &question) const {
    const int limit = questionLimit();
    if (limit == 0)
        return QString();
    // Counted as the server will hold it: in characters, and without those
    // an older gbk table cannot hold.
    const qsizetype length = m_gbkServer ? toServerText(question).size() : question.toUcs4().size();
    if (length <= limit)
        return QString();
    return QStringLiteral("问题连同关键字有 %1 个字，共享数据库最多只能保存 %2 个字").arg(length).arg(limit);
}

qint64 KnowledgeBase::lastInsertId() const {
    return m_lastInsertId;
}

} // namespace sabeli
