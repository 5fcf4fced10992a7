#include "answer/IndexBuilder.h"

#include "answer/AnswerLogging.h"
#include "answer/ClosingHandle.h"
#include "kb/Keywords.h"
#include "kb/KnowledgeBase.h"
#include "text/ChineseAnalyzer.h"
#include "text/Segmenter.h"
#include "text/WideText.h"

#include <CLucene.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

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

QString openFailure(const QString &folder, const QString &description) {
    return QStringLiteral("无法打开索引 %1：%2").arg(QDir::toNativeSeparators(folder), description);
}

QString lockedFailure(const QString &lockFile) {
    return QStringLiteral("索引 %1 已被锁定：另一个程序正在写入索引，或上次写入异常中断留下了锁文件。"
                          "确认没有其他程序在写入索引后，删除这个文件再试。")
        .arg(QDir::toNativeSeparators(lockFile));
}

// A writer on an index folder, whose directory closes with it, or on a
// directory the caller keeps.
class Writer {
public:
    Writer() = default;
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    ~Writer() { close(); }

    // The index in `folder`, to add to; a write lock held by another writer
    // makes the library throw.
    void open(const QString &folder, ChineseAnalyzer &analyzer) {
        close();
        const QByteArray path = QFile::encodeName(folder);
        m_dir = lucene::store::FSDirectory::getDirectory(path.constData());
        m_writer = _CLNEW IndexWriter(m_dir, &analyzer, false, true);
        m_lockFile = folder + QLatin1Char('/') + QString::fromLatin1(IndexWriter::WRITE_LOCK_NAME);
    }
    // A new index in `dir`, which the caller keeps: it is neither closed
    // nor released with the writer.
    void create(lucene::store::Directory *dir, ChineseAnalyzer &analyzer) {
        close();
        m_lockFile.clear();
        m_writer = _CLNEW IndexWriter(dir, &analyzer, true, false);
    }
    IndexWriter *operator->() const { return m_writer; }

