#pragma once
// The analyzer handed to the full-text library (CLucene) for indexing and for
// parsing queries. Its Chinese words are those of segmentText, so a word cut
// at query time matches the word cut at indexing time; tokens keep their
// case and no stop words are removed.
#include "text/TokenScanner.h"
#include "text/WordDictionary.h"

#include <CLucene/StdHeader.h>
#include <CLucene/util/CLStreams.h>
#include <CLucene/analysis/AnalysisHeader.h>

#include <memory>
#include <string>

namespace sabeli {

// A tokenizer over one text (one field of one document, or one query term).
// The whole reader is read on the first token; offsets count UTF-16 code
// units of that text.
class ChineseTokenizer : public lucene::analysis::Tokenizer {
public:
    explicit ChineseTokenizer(lucene::util::Reader *reader, Lexicon &lexicon);
    ~ChineseTokenizer() override;

    lucene::analysis::Token *next(lucene::analysis::Token *token) override;
    void close() override;
    // Starts over on another reader (the analyzer re-uses one tokenizer).
    void reset(lucene::util::Reader *reader) override;
    using lucene::analysis::TokenStream::reset;

private:
    void load();

    Lexicon &m_lexicon;
    TokenScanner m_scanner;
    bool m_loaded = false;
    ScannedToken m_current;
    std::wstring m_wide;
};

class ChineseAnalyzer : public lucene::analysis::Analyzer {
public:
    explicit ChineseAnalyzer(Lexicon &lexicon);
    ~ChineseAnalyzer() override;

    // A new tokenizer over `reader`; the caller deletes it (the query parser does).
    lucene::analysis::TokenStream *tokenStream(const TCHAR *fieldName, lucene::util::Reader *reader) override;
    // One tokenizer kept by the analyzer and reset on every call (the index
    // writer asks for this one and only closes it). Not thread-safe: the
    // robot analyses on one thread.
    lucene::analysis::TokenStream *reusableTokenStream(const TCHAR *fieldName,
                                                       lucene::util::Reader *reader) override;

private:
    Lexicon &m_lexicon;
    std::unique_ptr<ChineseTokenizer> m_reusable;
};

} // namespace sabeli
