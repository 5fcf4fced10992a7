#include "kb/KnowledgeBase.h"

#include "kb/DbConnection.h"
#include "kb/SqlDialect.h"

#include "base/Sqlite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sabeli {

namespace {

// ---- The statement catalogue -------------------------------------------------
const QString kS1 = QStringLiteral("SELECT * FROM t_qa where parent <> 99999");
const QString kS2 = QStringLiteral("update t_topic set keyword='' where id=0");
const QString kS3 = QStringLiteral("SELECT * FROM t_topic");
const QString kS4 = QStringLiteral("ALTER TABLE T_QA add COLUMN rtf Memo");
const QString kS5 = QStringLiteral("ALTER TABLE t_topic ADD CONSTRAINT PK_id PRIMARY KEY (id) ");
// InnoDB, so that a batch that fails or is cancelled really rolls back and a
// crash cannot damage a table; utf8mb4, so that every character a seller
// types (emoji included) is kept.
const QString kS6Qa = QStringLiteral(
    "CREATE TABLE t_qa (ID int(11) NOT NULL auto_increment, QUESTION varchar(255) NOT NULL,ANSWER text "
    "NOT NULL,PARENT int(11) default '0', KU int(11) default '0',RTF text, PRIMARY KEY  (ID,QUESTION)) "
    "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;");
const QString kS6Topic = QStringLiteral(
    "CREATE TABLE t_topic (ID int(11) NOT NULL auto_increment,NAME varchar(255) NOT NULL,  KEYWORD text "
    "NOT NULL,  PARENT int(11) default '0', PRIMARY KEY  (ID)  ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4  ;");
const QString kL1 = QStringLiteral(
    "create table t_topic(ID identity, name varchar(255), keyword varchar(255), parent int)");
const QString kL2 = QStringLiteral("ALTER TABLE T_QA add COLUMN parent int");
const QString kL3 = QStringLiteral("ALTER TABLE T_QA add COLUMN ku int");
const QString kL4 = QStringLiteral("insert into t_topic(id, name, keyword, parent) values(%1, '%2', '', 0)");
const QString kL5 = QStringLiteral("update t_qa set parent = %1,ku=0 where type='%2'");
const QString kL6 = QStringLiteral("update t_qa set parent = 99999,ku=1 where type='自学内容'");

const QString kServerEvent = QStringLiteral("链接Mysql数据库");
const QString kOpenFailed = QStringLiteral("打开数据库错误! 请检查是否存在");
const QString kWordsFailed = QStringLiteral("初始化字典错误");
const QString kUpgradeNeeded = QStringLiteral("系统升级，需要重建索引才能正常使用 \r\n\r\n培训客服->重建索引");
const QString kStoreNotWritable = QStringLiteral("。问答照常使用，但新学到和修改的内容存不进去");
const QString kRtfAdded = QStringLiteral("问题答案现在可以设置：字体，颜色，大小，粗体，斜体，下划线等...");

const QString kNotOpen = QStringLiteral("数据库连接没有打开");

QString num(qint64 v) {
    return QString::number(v);
}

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

bool createLocalDatabase(const QString &path, QString &error) {
    if (QFileInfo::exists(path))
        return true;
    // Build the file beside its final place and move it there when complete,
    // so that an interrupted creation never leaves a half-made knowledge base.
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    SqliteDatabase db;
    bool ok = db.open(temp.toUtf8(), SqliteDatabase::ReadWrite | SqliteDatabase::Create);
    QString sql = QString::fromUtf8(kLocalSchema);
    const QStringList names = seededTopicNames();
    for (int i = 0; i < names.size(); ++i)
        sql += kL4.arg(i + 1).arg(names[i]) + QLatin1Char(';');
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
        error += QStringLiteral(": ") + path;
        return false;
    }
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        if (QFileInfo::exists(path))
            return true;  // someone else made it meanwhile
        error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    return true;
}

KnowledgeBase::KnowledgeBase() = default;
KnowledgeBase::~KnowledgeBase() = default;

// ---- Opening ----------------------------------------------------------------------

void KnowledgeBase::OpenKnowledgeBase(const QString &home, const QString &serverString,
                                      MessageSink &messages, EventSink &events, StartupWords *words) {
    openConnection(home, serverString, messages, events);
    loadStartupWords(messages, events, words);
    applyStartupSchemaSteps(messages);
}

