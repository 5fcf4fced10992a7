#include "text/WordDictionary.h"

#include <QFile>

#include <sqlite3.h>

namespace sabeli {

WordDictionary::WordDictionary(QString file) : m_file(std::move(file)) {}

WordDictionary::~WordDictionary() {
    close();
}

void WordDictionary::close() {
    if (m_inTransaction && m_commit) {
        sqlite3_step(m_commit);
        sqlite3_reset(m_commit);
    }
    m_inTransaction = false;
    m_remembered.clear();
    sqlite3_finalize(m_seek);
    sqlite3_finalize(m_next);
    m_next = nullptr;
    sqlite3_finalize(m_begin);
    sqlite3_finalize(m_commit);
    m_seek = m_begin = m_commit = nullptr;
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void WordDictionary::OpenDictionary() {
    if (m_attempted)
        return;
    if (m_file.isEmpty())
        throw DictionaryError("no word dictionary file has been named");
    m_attempted = true;

    const QByteArray path = QFile::encodeName(m_file);
    auto fail = [this](const QString &what) {
        const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        close();
        throw DictionaryError(QStringLiteral("word dictionary %1: %2%3")
                                  .arg(m_file, what, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail)
                                  .toStdString());
    };
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        fail(QStringLiteral("cannot open"));
    // Pages are read through a memory map of the file: the dictionary stays
    // on disk (the system's file cache holds what is used) and a seek costs
    // no read call.
    sqlite3_exec(m_db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    // The seek names the index so that a file without it is refused here
    // rather than answering every lookup with a table scan.
    if (sqlite3_prepare_v3(m_db, "SELECT wfreq FROM words INDEXED BY word WHERE word = ?1 LIMIT 1", -1,
                           SQLITE_PREPARE_PERSISTENT, &m_seek, nullptr) != SQLITE_OK)
        fail(QStringLiteral("no table \"words\" with the index \"word\""));
    if (sqlite3_prepare_v3(m_db, "SELECT word FROM words INDEXED BY word WHERE word >= ?1 ORDER BY word LIMIT 1",
                           -1, SQLITE_PREPARE_PERSISTENT, &m_next, nullptr) != SQLITE_OK)
        fail(QStringLiteral("no table \"words\" with the index \"word\""));
    sqlite3_stmt *poss = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, "SELECT wid, pos, pfreq, pid FROM poss", -1, &poss, nullptr);
    sqlite3_finalize(poss);
    if (rc != SQLITE_OK)
        fail(QStringLiteral("no table \"poss\""));
    if (sqlite3_prepare_v3(m_db, "BEGIN", -1, SQLITE_PREPARE_PERSISTENT, &m_begin, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(m_db, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &m_commit, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot read"));
}

int WordDictionary::WordFrequency(QStringView word) {
    if (!m_ready || !m_seek)
        return -1;
    const QByteArray utf8 = word.toUtf8();
    return seekUtf8(utf8.constData(), int(utf8.size()));
}

int WordDictionary::seekUtf8(const char *word, int bytes) {
    if (!m_ready || !m_seek)
        return -1;
    sqlite3_bind_text(m_seek, 1, word, bytes, SQLITE_STATIC);
    int result = -1;
    if (sqlite3_step(m_seek) == SQLITE_ROW)
        result = sqlite3_column_int(m_seek, 0);
    sqlite3_reset(m_seek);
    sqlite3_clear_bindings(m_seek);
    return result;
}

bool WordDictionary::seekAtOrAfter(const char *word, int bytes, std::string &found) {
    if (!m_ready || !m_next)
        return false;
    constexpr size_t kRememberedLimit = 1 << 18;
    std::string key;
    if (m_inTransaction) {
        key.assign(word, size_t(bytes));
        const auto it = m_remembered.find(key);
        if (it != m_remembered.end()) {
            found = it->second;
            return !found.empty();
        }
        if (m_remembered.size() >= kRememberedLimit)
            m_remembered.clear();
    }
    sqlite3_bind_text(m_next, 1, word, bytes, SQLITE_STATIC);
    bool ok = false;
    if (sqlite3_step(m_next) == SQLITE_ROW) {
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(m_next, 0));
        found.assign(text ? text : "", size_t(sqlite3_column_bytes(m_next, 0)));
        ok = text != nullptr;
    }
    sqlite3_reset(m_next);
    sqlite3_clear_bindings(m_next);
    if (!ok)
        found.clear();
    if (m_inTransaction)
        m_remembered.emplace(std::move(key), found);
    return ok;
}

void WordDictionary::beginRead() {
    if (m_readDepth++ > 0 || !m_begin)
        return;
    m_inTransaction = sqlite3_step(m_begin) == SQLITE_DONE;
    sqlite3_reset(m_begin);
}

void WordDictionary::endRead() {
    if (--m_readDepth > 0 || !m_inTransaction)
        return;
    sqlite3_step(m_commit);
    sqlite3_reset(m_commit);
    m_inTransaction = false;
    m_remembered.clear();
}

WordDictionary::ReadScope::ReadScope(WordDictionary &dictionary) : m_dictionary(dictionary) {
    m_dictionary.beginRead();
}

WordDictionary::ReadScope::~ReadScope() {
    m_dictionary.endRead();
}

void UserWordList::AddUserWord(const QString &word) {
    if (word.isEmpty())
        return;
    m_words.insert(word);
    m_maxLength = std::max(m_maxLength, int(word.size()));
}

} // namespace sabeli