    // Closes the writer (and a folder's directory); false with `error` set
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
            } catch (CLuceneError &e) {
                ok = false;
                qCWarning(lcAnswer) << "index writer: releasing it failed:" << e.what();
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

// Room an addition wants besides a copy of the whole index, which is what
// the merge of its segments may write at worst.
constexpr qint64 kAddSpareBytes = 1024 * 1024;

// The disk under `folder` lacks `needed` bytes: why, in the seller's words;
// empty when it has room.
QString roomShortage(const QString &folder, qint64 needed) {
    const QStorageInfo disk(folder);
    if (!disk.isValid() || disk.bytesAvailable() >= needed)
        return QString();
    return QStringLiteral("所在的磁盘已满（需要约 %1 KB，只剩 %2 KB）")
        .arg((needed + 1023) / 1024)
        .arg(disk.bytesAvailable() / 1024);
}

QString writeFailure(const QString &description) {
    return QStringLiteral("索引写入错误：%1").arg(description);
}

bool indexExists(const QString &folder) {
    try {
        return lucene::index::IndexReader::indexExists(QFile::encodeName(folder).constData());
    } catch (CLuceneError &e) {
        qCWarning(lcAnswer) << "index" << folder << "cannot be looked at:" << e.what();
        return false;
    }
}

// The folder beside the index where this process rebuilds it: one for a
// rebuild at once, another for a rebuild aside, which may both be under way.
QString rebuildFolderOf(const QString &folder) {
    return folder + QStringLiteral(".new-%1").arg(::getpid());
}
QString asideFolderOf(const QString &folder) {
    return rebuildFolderOf(folder) + QStringLiteral("-aside");
}

// Rebuild folders of processes that no longer run (killed in the middle).
void removeStaleRebuildFolders(const QString &folder) {
    const QFileInfo index(folder);
    const QString prefix = index.fileName() + QStringLiteral(".new-");
    QDir parent = index.dir();
    for (const QString &name : parent.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QDir(parent.filePath(name)).removeRecursively();
    }
}

// Why a write failed, in the seller's words.
QString writeReason(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满");
    case EFBIG:
        return QStringLiteral("文件超过了允许的大小");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("没有写入权限");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

qint64 directoryBytes(const lucene::store::Directory &dir) {
    std::vector<std::string> names;
    dir.list(&names);
    qint64 total = 0;
    for (const std::string &name : names)
        total += dir.fileLength(name.c_str());
    return total;
}

// Copies `in` into a new file at `path` and syncs it to the disk; 0, or
// the error that stopped it.
int writeFile(const QString &path, lucene::store::IndexInput &in, std::vector<uint8_t> &buffer) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    int error = 0;
    for (int64_t left = in.length(); !error && left > 0;) {
        const int32_t chunk = int32_t(std::min<int64_t>(left, int64_t(buffer.size())));
        in.readBytes(buffer.data(), chunk);
        for (int32_t done = 0; !error && done < chunk;) {
            const ssize_t n = ::write(fd, buffer.data() + done, size_t(chunk - done));
            if (n > 0)
                done += int32_t(n);
            else if (n == 0)
                error = EIO;
            else if (errno != EINTR)
                error = errno;
        }
        left -= chunk;
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    return error;
}

// Writes every file of `from` into the folder `to`, then syncs the folder,
// so that the index is whole on the disk before it takes the old one's
// place. False with `error` naming the file and why.
bool writeOut(lucene::store::Directory &from, const QString &to, QString &error) {
    std::vector<std::string> names;
    from.list(&names);
    std::vector<uint8_t> buffer(256 * 1024);
    for (const std::string &name : names) {
        lucene::store::IndexInput *input = nullptr;
        CLuceneError readError;
        if (!from.openInput(name.c_str(), input, readError)) {
            error = writeFailure(libraryError(readError));
            return false;
        }
        const ClosingHandle<lucene::store::IndexInput> in(input);
        const QString path = to + QLatin1Char('/') + QString::fromStdString(name);
        if (const int failed = writeFile(path, *in, buffer)) {
            error = QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), writeReason(failed));
            return false;
        }
    }
    const int folder = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// Writes the index built in `memory` into the new folder `staging`, when
// the disk has room for it.
bool writeToDisk(lucene::store::Directory &memory, const QString &staging, QString &error) {
    const QString shortage = roomShortage(QFileInfo(staging).absolutePath(), directoryBytes(memory));
    if (!shortage.isEmpty()) {
        error = openFailure(staging, shortage);
        return false;
    }
    if (!QDir().mkpath(staging)) {
        error = openFailure(staging, QStringLiteral("无法创建文件夹（没有写入权限，或磁盘已满）"));
        return false;
    }
    try {
        return writeOut(memory, staging, error);
    } catch (CLuceneError &e) {
        error = writeFailure(libraryError(e));
        return false;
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

// Puts the index built in `memory` in the place of the one in `folder`:
// written beside it first, so that the old index stays whole until the new
// one is. Leaves nothing of its own behind, whether it succeeds or not.
// The stamp, when given, goes in with it.
bool putInPlace(lucene::store::Directory &memory, const QString &folder, QString &error,
                const IndexStamp *stamp = nullptr) {
    const QString staging = rebuildFolderOf(folder);
    QDir(staging).removeRecursively();
    bool done = writeToDisk(memory, staging, error);
    if (done && stamp && !writeIndexStamp(staging, *stamp)) {
        error = QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(staging));
        done = false;
    }
    done = done && installIndex(staging, folder, error);
    // The new index's leftovers after a failure, or the old index after the
    // exchange.
    QDir(staging).removeRecursively();
    return done;
}

struct DirectoryRelease {
    void operator()(lucene::store::Directory *dir) const { _CLDECDELETE(dir); }
};

Document questionDocument(const QuestionParts &parts, const QString &answer) {
    Document doc;
    addField(doc, field::question, parts.question, kTokenized);
    addField(doc, field::answer, answer, kTokenized);
    if (!parts.keywords.isEmpty())
        addField(doc, field::keyword, parts.keywordText(), kTokenizedOnly);
    return doc;
}

// The document of a t_qa row; throws DbError for a NULL where a value belongs.
void addRecordDocument(IndexWriter &writer, const Row &row, Lexicon &lexicon) {
    const QuestionParts parts = splitQuestion(row.text(u"QUESTION"));
    for (const QString &k : parts.keywords)
        lexicon.userWords.addUserWord(k);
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
}

void addTopicDocument(IndexWriter &writer, const Row &row) {
    Document doc;
    // A topic without keywords still gets its document, so that
    // its id is known to the index.
    if (const std::optional<QString> keyword = row.optionalText(u"KEYWORD"))
        addField(doc, field::topic, *keyword, kTokenizedOnly);
    addField(doc, field::topicId, QString::number(row.integer(u"ID")), kKept);
    writer.addDocument(&doc);
}

// Removes every document whose `name` field holds `value`.
void deleteDocumentsOf(IndexWriter &writer, const wchar_t *name, const QString &value) {
    const std::wstring wide = toWide(value);
    lucene::index::Term *term = _CLNEW lucene::index::Term(name, wide.c_str());
    try {
        writer.deleteDocuments(term);
    } catch (...) {
        _CLDECDELETE(term);
        throw;
    }
    _CLDECDELETE(term);
}

// A name no other build of the index has had.
QString newBuildName() {
    return QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + QLatin1Char('-') +
           QString::number(QRandomGenerator::global()->generate(), 36);
}

const QString kStampFile = QStringLiteral("journal.sabeli");

QString stampFailure(const QString &folder) {
    return QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(folder + QLatin1Char('/') + kStampFile));
}

// Every record whose PARENT is above 0 and every topic. Throws DbError or
// CLuceneError.
void addEverything(IndexWriter &writer, KnowledgeBase &kb, Lexicon &lexicon, Progress &progress) {
    const RowSet records = kb.selectQuestionsForIndex();
    progress.begin(ProgressPhase::IndexRecords, records.count());
    qint64 done = 0;
    for (const Row &row : records) {
        addRecordDocument(writer, row, lexicon);
        progress.advance({++done});
    }
    records.throwIfFailed();

    const RowSet topics = kb.selectTopicsForIndex();
    progress.begin(ProgressPhase::IndexTopics, topics.count());
    done = 0;
    for (const Row &row : topics) {
        addTopicDocument(writer, row);
        progress.advance({++done});
    }
    topics.throwIfFailed();
}

// A whole index built in memory.
struct MemoryBuild {
    bool complete = false;
    QString failure;       // why not complete, in the seller's words
    bool closed = false;   // the writer closed cleanly: what it holds is usable
    IndexStamp stamp;
};

MemoryBuild buildInMemory(lucene::store::Directory &memory, KnowledgeBase &kb, Lexicon &lexicon,
                          Progress &progress) {
    detail::ensureDictionary(lexicon);
    // One read transaction on the dictionary for the whole build.
    WordDictionary::ReadScope dictionaryRead(lexicon.dictionary);
    ChineseAnalyzer analyzer(lexicon);
    MemoryBuild built;
    Writer writer;
    try {
        writer.create(&memory, analyzer);
        writer->setMergeFactor(kRebuildMergeFactor);
        writer->setMaxBufferedDocs(kRebuildBufferedDocs);
        writer->setMaxFieldLength(kMaxFieldTerms);
    } catch (CLuceneError &e) {
        built.failure = writeFailure(libraryError(e));
        return built;
    }

    // Where the journal stands is read before the records: a change made
    // meanwhile is then applied once more by the next follow, never missed.
    built.stamp = {kb.journalEnd(), newBuildName()};
    built.complete = true;
    try {
        addEverything(*writer.operator->(), kb, lexicon, progress);
    } catch (const DbError &e) {
        built.complete = false;
        built.failure = kb.describeFailure(e.description());
    } catch (CLuceneError &e) {
        built.complete = false;
        built.failure = writeFailure(libraryError(e));
    }

    QString closeError;
    try {
        writer->optimize();
    } catch (CLuceneError &e) {
        closeError = libraryError(e);
    }
    if (!writer.close(&closeError) || !closeError.isEmpty()) {
        if (built.complete)
            built.failure = writeFailure(closeError);
        built.complete = false;
    }
    built.closed = closeError.isEmpty();
    return built;
}

// Documents in the index of `folder` (records and topics); 0 when it cannot be read.
int indexedDocuments(const QString &folder) {
    try {
        const ClosingHandle<lucene::index::IndexReader> reader(
            lucene::index::IndexReader::open(QFile::encodeName(folder).constData()));
        return reader->numDocs();
    } catch (CLuceneError &e) {
        qCWarning(lcAnswer) << "index" << folder << "cannot be counted:" << e.what();
        return 0;
    }
}

// The documents of these records and topics, as their rows are now. Throws
// DbError or CLuceneError.
void putDocuments(IndexWriter &writer, KnowledgeBase &kb, Lexicon &lexicon, const std::vector<KbChange> &changes) {
    // Each record or topic once, as its row is now.
    std::set<std::pair<int, int>> done;
    for (const KbChange &c : changes) {
        if (!done.insert({int(c.item), c.id}).second)
            continue;
        const QString id = QString::number(c.id);
        if (c.item == ChangedItem::Topic) {
            deleteDocumentsOf(writer, field::topicId, id);
            const RowSet rows = kb.selectTopic(c.id);
            rows.throwIfFailed();
            if (!rows.isEmpty())
                addTopicDocument(writer, rows.at(0));
            continue;
        }
        deleteDocumentsOf(writer, field::id, id);
        const RowSet rows = kb.selectQuestion(c.id);
        rows.throwIfFailed();
        // The records a rebuild indexes: PARENT above 0.
        if (!rows.isEmpty() && !rows.at(0).isNull(u"PARENT") && rows.at(0).integer(u"PARENT") > 0)
            addRecordDocument(writer, rows.at(0), lexicon);
    }
}

} // namespace

