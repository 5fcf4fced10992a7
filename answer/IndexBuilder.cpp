#include "answer/IndexBuilder.h"

#include "kb/Keywords.h"
#include "kb/KnowledgeBase.h"
#include "text/ChineseAnalyzer.h"
#include "text/Segmenter.h"
#include "text/WideText.h"

#include <CLucene.h>
#include <CLucene/store/Lock.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace sabeli {
namespace {

using lucene::document::Document;
using lucene::document::Field;
using lucene::index::IndexWriter;

constexpr int kTokenized = int(Field::STORE_YES) | int(Field::INDEX_TOKENIZED);
constexpr int kTokenizedOnly = int(Field::STORE_NO) | int(Field::INDEX_TOKENIZED);
constexpr int kKept = int(Field::STORE_YES) | int(Field::INDEX_UNTOKENIZED);

void addField(Document &doc, const wchar_t *name, QStringView value, int flags) {
    const std::wstring wide = toWide(value);
    doc.add(*_CLNEW Field(name, wide.c_str(), flags));
}

QString libraryError(CLuceneError &e) {
    return QString::fromLocal8Bit(e.what());
}

// Thrown when the index folder holds a write lock.
struct IndexLocked {
    QString lockFile;
};

QString openFailure(const QString &folder, const QString &description) {
    return QStringLiteral("无法打开索引 %1：%2").arg(QDir::toNativeSeparators(folder), description);
}

QString lockedFailure(const QString &lockFile) {
    return QStringLiteral("索引 %1 已被锁定：另一个程序正在写入索引，或上次写入异常中断留下了锁文件。"
                          "确认没有其他程序在写入索引后，删除这个文件再试。")
        .arg(QDir::toNativeSeparators(lockFile));
}

// A writer on the folder and the directory it uses; closing the writer
// closes the directory.
class Writer {
public:
    Writer() = default;
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    ~Writer() { close(); }

    // With `create`, the library would clear any write lock and remove the
    // index files before it even asks for the lock, under the feet of a
    // writer that is still working. So a held lock is refused first.
    void open(const QString &folder, ChineseAnalyzer &analyzer, bool create) {
        close();
        const QByteArray path = QFile::encodeName(folder);
        m_dir = lucene::store::FSDirectory::getDirectory(path.constData());
        if (create) {
            std::unique_ptr<lucene::store::LuceneLock> lock(m_dir->makeLock(IndexWriter::WRITE_LOCK_NAME));
            if (lock->isLocked())
                throw IndexLocked{folder + QLatin1Char('/') + QString::fromLatin1(IndexWriter::WRITE_LOCK_NAME)};
        }
        m_writer = _CLNEW IndexWriter(m_dir, &analyzer, create, true);
        m_lockFile = folder + QLatin1Char('/') + QString::fromLatin1(IndexWriter::WRITE_LOCK_NAME);
    }
    IndexWriter *operator->() const { return m_writer; }

