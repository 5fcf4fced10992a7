/*
 * Feeds CLucene with tokens from TokenScanner. On the first next() a tokenizer reads its whole
 * reader into m_wide, hands that text to the scanner as a QString, and then copies each scanned
 * token into the library's Token with its offsets and type name. The analyzer either makes a fresh
 * tokenizer per call or keeps one and points it at each new reader; reset(reader) only clears
 * m_loaded, so loading is put off to the next next().
 */
#include "text/ChineseAnalyzer.h"

#include "text/Segmenter.h"
#include "text/WideText.h"

namespace sabeli {

ChineseTokenizer::ChineseTokenizer(lucene::util::Reader *reader, Lexicon &lexicon)
    : lucene::analysis::Tokenizer(reader), m_lexicon(lexicon), m_scanner(lexicon) {}

ChineseTokenizer::~ChineseTokenizer() = default;

// m_loaded is set before reading, so a reader that fails or is empty is not read again. A null
// input gives the scanner an empty text.
void ChineseTokenizer::load() {
    m_loaded = true;
    m_wide.clear();
    if (input) {
        const wchar_t *chunk = nullptr;
        for (;;) {
            // The reader lends its own buffer through `chunk`, up to 4096 wide characters at a
            // time, and returns 0 or less at the end; each chunk is appended before the next read.
            const int32_t n = input->read(chunk, 1, 4096);
            if (n <= 0)
                break;
            m_wide.append(chunk, size_t(n));
        }
    }
    m_scanner.reset(fromWide(m_wide));
}

// Returns null once the scanner is exhausted. A caller that passes no Token gets a new one it must
// delete.
lucene::analysis::Token *ChineseTokenizer::next(lucene::analysis::Token *token) {
    if (!m_loaded)
        load();
    if (!m_scanner.next(m_current))
        return nullptr;
    if (!token)
        token = new lucene::analysis::Token();
    token->clear();
    // The scanner was reset with a QString built from m_wide, so the buffer is free to hold this
    // token's wide text.
    m_wide.clear();
    appendWide(m_wide, m_current.text);
    token->setText(m_wide.c_str(), int32_t(m_wide.size()));
    token->setStartOffset(m_current.start);
    token->setEndOffset(m_current.end);
    token->setType(tokenTypeName(m_current.type));
    return token;
}

// Empties the scanner and marks it loaded, so a next() after close returns null instead of reading
// the closed reader.
void ChineseTokenizer::close() {
    lucene::analysis::Tokenizer::close();
    m_scanner.reset(QString());
    m_loaded = true;
}

void ChineseTokenizer::reset(lucene::util::Reader *reader) {
    lucene::analysis::Tokenizer::reset(reader);
    m_loaded = false;
}

ChineseAnalyzer::ChineseAnalyzer(Lexicon &lexicon) : m_lexicon(lexicon) {}

ChineseAnalyzer::~ChineseAnalyzer() = default;

lucene::analysis::TokenStream *ChineseAnalyzer::tokenStream(const TCHAR *, lucene::util::Reader *reader) {
    return new ChineseTokenizer(reader, m_lexicon);
}

// The field name plays no part. The first call builds the tokenizer on `reader`, and later calls
// move that same object onto the new reader.
lucene::analysis::TokenStream *ChineseAnalyzer::reusableTokenStream(const TCHAR *, lucene::util::Reader *reader) {
    if (!m_reusable)
        m_reusable = std::make_unique<ChineseTokenizer>(reader, m_lexicon);
    else
        m_reusable->reset(reader);
    return m_reusable.get();
}

} // namespace sabeli