IndexBuilder::IndexBuilder(KnowledgeBase &kb, QString indexFolder, MessageSink &messages, Lexicon &lexicon)
    : m_kb(kb), m_folder(std::move(indexFolder)), m_messages(messages), m_lexicon(lexicon) {}

IndexBuilder::~IndexBuilder() {
    if (m_aside.valid())
        QDir(m_aside.get().staging).removeRecursively();
}

void IndexBuilder::waitForAside() const {
    if (m_aside.valid())
        m_aside.wait();
}

bool IndexBuilder::rebuildIndex(Progress &progress) {
    progress.start();
    const Status built = rebuild(progress);
    if (!built) {
        m_messages.message(built.reason());
        m_messages.message(QString::fromUtf16(kRebuildFailed));
    }
    progress.end();
    return built.ok();
}

Status IndexBuilder::mayReplace() const {
    const QFileInfo live(m_folder);
    if (live.exists() && !live.isDir())
        return Status::failure(openFailure(m_folder, QStringLiteral("这个位置是一个文件，不是文件夹")));
    // A writer at work on the index (or one that died) keeps it: the new
    // index would replace what it is writing.
    const QString liveLock = m_folder + QLatin1Char('/') + QString::fromLatin1(IndexWriter::WRITE_LOCK_NAME);
    if (QFileInfo::exists(liveLock))
        return Status::failure(lockedFailure(liveLock));
    return {};
}

