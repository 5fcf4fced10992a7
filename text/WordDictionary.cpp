#include "text/WordDictionary.h"

#include <QFile>
#include <QFileInfo>

namespace sabeli {

namespace {

// The dictionary is shipped data: the program never writes it, and a new one
// replaces the file by rename, so an open connection keeps reading the file it
// opened. Opened as immutable, SQLite takes no file locks and checks nothing
// for changes, so a read costs no system call and what was looked up stays
// true for the life of the connection.
QByteArray immutableUri(const QByteArray &path) {
    QByteArray uri("file:");
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#')
            uri += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
            uri += c;
    }
    return uri + "?immutable=1";
}

} // namespace

WordDictionary::WordDictionary(QString file) : m_file(std::move(file)) {}

WordDictionary::~WordDictionary() {
    close();
}

void WordDictionary::close() {
    if (m_inTransaction && m_commit) {
        m_commit.step();
        m_commit.reset();
    }
    m_inTransaction = false;
    m_remembered.clear();
    m_seek.finalize();
    m_next.finalize();
    m_begin.finalize();
    m_commit.finalize();
    m_db.close();
}

void WordDictionary::openDictionary() {
    if (m_attempted)
        return;
    if (m_file.isEmpty())
        throw DictionaryError("no word dictionary file has been named");
    m_attempted = true;

    const QByteArray path = QFile::encodeName(m_file);
    auto fail = [this](const QString &what) {
        const QString detail = m_db ? m_db.errorMessage() : QString();
        close();
        throw DictionaryError(QStringLiteral("词典 %1 %2%3")
                                  .arg(m_file, what, detail.isEmpty() ? QString() : QStringLiteral("：") + detail)
                                  .toStdString());
    };
    if (!QFileInfo::exists(m_file))
        fail(QStringLiteral("不存在"));
    if (!m_db.open(immutableUri(path), SqliteDatabase::ReadOnly | SqliteDatabase::Uri | SqliteDatabase::NoMutex))
        fail(QStringLiteral("无法打开"));
    // Pages are read through a memory map of the file: the dictionary stays
    // on disk (the system's file cache holds what is used) and a seek costs
    // no read call.
    m_db.exec("PRAGMA mmap_size=268435456");
    // The seek names the index so that a file without it is refused here
    // rather than answering every lookup with a table scan.
    m_seek = m_db.preparePersistent("SELECT wfreq FROM words INDEXED BY word WHERE word = ?1 LIMIT 1");
    if (!m_seek)
        fail(QStringLiteral("已损坏或不是词典（缺少 words 表或它的 word 索引）"));
    m_next = m_db.preparePersistent("SELECT word FROM words INDEXED BY word WHERE word >= ?1 ORDER BY word LIMIT 1");
    if (!m_next)
        fail(QStringLiteral("已损坏或不是词典（缺少 words 表或它的 word 索引）"));
    if (!m_db.prepare("SELECT wid, pos, pfreq, pid FROM poss"))
        fail(QStringLiteral("已损坏或不是词典（缺少 poss 表）"));
    m_begin = m_db.preparePersistent("BEGIN");
    if (m_begin)
        m_commit = m_db.preparePersistent("COMMIT");
    if (!m_begin || !m_commit)
        fail(QStringLiteral("无法读取"));
}

int WordDictionary::wordFrequency(QStringView word) {
    if (!m_ready || !m_seek)
        return -1;
    const QByteArray utf8 = word.toUtf8();
    return seekUtf8(utf8.constData(), int(utf8.size()));
}

int WordDictionary::seekUtf8(const char *word, int bytes) {
    if (!m_ready || !m_seek)
        return -1;
    m_seek.bindUtf8(1, word, bytes);
    int result = -1;
    if (m_seek.step() == SqliteStatement::Step::Row)
        result = m_seek.columnInt(0);
    m_seek.reset();
    m_seek.clearBindings();
    return result;
}

bool WordDictionary::seekAtOrAfter(const char *word, int bytes, std::string &found) {
    if (!m_ready || !m_next)
        return false;
    constexpr size_t kRememberedLimit = 1 << 18;
    std::string key(word, size_t(bytes));
    const auto it = m_remembered.find(key);
    if (it != m_remembered.end()) {
        found = it->second;
        return !found.empty();
    }
    if (m_remembered.size() >= kRememberedLimit)
        m_remembered.clear();
    m_next.bindUtf8(1, word, bytes);
    bool ok = false;
    const SqliteStatement::Step step = m_next.step();
    if (step == SqliteStatement::Step::Row) {
        const std::string_view text = m_next.columnUtf8(0);
        ok = text.data() != nullptr;
        if (ok)
            found.assign(text);
    }
    m_next.reset();
    m_next.clearBindings();
    if (!ok)
        found.clear();
    // A failed read is not an answer: the next call asks the file again.
    if (ok || step == SqliteStatement::Step::Done)
        m_remembered.emplace(std::move(key), found);
    return ok;
}

void WordDictionary::beginRead() {
    if (m_readDepth++ > 0 || !m_begin)
        return;
    m_inTransaction = m_begin.step() == SqliteStatement::Step::Done;
    m_begin.reset();
}

void WordDictionary::endRead() {
    if (--m_readDepth > 0 || !m_inTransaction)
        return;
    m_commit.step();
    m_commit.reset();
    m_inTransaction = false;
}

WordDictionary::ReadScope::ReadScope(WordDictionary &dictionary) : m_dictionary(dictionary) {
    m_dictionary.beginRead();
}

WordDictionary::ReadScope::~ReadScope() {
    m_dictionary.endRead();
}

void UserWordList::addUserWord(const QString &word) {
    if (word.isEmpty())
        return;
    m_words.insert(word);
    m_maxLength = std::max(m_maxLength, int(word.size()));
}

void UserWordList::addAll(const UserWordList &other) {
    m_words.unite(other.m_words);
    m_maxLength = std::max(m_maxLength, other.m_maxLength);
}

} // namespace sabeli