    // Closes the writer (and with it the directory); false with `error` set
    // when closing failed. A writer whose close failed (a full disk) still
    // held the folder's lock: the lock is removed with it, since this writer
    // was its holder, so that no later writer is refused for it.
    bool close(QString *error = nullptr) {
        bool ok = true;
        if (m_writer) {
            try {
                m_writer->close();
            } catch (CLuceneError &e) {
                ok = false;
                if (error)
                    *error = libraryError(e);
            }
            try {
                _CLDELETE(m_writer);
            } catch (CLuceneError &) {
                ok = false;
            }
            m_writer = nullptr;
            if (!ok && m_lockFile.size())
                QFile::remove(m_lockFile);
        }
        if (m_dir) {
            _CLDECDELETE(m_dir);
        }
        return ok;
    }

private:
    lucene::store::FSDirectory *m_dir = nullptr;
    IndexWriter *m_writer = nullptr;
    QString m_lockFile;
};

// The bytes of the files under `folder`.
qint64 folderBytes(const QString &folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Room a rebuild wants besides twice the old index (the new index, and its
// merge at the end).
constexpr qint64 kRebuildSpareBytes = 1024 * 1024;

QString writeFailure(const QString &description) {
    return QStringLiteral("索引写入错误：%1").arg(description);
}

bool indexExists(const QString &folder) {
    try {
        return lucene::index::IndexReader::indexExists(QFile::encodeName(folder).constData());
    } catch (CLuceneError &) {
        return false;
    }
}

// The folder beside the index where this process rebuilds it.
QString rebuildFolderOf(const QString &folder) {
    return folder + QStringLiteral(".new-%1").arg(::getpid());
}

// Rebuild folders of processes that no longer run (killed in the middle).
void removeStaleRebuildFolders(const QString &folder) {
    const QFileInfo index(folder);
    const QString prefix = index.fileName() + QStringLiteral(".new-");
    QDir parent = index.dir();
    for (const QString &name : parent.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = name.mid(prefix.size()).toLongLong(&ok);
        if (ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QDir(parent.filePath(name)).removeRecursively();
    }
}

// Puts the folder `fresh` in the place of `live`, in one step where the
// file system can exchange two names; the old index ends up in `fresh`.
bool installIndex(const QString &fresh, const QString &live, QString &error) {
    const QByteArray from = QFile::encodeName(fresh), to = QFile::encodeName(live);
    if (!QFileInfo::exists(live)) {
        if (std::rename(from.constData(), to.constData()) == 0)
            return true;
    } else {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
            return true;
        if (errno == EINVAL || errno == ENOSYS) {
            // Two steps; the old index comes back when the second fails.
            const QByteArray aside = QFile::encodeName(live + QStringLiteral(".old-%1").arg(::getpid()));
            if (std::rename(to.constData(), aside.constData()) == 0) {
                if (std::rename(from.constData(), to.constData()) == 0) {
                    std::rename(aside.constData(), from.constData());
                    return true;
                }
                const int saved = errno;
                std::rename(aside.constData(), to.constData());
                errno = saved;
            }
        }
    }
    error = QStringLiteral("无法用新建的索引替换 %1：%2").arg(QDir::toNativeSeparators(live),
                                                          QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

Document questionDocument(const QuestionParts &parts, const QString &answer) {
    Document doc;
    addField(doc, field::question, parts.question, kTokenized);
    addField(doc, field::answer, answer, kTokenized);
    if (!parts.keywords.isEmpty())
        addField(doc, field::keyword, parts.keywordText(), kTokenizedOnly);
    return doc;
}

} // namespace

IndexBuilder::IndexBuilder(KnowledgeBase &kb, QString indexFolder, MessageSink &messages, Lexicon &lexicon)
    : m_kb(kb), m_folder(std::move(indexFolder)), m_messages(messages), m_lexicon(lexicon) {}

bool IndexBuilder::RebuildIndex(IndexProgress &progress) {
    progress.show();
    QString failure;  // shown before "建立索引失败!"
    const bool complete = rebuild(progress, failure);
    if (!complete) {
        m_messages.message(failure);
        m_messages.message(QString::fromUtf16(kRebuildFailed));
    }
    progress.close();
    return complete;
}

bool IndexBuilder::rebuild(IndexProgress &progress, QString &failure) {
    detail::ensureDictionary(m_lexicon);
    // One read transaction on the dictionary for the whole rebuild.
    WordDictionary::ReadScope dictionaryRead(m_lexicon.dictionary);
    ChineseAnalyzer analyzer(m_lexicon);

    const QFileInfo live(m_folder);
    if (live.exists() && !live.isDir()) {
        failure = openFailure(m_folder, QStringLiteral("这个位置是一个文件，不是文件夹"));
        return false;
    }
    // A writer at work on the index (or one that died) keeps it: the new
    // index would replace what it is writing.
    const QString liveLock = m_folder + QLatin1Char('/') + QString::fromLatin1(IndexWriter::WRITE_LOCK_NAME);
    if (QFileInfo::exists(liveLock)) {
        failure = lockedFailure(liveLock);
        return false;
    }

    // The new index is written beside the old one, which stays in use until
    // the new one is complete.
    removeStaleRebuildFolders(m_folder);
    const QString staging = rebuildFolderOf(m_folder);
    QDir(staging).removeRecursively();
    // A write that fails while CLucene flushes a segment (a full disk) ends
    // the program inside the library, past any catch: a rebuild starts only
    // when the disk has room for it.
    const qint64 needed = 2 * folderBytes(m_folder) + kRebuildSpareBytes;
    const QStorageInfo disk(QFileInfo(m_folder).absolutePath());
    if (disk.isValid() && disk.bytesAvailable() < needed) {
        failure = openFailure(staging, QStringLiteral("所在的磁盘已满（需要约 %1 KB，只剩 %2 KB）")
                                           .arg(needed / 1024)
                                           .arg(disk.bytesAvailable() / 1024));
        return false;
    }
    Writer writer;
    try {
        if (!QDir().mkpath(staging)) {
            failure = openFailure(staging, QStringLiteral("无法创建文件夹（没有写入权限，或磁盘已满）"));
            return false;
        }
        writer.open(staging, analyzer, true);
        writer->setMergeFactor(kRebuildMergeFactor);
        writer->setMaxBufferedDocs(kRebuildBufferedDocs);
        writer->setMaxFieldLength(kMaxFieldTerms);
    } catch (CLuceneError &e) {
        failure = openFailure(staging, libraryError(e));
    } catch (const IndexLocked &locked) {
        failure = lockedFailure(locked.lockFile);
    }
    if (!failure.isEmpty()) {
        writer.close();
        QDir(staging).removeRecursively();
        return false;
    }

    bool complete = true;
    try {
        addEverything(*writer.operator->(), progress);
    } catch (const DbError &e) {
        complete = false;
        failure = m_kb.describeFailure(e.description());
    } catch (CLuceneError &e) {
        complete = false;
        failure = writeFailure(libraryError(e));
    }

    QString closeError;
    try {
        writer->optimize();
    } catch (CLuceneError &e) {
        closeError = libraryError(e);
    }
    if (!writer.close(&closeError) || !closeError.isEmpty()) {
        if (complete)
            failure = writeFailure(closeError);
        complete = false;
    }
    // What was added before a database error stays usable where there was
    // no index before; an index that works is never replaced by a part.
    if (complete || (closeError.isEmpty() && !indexExists(m_folder))) {
        QString error;
        if (!installIndex(staging, m_folder, error)) {
            if (complete)
                failure = error;
            complete = false;
        }
    }
    // The new index's leftovers after a failure, or the old index after the
    // exchange.
    QDir(staging).removeRecursively();
    return complete;
}

void IndexBuilder::addEverything(lucene::index::IndexWriter &writer, IndexProgress &progress) {
    const RowSet records = m_kb.selectQuestionsForIndex();
    progress.setRange(0, records.count());
    progress.setStep(1);
    for (const Row &row : records) {
        const QuestionParts parts = splitQuestion(row.text(u"QUESTION"));
        for (const QString &k : parts.keywords)
            m_lexicon.userWords.AddUserWord(k);
        const int ku = row.integer(u"KU");
        const int parent = row.integer(u"PARENT");
        Document doc = questionDocument(parts, row.text(u"ANSWER"));
        addField(doc, field::id, QString::number(row.integer(u"ID")), kKept);
        addField(doc, field::ku, QString::number(ku), kKept);
        addField(doc, field::parent, QString::number(parent), kKept);
        if (parent != kSelfLearnedTopic)
            if (const std::optional<QString> rtf = row.optionalText(u"RTF"))
                addField(doc, field::rtf, *rtf, kKept);
        writer.addDocument(&doc);
        progress.stepIt();
        progress.refresh();
    }
    records.throwIfFailed();

    const RowSet topics = m_kb.selectTopicsForIndex();
    progress.setRange(0, topics.count());
    progress.setStep(1);
    for (const Row &row : topics) {
        Document doc;
        // A topic without keywords still gets its document, so that
        // its id is known to the index.
        if (const std::optional<QString> keyword = row.optionalText(u"KEYWORD"))
            addField(doc, field::topic, *keyword, kTokenizedOnly);
        addField(doc, field::topicId, QString::number(row.integer(u"ID")), kKept);
        writer.addDocument(&doc);
        progress.stepIt();
        progress.refresh();
    }
    topics.throwIfFailed();
}

bool IndexBuilder::AddToIndex(const QString &id, const QString &question, const QString &answer) {
    try {
        detail::ensureDictionary(m_lexicon);
        WordDictionary::ReadScope dictionaryRead(m_lexicon.dictionary);
        ChineseAnalyzer analyzer(m_lexicon);
        Writer writer;
        writer.open(m_folder, analyzer, false);
        writer->setMaxFieldLength(kMaxFieldTerms);
        const QuestionParts parts = splitQuestion(question);
        for (const QString &k : parts.keywords)
            m_lexicon.userWords.AddUserWord(k);
        Document doc = questionDocument(parts, answer);
        addField(doc, field::id, id, kKept);
        writer->addDocument(&doc);
        if (writer.close())
            return true;
    } catch (const std::exception &) {
    } catch (CLuceneError &) {
    } catch (const IndexLocked &) {
    }
    m_messages.message(QString::fromUtf16(kAddFailed));
    return false;
}

bool createEmptyIndex(const QString &folder, QString &error) {
    const QByteArray path = QFile::encodeName(folder);
    try {
        if (lucene::index::IndexReader::indexExists(path.constData()))
            return true;
        if (!QDir().mkpath(folder)) {
            error = QStringLiteral("cannot create the folder %1").arg(folder);
            return false;
        }
        // An empty index cuts nothing: the analyzer's words never matter here.
        Lexicon noWords;
        ChineseAnalyzer analyzer(noWords);
        Writer writer;
        writer.open(folder, analyzer, true);
        QString closeError;
        if (writer.close(&closeError))
            return true;
        error = QStringLiteral("cannot create an index in %1: %2").arg(folder, closeError);
    } catch (CLuceneError &e) {
        error = QStringLiteral("cannot create an index in %1: %2").arg(folder, libraryError(e));
    } catch (const IndexLocked &locked) {
        error = QStringLiteral("cannot create an index in %1: locked by %2").arg(folder, locked.lockFile);
    }
    return false;
}

void shutdownFullText() {
    static bool done = false;
    if (done)
        return;
    done = true;
    _lucene_shutdown();
}

} // namespace sabeli
