#pragma once
// Checks of the usage statistics that hold on every engine: each is given a
// way to open one more connection to the same store (a seat).
#include "kb/KnowledgeBase.h"
#include "kb/KbStatistics.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <memory>
#include <thread>

namespace testsupport {

using OpenSeat = std::function<std::unique_ptr<sabeli::KnowledgeBase>()>;

// Two seats counting the same question and the same record at once lose no
// count, and nothing of it looks like a change of the records.
inline void expectSeatsCountTogether(const OpenSeat &open) {
    using namespace sabeli;
    auto a = open();
    auto b = open();
    ASSERT_TRUE(a && b);
    const quint64 changesBefore = a->changeCount();
    constexpr int kEach = 60;
    const auto count = [](KnowledgeBase *kb, int seat, int *failures) {
        KbStatistics stats(*kb);
        for (int i = 0; i < kEach; ++i) {
            if (!stats.countUnanswered(QStringLiteral("包邮吗"), QStringLiteral("包邮吗？"), 7, 1000 + seat * 100 + i))
                ++*failures;
            if (!stats.countAutomaticSend(42, 2000 + i) || !stats.countPanelChoice(42, 1500))
                ++*failures;
        }
    };
    int failuresA = 0, failuresB = 0;
    std::thread first(count, a.get(), 0, &failuresA);
    std::thread second(count, b.get(), 1, &failuresB);
    first.join();
    second.join();
    EXPECT_EQ(failuresA + failuresB, 0) << a->lastError().toStdString() << b->lastError().toStdString();
    EXPECT_EQ(a->changeCount(), changesBefore);

    KbStatistics stats(*a);
    const auto rows = stats.unanswered();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].times, 2 * kEach);
    EXPECT_EQ(rows[0].firstAt, 1000);
    EXPECT_EQ(rows[0].lastAt, 1100 + kEach - 1);
    EXPECT_EQ(rows[0].bestRecord, 7);
    EXPECT_EQ(rows[0].question, QStringLiteral("包邮吗？"));
    const auto used = stats.usage();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].record, 42);
    EXPECT_EQ(used[0].automatic, 2 * kEach);
    EXPECT_EQ(used[0].chosen, 2 * kEach);
    EXPECT_EQ(used[0].lastAt, 2000 + kEach - 1);
}

// Keys and questions are parameters: awkward text comes back as written,
// too long text is cut to what the column holds, and answered questions go.
inline void expectUnansweredRoundTrip(sabeli::KnowledgeBase &kb) {
    using namespace sabeli;
    KbStatistics stats(kb);
    const QStringList texts = {QStringLiteral("it's ''; DROP TABLE t_unanswered; --"), QStringLiteral("100% _x_ \\ /!"),
                               QStringLiteral("发货时间"), QString(300, QChar(0x4E2D))};
    qint64 at = 10;
    for (const QString &t : texts)
        ASSERT_TRUE(stats.countUnanswered(t, t, 0, ++at)) << kb.lastError().toStdString();
    auto rows = stats.unanswered();
    ASSERT_EQ(rows.size(), size_t(texts.size()));
    // Newest first.
    EXPECT_EQ(rows[0].key, QString(kStatisticsTextLength, QChar(0x4E2D)));
    EXPECT_EQ(rows[1].key, texts[2]);
    EXPECT_EQ(rows[2].question, texts[1]);
    EXPECT_EQ(rows[3].question, texts[0]);
    EXPECT_EQ(stats.unanswered(2).size(), 2u);
    ASSERT_TRUE(stats.forgetUnanswered(texts[0]));
    ASSERT_TRUE(stats.forgetUnanswered(QStringLiteral("never asked")));
    rows = stats.unanswered();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.back().key, texts[1]);

    ASSERT_TRUE(stats.addNegativeExample(texts[2], 5, 100));
    ASSERT_TRUE(stats.addNegativeExample(texts[0], 6, 101));
    const auto negatives = stats.negativeExamples();
    ASSERT_EQ(negatives.size(), 2u);
    EXPECT_EQ(negatives[0].question, texts[0]);
    EXPECT_EQ(negatives[0].record, 6);
    EXPECT_EQ(negatives[1].at, 100);

    // Only the newest are kept.
    ASSERT_TRUE(stats.prune(2, 1));
    rows = stats.unanswered();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].key, texts[2]);
    ASSERT_EQ(stats.negativeExamples().size(), 1u);
    EXPECT_EQ(stats.negativeExamples()[0].record, 6);
}

} // namespace testsupport
