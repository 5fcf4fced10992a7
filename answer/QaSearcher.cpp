/*
 * Runs the topic, question, keyword and answer searches over the full-text index and turns the
 * stored documents into QaHit candidates. Each search checks isSearchable, cuts the text into a
 * word list with TextTools and hands a query to eachDocument. eachDocument opens the index, joins
 * the words with OR and feeds the documents to a visitor lambda in relevance order. The visitors
 * filter by KU, score by the characters of the words two texts share, and place hits according to
 * the preferred topic. Hits go into the list the caller passes, so searches can be chained;
 * hasAnswer keeps repeated answer texts out, and promoteBest moves the best score to the front.
 */
#include "answer/QaSearcher.h"

#include "answer/AnswerLogging.h"
#include "answer/ClosingHandle.h"
#include "answer/IndexAnalyzer.h"
#include "answer/IndexLayout.h"
#include "text/Segmenter.h"

#include <CLucene.h>

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace sabeli {

namespace {

using lucene::document::Document;
using lucene::queryParser::QueryParser;
using lucene::search::Hits;
using lucene::search::IndexSearcher;
using lucene::search::Query;

// The stored fields of one index document.
struct StoredDoc {
    QString id, question, answer, rtf;
    int ku = 0, parent = 0, topicId = 0;
};

// A field the document lacks comes back as null and reads as the empty string.
QString storedText(const Document &doc, const wchar_t *field) {
    const wchar_t *value = doc.get(field);
    return value ? QString::fromWCharArray(value) : QString();
}

// Missing or empty numbers read as 0.
int storedNumber(const Document &doc, const wchar_t *field) {
    // Text that is not a number also reads as 0, because toInt yields 0 when it fails.
    return storedText(doc, field).trimmed().toInt();
}

// Every field is read whatever the kind of document, so a topic document gives an empty question
// and a question document gives topicId 0.
StoredDoc readDoc(const Document &doc) {
    StoredDoc d;
    d.id = storedText(doc, field::id);
    d.question = storedText(doc, field::question);
    d.answer = storedText(doc, field::answer);
    d.rtf = storedText(doc, field::rtf);
    d.ku = storedNumber(doc, field::ku);
    d.parent = storedNumber(doc, field::parent);
    d.topicId = storedNumber(doc, field::topicId);
    return d;
}

// Repeated spaces give no empty words.
QStringList wordsOf(const QString &wordList) {
    return wordList.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Counts characters rather than words, so longer words weigh more: "退货 运费" gives 2 + 2 = 4.
int lengthOf(const QStringList &words) {
    int n = 0;
    for (const QString &w : words)
        n += int(w.size());
    return n;
}

// Sum of the lengths of the query words (repeats included) found in `set`.
int coveredLength(const QStringList &queryWords, const QSet<QString> &set) {
    int n = 0;
    for (const QString &w : queryWords)
        if (set.contains(w))
            n += int(w.size());
    return n;
}

bool isOperatorWord(const QString &w) {
    return w == QLatin1String("AND") || w == QLatin1String("OR") || w == QLatin1String("NOT");
}

// A buyer's "OR" or "NOT" is a word, not an operator of the query syntax.
QString quoteOperatorWords(const QString &text) {
    // Empty parts are kept, so the join restores the original spacing.
    QStringList parts = text.split(QLatin1Char(' '));
    for (QString &p : parts)
        if (isOperatorWord(p))
            p = QLatin1Char('"') + p + QLatin1Char('"');
    return parts.join(QLatin1Char(' '));
}

// Free text for the query parser: its syntax characters are taken literally
// and white space separates words.
QString literalQueryText(const QString &text) {
    // The white space is collapsed first, so the escaped text has words separated by single
    // spaces.
    QString simplified = text.simplified();
    const std::wstring w = simplified.toStdWString();
    // The escaped text is copied into a QString before its buffer is freed.
    wchar_t *escaped = QueryParser::escape(w.c_str());
    QString out = QString::fromWCharArray(escaped);
    free(escaped);
    // The quotes are added after escaping, so they stay quotes in the query syntax.
    return quoteOperatorWords(out);
}

bool hasUnpromotedChar(const QString &question) {
    return question.contains(QChar(0x597D)) || question.contains(QChar(0x5728)) ||
           question.contains(QChar(0x4F60));  // 好 在 你
}

// KU, parent and topic id are not carried into the hit.
QaHit hitOf(const StoredDoc &d, const char *kind, int score) {
    QaHit h;
    h.id = d.id;
    h.question = d.question;
    h.answer = d.answer;
    h.rtf = d.rtf;
    h.kind = QLatin1String(kind);
    h.score = score;
    return h;
}

} // namespace

// Runs one query on a freshly opened index and hands the first `limit`
// documents to `visit` in relevance order until it returns false. No index
// yet ends it at once; a library error (a damaged index, a rejected query)
// ends it too, logged, so that "no answer" can be told from a fault.
template <typename Visit>
static void eachDocument(const QString &indexFolder, const TextTools &tools, const wchar_t *field,
                         const QString &queryText, int limit, Visit visit) {
    // Nothing is opened for an empty query or a limit of 0 or less.
    if (queryText.trimmed().isEmpty() || limit <= 0)
        return;
    try {
        const QByteArray path = indexFolder.toLocal8Bit();
        if (!lucene::index::IndexReader::indexExists(path.constData()))
            return;
        const std::unique_ptr<IndexAnalyzer> analyzer = tools.newAnalyzer();
        const ClosingHandle<IndexSearcher> searcher(_CLNEW IndexSearcher(path.constData()));
        std::unique_ptr<Query> query;
        {
            QueryParser parser(field, analyzer->get());
            // With OR, a document sharing any word is found; the visitors do the strict filtering.
            parser.setDefaultOperator(QueryParser::OR_OPERATOR);
            const std::wstring w = queryText.toStdWString();
            query.reset(parser.parse(w.c_str()));
        }
        if (query) {
            std::unique_ptr<Hits> hits(searcher->search(query.get()));
            // The visit count is the smaller of the limit and the number of hits.
            const int n = std::min<int>(limit, int(hits->length()));
            for (int i = 0; i < n; ++i)
                if (!visit(readDoc(hits->doc(i))))
                    break;
        }
    } catch (CLuceneError &e) {
        qCWarning(lcAnswer) << "index search failed in" << indexFolder << ':' << e.what();
        // The query text goes to debug output only, apart from the warning.
        qCDebug(lcAnswer) << "the query was" << queryText;
    } catch (const std::exception &e) {
        qCWarning(lcAnswer) << "index search failed in" << indexFolder << ':' << e.what();
    }
}

QaSearcher::QaSearcher(QString indexFolder, TextTools tools)
    : m_indexFolder(std::move(indexFolder)), m_tools(std::move(tools)) {}

// For example "5" is searchable, "a" is not, "ab" is, and "?!" is not.
bool QaSearcher::isSearchable(const QString &text) {
    if (text.isEmpty())
        return false;
    auto wordChar = [](QChar c) { return isCjk(c) || c.isDigit(); };
    if (text.size() == 1)
        return wordChar(text.at(0));
    return std::any_of(text.begin(), text.end(),
                       [&](QChar c) { return c.isLetter() || wordChar(c); });
}

std::optional<int> QaSearcher::findTopic(const QString &text) const {
    if (!isSearchable(text))
        return std::nullopt;
    std::optional<int> topic;
    const QString words = m_tools.wordListOf(text);
    // Only topic documents carry the topic field, so the first hit's topicid is taken and the
    // visitor stops the walk at once.
    eachDocument(m_indexFolder, m_tools, field::topic, quoteOperatorWords(words), 1,
                 [&](const StoredDoc &d) {
                     topic = d.topicId;
                     return false;
                 });
    return topic;
}

void QaSearcher::searchQuestions(QaHitList &hits, const QString &text, SearchOptions options) const {
    if (!isSearchable(text))
        return;
    // A threshold of 950 or 450 becomes 600; a threshold of 700 stays 700.
    const int threshold = options.threshold >= 900 || options.threshold <= 500
                              ? SearchOptions::kUsualThreshold
                              : options.threshold;
    const int highestKu = options.highestKu;
    const int preferredTopic = options.preferredTopic;
    const QString words = m_tools.wordListOf(text);
    const QStringList queryWords = wordsOf(words);
    const int q = lengthOf(queryWords);
    std::optional<QaHit> fallback;
    int counted = 0;
    eachDocument(m_indexFolder, m_tools, field::question, quoteOperatorWords(words), 20,
                 [&](const StoredDoc &d) {
                     // A record passed over here does not count toward the maximum.
                     if (d.ku > highestKu)
                         return true;
                     // The stored question is cut by the same word list function, so both sides
                     // are compared in the same words.
                     const QStringList docWords = wordsOf(m_tools.wordListOf(d.question.trimmed()));
                     const int dl = lengthOf(docWords);
                     const QSet<QString> set(docWords.begin(), docWords.end());
                     const int m = coveredLength(queryWords, set);
                     // This check comes before the divisions below, which would otherwise divide
                     // by zero.
                     if (dl == 0 || q == 0)
                         return true;
                     // u is the share of the stored question the text covers, and t is the share
                     // of the text covered. With the query "退货 运费 多少" (q = 6) and the stored
                     // question "退货 运费" (dl = 4), m = 4, so u = 1000 and t = 666. Both pass 600,
                     // and the score is 100.
                     const int u = m * 1000 / dl;
                     const int t = m * 1000 / q;
                     if (u < threshold || t < threshold)
                         return true;
                     QaHit hit = hitOf(d, "M", u / 10);
                     // Only the first hit of another topic is kept as the fallback, and it is not
                     // counted.
                     if (preferredTopic != 0 && d.parent != preferredTopic) {
                         if (!fallback)
                             fallback = hit;
                         return true;
                     }
                     if (preferredTopic != 0)
                         hit.score += 100;
                     hits.append(hit);
                     ++counted;
                     // The walk stops once the number of hits added reaches the maximum.
                     return counted < options.maximum;
                 });
    // The list includes hits from earlier searches, so a list that was not empty on entry never
    // gets the fallback.
    if (hits.isEmpty() && fallback)
        hits.append(*fallback);
    promoteBest(hits);
}

void QaSearcher::searchKeywords(QaHitList &hits, const QString &text, SearchOptions options) const {
    if (!isSearchable(text))
        return;
    const int highestKu = options.highestKu;
    const int preferredTopic = options.preferredTopic;
    // The list length before this search. With no preferred topic, promotable hits are inserted at
    // this position, ahead of the unpromotable ones appended at the end, and each one goes in
    // ahead of those inserted before it.
    const qsizetype n0 = hits.size();
    const QString words = m_tools.wordListOf(text);
    std::optional<QaHit> fallback;
    // Here the maximum bounds the documents examined, not the hits added.
    eachDocument(m_indexFolder, m_tools, field::keyword, quoteOperatorWords(words), options.maximum,
                 [&](const StoredDoc &d) {
                     if (d.ku > highestKu)
                         return true;
                     QaHit hit = hitOf(d, "K", 50);
                     // Duplicates are judged by answer text against the whole list, including hits
                     // from earlier searches.
                     if (hasAnswer(hits, hit))
                         return true;
                     const bool promotable = !hasUnpromotedChar(hit.question);
                     // A promotable hit of the preferred topic goes to the very front with 100
                     // more points; an unpromotable one goes to the end with no extra points.
                     if (preferredTopic != 0 && d.parent == preferredTopic) {
                         if (promotable) {
                             hit.score += 100;
                             hits.prepend(hit);
                         } else {
                             hits.append(hit);
                         }
                     } else if (preferredTopic != 0) {
                         if (!fallback)
                             fallback = hit;
                     } else if (promotable) {
                         hits.insert(n0, hit);
                     } else {
                         hits.append(hit);
                     }
                     return true;
                 });
    if (hits.isEmpty() && fallback)
        hits.append(*fallback);
    promoteBest(hits);
}

void QaSearcher::searchAnswers(QaHitList &hits, const QString &text, SearchOptions options) const {
    if (!isSearchable(text))
        return;
    // Scoring uses the word list, while the query below is built from the raw text, escaped.
    const QStringList queryWords = wordsOf(m_tools.wordListOf(text));
    const int q = lengthOf(queryWords);
    int added = 0;
    // A maximum of 0 or less skips the index, but the list is still reordered.
    if (options.maximum > 0)
        eachDocument(m_indexFolder, m_tools, field::answer, literalQueryText(text), 12,
                     [&](const StoredDoc &d) {
                         const QString trimmed = d.answer.trimmed();
                         QString bare = trimmed;
                         // Slashes are dropped before the answer is cut into words, so only the
                         // remaining text is compared.
                         bare.remove(QLatin1Char('/'));
                         const QStringList docWords = wordsOf(m_tools.wordListOf(bare));
                         const QSet<QString> set(docWords.begin(), docWords.end());
                         const int m = coveredLength(queryWords, set);
                         if (q == 0 || trimmed.isEmpty())
                             return true;
                         // For example q = 6 and m = 4 give 666, which passes the strict test
                         // against 600.
                         const int score = m * 1000 / q;
                         // The text's length as a percentage of the answer's. A text of 10
                         // characters against an answer of 20 gives 50 and passes; a text of 80 %
                         // or more of the answer's length is left out.
                         const qsizetype share = text.size() * 100 / trimmed.size();
                         if (score > 600 && share < 80) {
                             QaHit hit = hitOf(d, "K", score);
                             if (!hasAnswer(hits, hit)) {
                                 hits.append(hit);
                                 ++added;
                             }
                         }
                         // Documents that fail the tests or repeat an answer do not count toward
                         // the maximum.
                         return added < options.maximum;
                     });
    promoteBest(hits);
}

// A swap happens on each strictly higher score. Scores [50, 150, 100] become [150, 50, 100] and
// then stay as they are. A list whose scores are all 0 or less is left unchanged.
void QaSearcher::promoteBest(QaHitList &hits) {
    int best = 0;
    for (qsizetype i = 0; i < hits.size(); ++i) {
        if (hits[i].score > best) {
            best = hits[i].score;
            hits.swapItemsAt(0, i);
        }
    }
}

// The answers must match exactly, with no trimming.
bool QaSearcher::hasAnswer(const QaHitList &hits, const QaHit &hit) {
    return std::any_of(hits.begin(), hits.end(),
                       [&](const QaHit &h) { return h.answer == hit.answer; });
}

} // namespace sabeli