bool KnowledgeBase::openConnection(const QString &home, const QString &serverString, MessageSink &messages,
                                   EventSink &events) {
    bool opened;
    if (isUsableServerString(serverString)) {
        events.reportEvent(kServerEvent);
        opened = openServer(ServerConnection::parse(serverString));
        if (opened)
            createServerTables();
    } else {
        opened = openLocal(localDatabasePath(home));
    }
    if (!opened) {
        messages.message(m_openError);
        messages.message(kOpenFailed);
    }
    return opened;
}

bool KnowledgeBase::loadStartupWords(MessageSink &messages, EventSink &events, StartupWords *words) {
    try {
        const RowSet questions = selectQuestionsForWordList();
        if (words)
            words->loadQuestionKeywords(questions);
        else
            for (const Row &row : questions)
                row.text(u"question");
        questions.throwIfFailed();

        const bool probed = probeTopicTable();
        const QString probeError = lastError();
        const RowSet topics = selectTopicsForWordList();
        // Only a store without the topic table is one from before topics. A
        // probe that could not write to a store whose topics can be read
        // (locked by another program, read-only) says so, and the seller's
        // topic keywords are read all the same.
        if (!probed && topics.error().contains(QLatin1String("no such table"), Qt::CaseInsensitive)) {
            messages.message(kUpgradeNeeded);
        } else {
            if (!probed && topics.ok())
                events.reportEvent(describeFailure(probeError) + kStoreNotWritable);
            if (words)
                words->loadTopicKeywords(topics);
            else
                for (const Row &row : topics)
                    row.optionalText(u"keyword");
            topics.throwIfFailed();
        }

        // Step 7: the word dictionary belongs to the text module.
        if (words)
            words->openWordDictionary();
    } catch (const DbError &e) {
        events.reportEvent(kWordsFailed);
        // A knowledge base that did not open has said why already.
        if (isOpen())
            events.reportEvent(describeFailure(e.description()));
        return false;
    } catch (const std::exception &e) {
        // The store was read; only the dictionary is missing.
        events.reportEvent(kWordsFailed);
        events.reportEvent(QString::fromUtf8(e.what()));
    }
    return true;
}

void KnowledgeBase::applyStartupSchemaSteps(MessageSink &messages) {
    if (addRtfColumn())
        messages.message(kRtfAdded);
    addTopicPrimaryKey();
}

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
    QString error;
    if (!createLocalDatabase(path, error)) {
        m_openError = describeFailure(error);
        return false;
    }
    // SQLite takes an empty file for an empty database: the knowledge base
    // would seem to have lost every table.
    if (QFileInfo(path).size() == 0) {
        m_openError = QStringLiteral("知识库 %1 已损坏：文件是空的（0 字节）").arg(QDir::toNativeSeparators(path));
        return false;
    }
    m_db = openSqliteConnection(path, error);
    if (m_db && !m_db->execute(QStringLiteral("SELECT count(*) FROM t_qa"), {}, error))
        m_db.reset();
    m_openError = m_db ? QString() : describeFailure(error);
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
    if (m_db) {
        readServerTables();
        createJournal();
        m_journalChecked = true;
    }
    return bool(m_db);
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

bool KnowledgeBase::ExecuteSql(const QString &sql, const QStringList &params) {
    if (!run(sql, params))
        return false;
    m_lastInsertId = m_db->lastInsertId();
    return true;
}

RowSet KnowledgeBase::query(const QString &sql, const QStringList &params) {
    return select(sql, params);
}

