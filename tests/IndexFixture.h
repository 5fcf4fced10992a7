#pragma once
// A small full-text index written straight from a test, with the fields the
// searches read, and text tools where words are the runs of letters, digits
// and CJK characters between blanks and punctuation. Word lengths are then
// exactly what a test writes, so the scoring arithmetic can be checked.
#include "answer/IndexAnalyzer.h"
#include "answer/QaSearcher.h"

#include <CLucene.h>

#include <QDir>
#include <QString>

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace testsupport {

struct IndexedRecord {
    QString question;
    QString answer;
    QString keywords;  // blank-separated, or empty for none
    int ku = 0;
    int parent = 1;
    QString id;
    QString rtf;
};

struct IndexedTopic {
    int id = 0;
    QString keywords;
};

inline QString blankWords(const QString &text) {
    QString out;
    for (QChar c : text)
        out += (c.isLetterOrNumber() ? c : QLatin1Char(' '));
    return out.simplified();
}

// Tokens are the runs of letters and digits, as blankWords cuts them.
class WordTokenizer : public lucene::analysis::CharTokenizer {
public:
    using CharTokenizer::CharTokenizer;

protected:
    bool isTokenChar(const TCHAR c) const override { return QChar::isLetterOrNumber(char32_t(c)); }
};

class WordAnalyzer : public lucene::analysis::Analyzer {
public:
    lucene::analysis::TokenStream *tokenStream(const TCHAR *, lucene::util::Reader *reader) override {
        return new WordTokenizer(reader);
    }
    lucene::analysis::TokenStream *reusableTokenStream(const TCHAR *, lucene::util::Reader *reader) override {
        auto *t = static_cast<WordTokenizer *>(getPreviousTokenStream());
        if (!t) {
            t = new WordTokenizer(reader);
            setPreviousTokenStream(t);
        } else {
            t->reset(reader);
        }
        return t;
    }
};

inline sabeli::TextTools blankTools() {
    sabeli::TextTools t;
    t.wordListOf = blankWords;
    t.newAnalyzer = [] { return sabeli::IndexAnalyzer::make<WordAnalyzer>(); };
    return t;
}

// Replaces whatever index is in `folder` with these documents.
inline void writeIndex(const QString &folder, const std::vector<IndexedRecord> &records,
                       const std::vector<IndexedTopic> &topics = {}) {
    using lucene::document::Document;
    using lucene::document::Field;
    QDir().mkpath(folder);
    WordAnalyzer analyzer;
    const QByteArray path = folder.toLocal8Bit();
    lucene::index::IndexWriter writer(path.constData(), &analyzer, true);
    auto add = [](Document &doc, const wchar_t *name, const QString &value, int flags) {
        const std::wstring w = value.toStdWString();
        doc.add(*new Field(name, w.c_str(), flags));
    };
    const int text = int(Field::STORE_YES) | int(Field::INDEX_TOKENIZED);
    const int word = int(Field::STORE_YES) | int(Field::INDEX_UNTOKENIZED);
    for (const IndexedRecord &r : records) {
        Document doc;
        add(doc, L"question", r.question, text);
        add(doc, L"answer", r.answer, text);
        if (!r.keywords.isEmpty())
            add(doc, L"keyword", r.keywords + QLatin1Char(' '), int(Field::STORE_NO) | int(Field::INDEX_TOKENIZED));
        add(doc, L"id", r.id, word);
        add(doc, L"ku", QString::number(r.ku), word);
        add(doc, L"parent", QString::number(r.parent), word);
        if (!r.rtf.isEmpty())
            add(doc, L"rtf", r.rtf, word);
        writer.addDocument(&doc);
    }
    for (const IndexedTopic &t : topics) {
        Document doc;
        add(doc, L"topic", t.keywords, int(Field::STORE_NO) | int(Field::INDEX_TOKENIZED));
        add(doc, L"topicid", QString::number(t.id), word);
        writer.addDocument(&doc);
    }
    writer.optimize();
    writer.close();
}

} // namespace testsupport