Status IndexBuilder::rebuild(Progress &progress) {
    qCInfo(lcAnswer) << "rebuilding the index" << m_folder;
    const Status built = rebuildInPlace(progress);
    if (built)
        qCInfo(lcAnswer) << "the index" << m_folder << "was rebuilt";
    else
        qCWarning(lcAnswer).noquote() << "the index cannot be rebuilt:" << built.reason();
    return built;
}

Status IndexBuilder::rebuildInPlace(Progress &progress) {
    if (const Status replaceable = mayReplace(); !replaceable)
        return replaceable;
    // The new index is built in memory and then written beside the old one,
    // which stays in use until the new one is complete. Only this program's
    // own writes touch the disk: a write that fails under CLucene (a full
    // disk) ends the program inside the library, past any catch.
    removeStaleRebuildFolders(m_folder);
    const std::unique_ptr<lucene::store::RAMDirectory, DirectoryRelease> memory(_CLNEW lucene::store::RAMDirectory());
    const MemoryBuild built = buildInMemory(*memory, m_kb, m_lexicon, progress);
    // What was added before a database error stays usable where there was
    // no index before; an index that works is never replaced by a part.
    if (built.complete || (built.closed && !indexExists(m_folder))) {
        QString error;
        if (!putInPlace(*memory, m_folder, error, &built.stamp))
            return Status::failure(built.complete ? error : built.failure);
    }
    return built.complete ? Status() : Status::failure(built.failure);
}

IndexBuilder::AsideBuild IndexBuilder::buildAside(KnowledgeBase &kb, Lexicon &lexicon, const QString &staging) {
    AsideBuild out;
    out.staging = staging;
    {
        const std::unique_ptr<lucene::store::RAMDirectory, DirectoryRelease> memory(
            _CLNEW lucene::store::RAMDirectory());
        NullProgress progress;
        const MemoryBuild built = buildInMemory(*memory, kb, lexicon, progress);
        out.failure = built.failure;
        if (built.complete) {
            QDir(staging).removeRecursively();
            out.ok = writeToDisk(*memory, staging, out.failure);
            if (out.ok && !writeIndexStamp(staging, built.stamp)) {
                out.ok = false;
                out.failure = stampFailure(staging);
            }
        }
    }
    if (!out.ok)
        QDir(staging).removeRecursively();
    out.userWords = lexicon.userWords;
    return out;
}

