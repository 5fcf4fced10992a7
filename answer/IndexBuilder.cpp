#include "answer/IndexBuilder.h"

#include "kb/Keywords.h"
#include "kb/KnowledgeBase.h"
#include "text/ChineseAnalyzer.h"
#include "text/Segmenter.h"
#include "text/WideText.h"

#include <CLucene.h>
#include <CLucene/store/Lock.h>

#include <QDir>
#include <QFile>

#include <memory>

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
    }
    IndexWriter *operator->() const { return m_writer; }

    // Closes the writer (and with it the directory); false with `error` set
    // when closing failed.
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
            _CLDELETE(m_writer);
        }
        if (m_dir) {
            _CLDECDELETE(m_dir);
        }
        return ok;
    }

private:
    lucene::store::FSDirectory *m_dir = nullptr;
    IndexWriter *m_writer = nullptr;
};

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
    detail::ensureDictionary(m_lexicon);
    // One read transaction on the dictionary for the whole rebuild.
    WordDictionary::ReadScope dictionaryRead(m_lexicon.dictionary);
    ChineseAnalyzer analyzer(m_lexicon);
    Writer writer;
    QString openError;
    try {
        QDir().mkpath(m_folder);
        writer.open(m_folder, analyzer, true);
        writer->setMergeFactor(kRebuildMergeFactor);
        writer->setMaxBufferedDocs(kRebuildBufferedDocs);
        writer->setMaxFieldLength(kMaxFieldTerms);
    } catch (CLuceneError &e) {
        openError = openFailure(m_folder, libraryError(e));
    } catch (const IndexLocked &locked) {
        openError = lockedFailure(locked.lockFile);
    }
    if (!openError.isEmpty()) {
        writer.close();
        m_messages.message(openError);
        m_messages.message(QString::fromUtf16(kRebuildFailed));
        progress.close();
        return false;
    }

    bool complete = true;
    QString failure;  // shown before "建立索引失败!"
    try {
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
            writer->addDocument(&doc);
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
            writer->addDocument(&doc);
            progress.stepIt();
            progress.refresh();
        }
        topics.throwIfFailed();
    } catch (const DbError &e) {
        complete = false;
        failure = e.description();
    } catch (CLuceneError &e) {
        complete = false;
        failure = QStringLiteral("索引写入错误：%1").arg(libraryError(e));
    }
    if (!complete) {
        m_messages.message(failure);
        m_messages.message(QString::fromUtf16(kRebuildFailed));
    }

    // The documents added so far stay usable in either case.
    QString closeError;
    try {
        writer->optimize();
    } catch (CLuceneError &e) {
        closeError = libraryError(e);
    }
    if (!writer.close(&closeError) || !closeError.isEmpty()) {
        if (complete) {
            m_messages.message(QStringLiteral("索引写入错误：%1").arg(closeError));
            m_messages.message(QString::fromUtf16(kRebuildFailed));
        }
        complete = false;
    }
    progress.close();
    return complete;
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