bool KnowledgeBase::run(const QString &sql, const QStringList &params) {
    if (!m_db) {
        m_lastError = kNotOpen;
        return false;
    }
    QString error;
    const bool ok = m_db->execute(translateSql(m_dialect, sql), boundValues(m_gbkServer, params), error);
    m_lastError = ok ? QString() : error;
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

// ---- Schema steps --------------------------------------------------------------

bool KnowledgeBase::probeTopicTable() {
    return run(kS2);
}

bool KnowledgeBase::addRtfColumn() {
    return run(kS4);
}

bool KnowledgeBase::addTopicPrimaryKey() {
    return run(kS5);
}

void KnowledgeBase::createServerTables() {
    if (m_dialect != Dialect::MariaDB)
        return;
    run(kS6Qa);
    // A new server knowledge base starts with the topics a new data.db has.
    if (run(kS6Topic))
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
        if (run(kL4.arg(i + 1).arg(names[i])))
            ++inserted;
    return inserted;
}

bool KnowledgeBase::UpgradeLegacySchema() {
    if (!run(kL1))
        return false;
    // One commit: an interruption never leaves some legacy records moved and
    // others not.
    beginBatch();
    run(kL2);
    run(kL3);
    seedTopics();
    const QStringList names = seededTopicNames();
    for (int i = 0; i < names.size(); ++i)
        run(kL5.arg(i + 1).arg(names[i]));
    run(kL6);
    endBatch();
    return true;
}

// ---- Reading ----------------------------------------------------------------------

RowSet KnowledgeBase::selectQuestionsForWordList() {
    return select(kS1);
}

RowSet KnowledgeBase::selectTopicsForWordList() {
    return select(kS3);
}

RowSet KnowledgeBase::selectQuestionsForIndex() {
    return select(QStringLiteral("SELECT * FROM t_qa where parent > 0"));
}

RowSet KnowledgeBase::selectTopicsForIndex() {
    return select(QStringLiteral("SELECT * FROM t_topic"));
}

RowSet KnowledgeBase::selectTopicsForTree() {
    return select(QStringLiteral("SELECT * FROM t_topic "));
}

RowSet KnowledgeBase::selectTopicsOrdered() {
    return select(QStringLiteral("SELECT * FROM t_topic order by parent, id"));
}

RowSet KnowledgeBase::selectTopicsOfBase(int parent) {
    return select(QStringLiteral("SELECT * FROM t_topic where parent=") + num(parent));
}

RowSet KnowledgeBase::selectTopic(int id) {
    return select(QStringLiteral("SELECT * FROM t_topic where id=") + num(id));
}

RowSet KnowledgeBase::selectQuestion(int id) {
    return select(QStringLiteral("SELECT * FROM t_qa where id = ") + num(id));
}

QString KnowledgeBase::scopeCondition(QaScope scope) const {
    switch (scope.kind) {
    case QaScope::Kind::Base:
        return QStringLiteral(" and ku=") + num(scope.value);
    case QaScope::Kind::Topic:
        return QStringLiteral(" and parent=") + num(scope.value);
    case QaScope::Kind::Everything:
        break;
    }
    return QString();
}

RowSet KnowledgeBase::selectTrainingList(const QString &filter, QaScope scope) {
    const QString pattern = likePattern(m_dialect, filter);
    const QString sql = QStringLiteral("SELECT * FROM t_qa where (answer LIKE ? or question LIKE ?)") +
                        scopeCondition(scope) + QStringLiteral(" order by answer");
    return select(sql, {pattern, pattern});
}

RowSet KnowledgeBase::selectForExport(const QString &keyword, QaScope scope) {
    const QString pattern = likeLiteral(keyword);
    const QString sql = QStringLiteral("SELECT * FROM t_qa where (") + likeLiteralParameter(QStringLiteral("question")) +
                        QStringLiteral(" or ") + likeLiteralParameter(QStringLiteral("answer")) + QStringLiteral(")") +
                        scopeCondition(scope);
    return select(sql, {pattern, pattern});
}

// ---- Writing ----------------------------------------------------------------------

bool KnowledgeBase::deleteTopic(int id) {
    // The topic and its records go together, with their journal rows, or
    // not at all.
    return change([&] {
        if (!run(QStringLiteral("delete from t_topic where id= %1").arg(id)) ||
            !journal(ChangedItem::Topic, id, ChangeAction::Deleted))
            return false;
        const RowSet records = select(QStringLiteral("SELECT ID FROM t_qa where parent= %1").arg(id));
        if (!records.ok() || !run(QStringLiteral("delete from t_qa where parent= %1").arg(id)))
            return false;
        try {
            for (const Row &row : records)
                if (!journal(ChangedItem::Record, row.integer(u"ID"), ChangeAction::Deleted))
                    return false;
        } catch (const DbError &e) {
            m_lastError = e.description();
            return false;
        }
        return true;
    });
}

bool KnowledgeBase::deleteQuestion(int id) {
    return changeOne(ChangedItem::Record, id, ChangeAction::Deleted,
                     QStringLiteral("delete from t_qa where id = ") + num(id));
}

bool KnowledgeBase::moveQuestion(int id, int parent, int ku) {
    return changeOne(ChangedItem::Record, id, ChangeAction::Edited,
                     QStringLiteral("update t_qa set parent=") + num(parent) + QStringLiteral(", ku=") + num(ku) +
                         QStringLiteral(" where id = ") + num(id));
}

QString answerSizeProblem(const QString &answer, const QString &rtf) {
    if (answer.size() > kMaxAnswerChars)
        return QStringLiteral("答案太长（%1 个字），最多 %2 个字").arg(answer.size()).arg(kMaxAnswerChars);
    if (rtf.size() > kMaxRichAnswerChars)
        return QStringLiteral("带格式的答案太长（%1 个字符），最多 %2 个字符").arg(rtf.size()).arg(kMaxRichAnswerChars);
    return QString();
}

bool KnowledgeBase::insertTopic(const QString &name, const QString &keyword, int parent) {
    return changeOne(ChangedItem::Topic, 0, ChangeAction::Added,
                     QStringLiteral("insert into t_topic(name, keyword, parent) values(?, ?, ") + num(parent) +
                         QStringLiteral(")"),
                     {name, keyword});
}

bool KnowledgeBase::updateTopic(int id, const QString &name, const QString &keyword, int parent) {
    return changeOne(ChangedItem::Topic, id, ChangeAction::Edited,
                     QStringLiteral("update t_topic set name=?, keyword=?, parent=") + num(parent) +
                         QStringLiteral(" where id=") + num(id),
                     {name, keyword});
}

bool KnowledgeBase::insertTopicWithId(int id, const QString &name, const QString &keyword, int parent) {
    return changeOne(ChangedItem::Topic, id, ChangeAction::Added,
                     QStringLiteral("insert into t_topic(id, name, keyword, parent) values(") + num(id) +
                         QStringLiteral(", ?, ?, ") + num(parent) + QStringLiteral(")"),
                     {name, keyword});
}

bool KnowledgeBase::insertQuestion(const QString &question, const QString &answer, int parent, int ku,
                                   const QString &rtf) {
    if (!answerFits(answer, rtf))
        return false;
    if (!questionFits(question))
        return false;
    return changeOne(ChangedItem::Record, 0, ChangeAction::Added,
                     QStringLiteral("insert into t_qa(question, answer, parent, ku, rtf) values(?, ?, ") + num(parent) +
                         QStringLiteral(", ") + num(ku) + QStringLiteral(", ?)"),
                     {question, answer, rtf});
}

bool KnowledgeBase::updateQuestion(int id, const QString &question, const QString &answer, int parent, int ku,
                                   const QString &rtf) {
    if (!answerFits(answer, rtf))
        return false;
    if (!questionFits(question))
        return false;
    return changeOne(ChangedItem::Record, id, ChangeAction::Edited,
                     QStringLiteral("update t_qa set question=?, answer=?, parent=") + num(parent) +
                         QStringLiteral(", ku=") + num(ku) + QStringLiteral(", rtf=? where id=") + num(id),
                     {question, answer, rtf});
}

bool KnowledgeBase::updateAnswer(int id, const QString &answer, const QString &rtf) {
    if (!answerFits(answer, rtf))
        return false;
    return changeOne(ChangedItem::Record, id, ChangeAction::Edited,
                     QStringLiteral("update t_qa set rtf=?, answer=? where id=") + num(id), {rtf, answer});
}

bool KnowledgeBase::insertLearnedQuestion(const QString &question, const QString &answer, const QString &type) {
    if (!answerFits(answer))
        return false;
    if (!questionFits(question))
        return false;
    if (m_dialect == Dialect::MariaDB)
        return changeOne(ChangedItem::Record, 0, ChangeAction::Added,
                         QStringLiteral("insert into t_qa(question, answer) values(?, ?)"), {question, answer});
    return changeOne(ChangedItem::Record, 0, ChangeAction::Added,
                     QStringLiteral("insert into t_qa(question, answer, type) values(?, ?, ?)"), {question, answer, type});
}

bool KnowledgeBase::insertSelfLearned(const QString &question, const QString &answer) {
    if (!answerFits(answer))
        return false;
    if (!questionFits(question))
        return false;
    return changeOne(ChangedItem::Record, 0, ChangeAction::Added,
                     QStringLiteral("insert into t_qa(question, answer, parent, ku) values(?, ?, 99999, 1)"),
                     {question, answer});
}

bool KnowledgeBase::insertImportedQuestion(const QString &question, const QString &answer, int parent, int ku) {
    if (!answerFits(answer))
        return false;
    if (!questionFits(question))
        return false;
    return changeOne(ChangedItem::Record, 0, ChangeAction::Added,
                     QStringLiteral("insert into t_qa(question, answer, parent, ku) values(?, ?, ") + num(parent) +
                         QStringLiteral(", ") + num(ku) + QStringLiteral(")"),
                     {question, answer});
}

} // namespace sabeli