bool IndexBuilder::startAside() {
    if (!mayReplace())
        return false;  // the build at once says why
    std::shared_ptr<KnowledgeBase> sibling = m_kb.openSibling();
    if (!sibling)
        return false;
    removeStaleRebuildFolders(m_folder);
    // The worker cuts with words of its own: the same dictionary file on a
    // connection of its own, and a copy of the seller's words. The keywords
    // it meets join this thread's words when the index is taken in.
    auto lexicon = std::make_shared<Lexicon>();
    lexicon->dictionary.setFile(m_lexicon.dictionary.file());
    lexicon->userWords = m_lexicon.userWords;
    const bool dictionaryReady = m_lexicon.dictionary.ready();
    const QString staging = asideFolderOf(m_folder);
    m_aside = std::async(std::launch::async, [sibling, lexicon, dictionaryReady, staging] {
        if (dictionaryReady) {
            detail::ensureDictionary(*lexicon);
            lexicon->dictionary.setReady(lexicon->dictionary.isOpen());
        }
        return buildAside(*sibling, *lexicon, staging);
    });
    return true;
}

IndexOutcome IndexBuilder::takeAside() {
    AsideBuild built = m_aside.get();
    IndexOutcome out;
    if (built.ok) {
        const Status replaceable = mayReplace();
        QString failure = replaceable.reason();
        if (!replaceable || !installIndex(built.staging, m_folder, failure))
            out = {false, failure};
        else
            m_lexicon.userWords.addAll(built.userWords);
    } else {
        out = {false, built.failure};
    }
    // The new index's leftovers after a failure, or the old index after the
    // exchange.
    QDir(built.staging).removeRecursively();
    out.rebuilt = true;
    return out;
}

bool IndexBuilder::addToIndex(const QString &id, const QString &question, const QString &answer) {
    // A write that fails under CLucene (a full disk) ends the program inside
    // the library: the record, already in the knowledge base, goes into the
    // index with the next rebuild instead.
    const QString shortage = roomShortage(m_folder, folderBytes(m_folder) + kAddSpareBytes);
    if (!shortage.isEmpty()) {
        m_messages.message(openFailure(m_folder, shortage));
        m_messages.message(QString::fromUtf16(kAddFailed));
        return false;
    }
    try {
        detail::ensureDictionary(m_lexicon);
        WordDictionary::ReadScope dictionaryRead(m_lexicon.dictionary);
        ChineseAnalyzer analyzer(m_lexicon);
        Writer writer;
        writer.open(m_folder, analyzer);
        writer->setMaxFieldLength(kMaxFieldTerms);
        const QuestionParts parts = splitQuestion(question);
        for (const QString &k : parts.keywords)
            m_lexicon.userWords.addUserWord(k);
        // An edited record's old wording must not answer any more.
        if (!id.isEmpty())
            deleteDocumentsOf(*writer.operator->(), field::id, id);
        Document doc = questionDocument(parts, answer);
        addField(doc, field::id, id, kKept);
        writer->addDocument(&doc);
        if (writer.close())
            return true;
    } catch (const std::exception &e) {
        qCWarning(lcAnswer) << "adding a record to the index failed:" << e.what();
    } catch (CLuceneError &e) {
        qCWarning(lcAnswer) << "adding a record to the index failed:" << e.what();
    }
    m_messages.message(QString::fromUtf16(kAddFailed));
    return false;
}

IndexOutcome IndexBuilder::followJournal() {
    IndexOutcome taken;
    if (m_aside.valid()) {
        if (m_aside.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            IndexOutcome waiting;
            waiting.aside = true;
            return waiting;
        }
        taken = takeAside();
        if (!taken.ok) {
            qCWarning(lcAnswer).noquote() << "the index built aside cannot be taken in:" << taken.reason;
            return taken;
        }
        qCInfo(lcAnswer) << "the index built aside took the place of" << m_folder;
    }
    IndexOutcome out = followStamp();
    out.rebuilt = out.rebuilt || taken.rebuilt;
    if (!out.ok)
        qCWarning(lcAnswer).noquote() << "the index cannot follow the knowledge base:" << out.reason;
    else if (out.applied > 0)
        qCDebug(lcAnswer) << "the index follows" << out.applied << "changes";
    if (out.aside)
        qCInfo(lcAnswer) << "the index is being built again aside";
    return out;
}

