#pragma once
// The general word list (dict.db, SQLite, read-only) and the seller's own
// words. The dictionary stays on disk: every lookup is one indexed seek in a
// memory map of the file, without file locks (see openDictionary).
#include "base/Sqlite.h"

#include <QSet>
#include <QString>
#include <QStringView>

#include <stdexcept>
#include <string>
#include <unordered_map>

namespace sabeli {

// Raised when the dictionary file cannot be opened or lacks a table.
class DictionaryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WordDictionary {
public:
    // `file` is the dictionary to open on first use (normally home + "dict.db").
    explicit WordDictionary(QString file = QString());
    ~WordDictionary();
    WordDictionary(const WordDictionary &) = delete;
    WordDictionary &operator=(const WordDictionary &) = delete;

    // Has an effect only before the first openDictionary.
    void setFile(const QString &file) { m_file = file; }
    QString file() const { return m_file; }

    // Opens the file read-only and checks the tables words (with the index
    // "word") and poss. Runs once: later calls return at once whether or not
    // the first one succeeded. Throws DictionaryError.
    // The file is opened as immutable: nothing writes a dictionary in place
    // (a new one replaces the file by rename, and the open connection keeps
    // reading the file it opened), so SQLite takes no lock and checks for no
    // change, and a lookup costs no system call.
    void openDictionary();

    // The word's frequency; -1 when the dictionary is not ready, the word is
    // not in it, or the lookup fails.
    int wordFrequency(QStringView word);
    // The same for a word already in UTF-8 (the cutter encodes a window once
    // and seeks its prefixes).
    int seekUtf8(const char *word, int bytes);

    // The smallest word that is not below `word` (UTF-8, byte order) into
    // `found`; false when there is none, the dictionary is not ready, or the
    // lookup fails. The cutter uses it to find the longest dictionary word
    // at the front of a text with as few seeks as possible: all words that
    // start with a prefix follow the prefix directly in this order.
    // The answers are remembered for the life of the connection (the file it
    // reads cannot change), up to a bound, so that the cuts of a run and a
    // long job such as an index rebuild seek each prefix once.
    bool seekAtOrAfter(const char *word, int bytes, std::string &found);

    // Lookups answer only while ready; the start-up unit sets it after a
    // successful open.
    bool ready() const { return m_ready; }
    void setReady(bool ready) { m_ready = ready; }
    bool isOpen() const { return bool(m_db); }

    // Holds one read transaction on the dictionary while it lives, so that
    // the lookups of a whole segmentation share one transaction instead of
    // one each. Scopes nest; only the outermost one begins and ends it.
    class ReadScope {
    public:
        explicit ReadScope(WordDictionary &dictionary);
        ~ReadScope();
        ReadScope(const ReadScope &) = delete;
        ReadScope &operator=(const ReadScope &) = delete;

    private:
        WordDictionary &m_dictionary;
    };

private:
    void close();
    void beginRead();
    void endRead();

    QString m_file;
    bool m_attempted = false;
    bool m_ready = false;
    // The connection before its statements, so that they go first.
    SqliteDatabase m_db;
    SqliteStatement m_seek;
    SqliteStatement m_next;
    SqliteStatement m_begin;
    SqliteStatement m_commit;
    int m_readDepth = 0;
    // Answers of seekAtOrAfter ("" = none).
    std::unordered_map<std::string, std::string> m_remembered;
    bool m_inTransaction = false;
};

// The seller's keywords: words that stay whole although no general dictionary
// knows them. Only grows during a run; words compare exactly.
class UserWordList {
public:
    // The empty word is never added.
    void addUserWord(const QString &word);
    // Every word of `other` (the words a build on another thread met).
    void addAll(const UserWordList &other);
    bool isUserWord(const QString &word) const { return m_words.contains(word); }
    // Length of the longest user word, in UTF-16 code units.
    int maxLength() const { return m_maxLength; }
    bool isEmpty() const { return m_words.isEmpty(); }
    qsizetype size() const { return m_words.size(); }

private:
    QSet<QString> m_words;
    int m_maxLength = 0;
};

// Both word sources of the cutter. Whoever starts up makes one and hands it
// to the cutter, the analyzer and the index builder.
struct Lexicon {
    WordDictionary dictionary;
    UserWordList userWords;
};

} // namespace sabeli
