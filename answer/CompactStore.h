#pragma once
// Storage for many small runs of values (a record's terms, a record's texts)
// without a heap block and a vector's spare room for each: the runs lie in
// large blocks that never move, so a run is three numbers.
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace sabeli {

template <typename T>
class SpanStore {
public:
    struct Span {
        uint32_t block = 0;
        uint32_t offset = 0;
        uint32_t count = 0;
    };

    Span add(std::span<const T> values) {
        if (values.empty())
            return {};
        if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < values.size()) {
            m_blocks.emplace_back();
            // A run longer than a block has a block of its own size.
            m_blocks.back().reserve(std::max(kBlock, values.size()));
        }
        std::vector<T> &block = m_blocks.back();
        const Span span{uint32_t(m_blocks.size() - 1), uint32_t(block.size()), uint32_t(values.size())};
        block.insert(block.end(), values.begin(), values.end());
        m_held += values.size();
        return span;
    }

    std::span<const T> at(const Span &span) const {
        if (span.count == 0)
            return {};
        return {m_blocks[span.block].data() + span.offset, span.count};
    }

    // The run is no longer used (`span` is emptied); when half of what the
    // blocks hold is unused, the runs of `spans` are written again without
    // the unused ones, and the spans updated.
    void release(Span &span, std::vector<Span> &spans) {
        m_unused += span.count;
        span = {};
        if (m_unused > kBlock && 2 * m_unused > m_held)
            compact(spans);
    }

    // Values held, unused ones included.
    size_t held() const { return m_held; }

private:
    static constexpr size_t kBlock = size_t(1) << 16;

    void compact(std::vector<Span> &spans) {
        SpanStore<T> fresh;
        for (Span &span : spans)
            span = fresh.add(at(span));
        *this = std::move(fresh);
    }

    std::vector<std::vector<T>> m_blocks;
    size_t m_held = 0;
    size_t m_unused = 0;
};

// Distinct texts, each kept once and numbered from 0 in the order first
// added; a number stays valid for the life of the table.
class TextTable {
public:
    // The number of this text, adding it when new.
    uint32_t intern(QStringView text) {
        if (2 * (m_spans.size() + 1) > m_slots.size())
            grow();
        size_t slot = slotOf(text);
        if (m_slots[slot] != kEmpty)
            return m_slots[slot];
        const auto number = uint32_t(m_spans.size());
        m_spans.push_back(m_chars.add(std::span<const char16_t>(text.utf16(), size_t(text.size()))));
        m_slots[slot] = number;
        return number;
    }
    QStringView text(uint32_t number) const {
        const std::span<const char16_t> chars = m_chars.at(m_spans[number]);
        return QStringView(chars.data(), qsizetype(chars.size()));
    }
    size_t size() const { return m_spans.size(); }

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

    // The slot holding this text, or the empty slot where it would go.
    size_t slotOf(QStringView text) const {
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = qHash(text) & mask;; slot = (slot + 1) & mask)
            if (m_slots[slot] == kEmpty || this->text(m_slots[slot]) == text)
                return slot;
    }
    void grow() {
        m_slots.assign(std::max<size_t>(16, 2 * m_slots.size()), kEmpty);
        for (uint32_t number = 0; number < m_spans.size(); ++number)
            m_slots[slotOf(text(number))] = number;
    }

    SpanStore<char16_t> m_chars;
    std::vector<SpanStore<char16_t>::Span> m_spans;
    std::vector<uint32_t> m_slots;  // open addressing over the texts' numbers
};

} // namespace sabeli