IndexOutcome IndexBuilder::followStamp() {
    IndexOutcome out;
    if (!indexExists(m_folder))
        return out;  // nothing to follow before the first build
    const IndexStamp stamp = readIndexStamp(m_folder);
    if (stamp.sequence < 0) {
        const qint64 end = m_kb.journalEnd();
        if (end >= 0 && !writeIndexStamp(m_folder, {end, stamp.build}))
            out = {false, stampFailure(m_folder)};
        return out;
    }
    const JournalRead read = m_kb.readJournal(stamp.sequence, kJournalFollowed);
    if (!read.ok)
        return {false, m_kb.describeFailure(read.error)};
    if (read.gap || read.more) {
        if (m_rebuildAside && indexedDocuments(m_folder) > kBuildInPlace && startAside()) {
            out.aside = true;
            return out;
        }
        NullProgress progress;
        out.rebuilt = true;
        const Status built = rebuild(progress);
        out.ok = built.ok();
        out.reason = built.reason();
        return out;
    }
    if (read.changes.empty())
        return out;
    out = applyChanges(read.changes);
    if (out.ok && !writeIndexStamp(m_folder, {read.last, stamp.build}))
        out = {false, stampFailure(m_folder)};
    return out;
}

IndexOutcome IndexBuilder::applyChanges(const std::vector<KbChange> &changes) {
    const QString shortage = roomShortage(m_folder, folderBytes(m_folder) + kAddSpareBytes);
    if (!shortage.isEmpty())
        return {false, openFailure(m_folder, shortage)};
    const QString lock = m_folder + QLatin1Char('/') + QString::fromLatin1(IndexWriter::WRITE_LOCK_NAME);
    if (QFileInfo::exists(lock))
        return {false, lockedFailure(lock)};
    try {
        detail::ensureDictionary(m_lexicon);
        WordDictionary::ReadScope dictionaryRead(m_lexicon.dictionary);
        ChineseAnalyzer analyzer(m_lexicon);
        Writer writer;
        writer.open(m_folder, analyzer);
        writer->setMaxFieldLength(kMaxFieldTerms);
        putDocuments(*writer.operator->(), m_kb, m_lexicon, changes);
        QString closeError;
        if (!writer.close(&closeError))
            return {false, writeFailure(closeError)};
    } catch (const DbError &e) {
        return {false, m_kb.describeFailure(e.description())};
    } catch (CLuceneError &e) {
        return {false, writeFailure(libraryError(e))};
    } catch (const std::exception &e) {
        return {false, QString::fromLocal8Bit(e.what())};
    }
    IndexOutcome out;
    out.applied = int(changes.size());
    return out;
}

IndexStamp readIndexStamp(const QString &folder) {
    QFile file(folder + QLatin1Char('/') + kStampFile);
    IndexStamp stamp;
    if (!file.open(QIODevice::ReadOnly))
        return stamp;
    const QList<QByteArray> parts = file.read(256).trimmed().split(' ');
    bool ok = false;
    const qint64 sequence = parts.value(0).toLongLong(&ok);
    if (ok && sequence >= 0)
        stamp.sequence = sequence;
    stamp.build = QString::fromLatin1(parts.value(1));
    return stamp;
}

bool writeIndexStamp(const QString &folder, const IndexStamp &stamp) {
    QSaveFile file(folder + QLatin1Char('/') + kStampFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(stamp.sequence) + ' ' + stamp.build.toLatin1() + '\n');
    return file.commit();
}

bool createEmptyIndex(const QString &folder, QString &error) {
    const QString failed = QStringLiteral("cannot create an index in %1: %2");
    try {
        if (lucene::index::IndexReader::indexExists(QFile::encodeName(folder).constData()))
            return true;
        const QString lock = folder + QLatin1Char('/') + QString::fromLatin1(IndexWriter::WRITE_LOCK_NAME);
        if (QFileInfo::exists(lock)) {
            error = failed.arg(folder, QStringLiteral("locked by %1").arg(lock));
            return false;
        }
        // Made as a rebuild makes its index, so that a full disk fails it
        // with the reason, outside the library.
        Lexicon noWords;  // an empty index cuts nothing
        ChineseAnalyzer analyzer(noWords);
        const std::unique_ptr<lucene::store::RAMDirectory, DirectoryRelease> memory(
            _CLNEW lucene::store::RAMDirectory());
        Writer writer;
        writer.create(memory.get(), analyzer);
        QString closeError;
        if (!writer.close(&closeError)) {
            error = failed.arg(folder, closeError);
            return false;
        }
        QString why;
        if (putInPlace(*memory, folder, why))
            return true;
        error = failed.arg(folder, why);
    } catch (CLuceneError &e) {
        error = failed.arg(folder, libraryError(e));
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
