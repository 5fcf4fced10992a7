#pragma once
// The four index searches behind every answer: topic detection, question
// matching, keyword matching and answer matching. Each search opens the index
// afresh, so a rebuild between two calls is seen by the second, and fails
// quietly (adding nothing) when there is no index or the query is rejected.
#include "answer/IndexLayout.h"
#include "answer/QaHit.h"

#include <QString>

#include <optional>

#include <functional>
#include <memory>

namespace sabeli {

// The full-text library's analyzer (answer/IndexAnalyzer.h): only known by
// name here, so that the library stays inside the answer library's files.
class IndexAnalyzer;

// What the searches need from the text layer: the word list of a text (words
// separated by single spaces) and the analyzer that cut the indexed fields.
struct TextTools {
    std::function<QString(const QString &)> wordListOf;
    std::function<std::unique_ptr<IndexAnalyzer>()> newAnalyzer;
};

// What a search looks for, filled with designated initialisers:
//   searcher.searchQuestions(hits, message, {.highestKu = 1, .preferredTopic = topic});
struct SearchOptions {
    static constexpr int kUsualThreshold = 600;
    // Question search: the per mille of their words a stored question and
    // the text must share, both ways. 500 or less and 900 or more mean the
    // usual threshold.
    int threshold = kUsualThreshold;
    // Question and answer search: at most this many hits are added. Keyword
    // search: this many of the best index hits are examined.
    int maximum = 3;
    // Question and keyword search: records whose KU is above this are passed
    // over (0: the automatic knowledge base only, 1: the manual one too).
    int highestKu = 0;
    // Question and keyword search: records of this topic go ahead with 100
    // more points; 0 means none.
    int preferredTopic = 0;
};

class QaSearcher {
public:
    // `indexFolder` is the folder of the full-text index (home + "index").
    QaSearcher(QString indexFolder, TextTools tools);

    // False for the empty text; a one-character text only when it is a CJK
    // character or a decimal digit; otherwise true when the text holds a
    // letter, a CJK character or a decimal digit.
    static bool isSearchable(const QString &text);

    // The topic id of the best-matching topic; nothing when no topic matches.
    std::optional<int> findTopic(const QString &text) const;

    // Stored questions sharing at least the threshold's per mille of their
    // words with the text both ways (kind "M", score 60..100, plus 100 in the
    // preferred topic). Examines the 20 best index hits. A record of another
    // topic than the preferred one is kept back as the fallback and added
    // only when the list is still empty at the end.
    void searchQuestions(QaHitList &hits, const QString &text, SearchOptions options) const;

    // Records whose keywords occur in the text (kind "K", score 50, plus 100
    // in the preferred topic). Records whose question holds "好", "在" or
    // "你" are never put ahead.
    void searchKeywords(QaHitList &hits, const QString &text, SearchOptions options) const;

    // Stored answers holding most of the text's words (kind "K", score per
    // mille of the text's words), among the 12 best index hits, whatever
    // their KU or topic. Reads only the maximum of the options.
    void searchAnswers(QaHitList &hits, const QString &text, SearchOptions options) const;

    // Moves the highest score to the front; ties keep the earlier hit.
    static void promoteBest(QaHitList &hits);

    // True when some hit of the list has exactly this hit's answer text.
    static bool hasAnswer(const QaHitList &hits, const QaHit &hit);

    const QString &indexFolder() const { return m_indexFolder; }
    const TextTools &tools() const { return m_tools; }

private:
    QString m_indexFolder;
    TextTools m_tools;
};

} // namespace sabeli
