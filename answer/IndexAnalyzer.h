#pragma once
// The analyzer the full-text library cuts the index's fields and the
// queries with, in a box of the answer library's own: the searches' text
// tools hand it over by this name, so that only the answer library's CLucene
// files (and tests or benchmarks that write an index themselves) see the
// library's types.
#include <CLucene/StdHeader.h>
#include <CLucene/analysis/AnalysisHeader.h>

#include <memory>
#include <utility>

namespace sabeli {

class IndexAnalyzer {
public:
    explicit IndexAnalyzer(std::unique_ptr<lucene::analysis::Analyzer> analyzer) : m_analyzer(std::move(analyzer)) {}

    // An analyzer of type A, made from `args`.
    template <typename A, typename... Args>
    static std::unique_ptr<IndexAnalyzer> make(Args &&...args) {
        return std::make_unique<IndexAnalyzer>(std::make_unique<A>(std::forward<Args>(args)...));
    }

    lucene::analysis::Analyzer *get() const { return m_analyzer.get(); }

private:
    std::unique_ptr<lucene::analysis::Analyzer> m_analyzer;
};

} // namespace sabeli
