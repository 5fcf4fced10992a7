// What the robot counts about the knowledge base's use, on the local file:
// unanswered questions and their grouping, record usage, corrected replies.
#include "StatisticsChecks.h"
#include "TestSupport.h"
#include "kb/KnowledgeBase.h"
#include "kb/KbStatistics.h"

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::TempHome;

namespace {

struct KbStatisticsFile : ::testing::Test {
    TempHome home;
    std::unique_ptr<KnowledgeBase> open() {
        auto kb = std::make_unique<KnowledgeBase>();
        if (!kb->openLocal(localDatabasePath(home.path())))
            return nullptr;
        return kb;
    }
};

TEST_F(KbStatisticsFile, SeatsCountTogetherWithoutLosingACount) {
    testsupport::expectSeatsCountTogether([this] { return open(); });
}

TEST_F(KbStatisticsFile, QuestionsRoundTripAndTheListStaysBounded) {
    auto kb = open();
    ASSERT_TRUE(kb);
    testsupport::expectUnansweredRoundTrip(*kb);
}

TEST_F(KbStatisticsFile, AStoreThatNeverCountedListsNothingAndAReadOnlyOneRefusesQuietly) {
    auto kb = open();
    ASSERT_TRUE(kb);
    KbStatistics stats(*kb);
    EXPECT_TRUE(stats.unanswered().empty());
    EXPECT_TRUE(stats.usage().empty());
    EXPECT_TRUE(stats.negativeExamples().empty());
    kb->close();
    // A closed store: every count fails and says why, nothing throws.
    EXPECT_FALSE(stats.countUnanswered(QStringLiteral("包邮吗"), QStringLiteral("包邮吗"), 0, 1));
    EXPECT_FALSE(kb->lastError().isEmpty());
    EXPECT_FALSE(stats.countAutomaticSend(3, 1));
}

UnansweredQuestion asked(const char *key, int times, qint64 last) {
    return {QString::fromUtf8(key), QString::fromUtf8(key), times, last - 5, last, 0};
}

TEST(UnansweredGrouping, SimilarQuestionsGroupUnderTheMostAsked) {
    const std::vector<UnansweredQuestion> questions = {
        asked("请问 包邮吗", 2, 100),     asked("包邮吗", 5, 50),     asked("请问包邮不", 1, 300),
        asked("什么时候发货", 3, 200), asked("几时发货呀", 1, 400), asked("a", 1, 500),
        asked("b", 1, 10),
    };
    const auto groups = groupUnanswered(questions, UnansweredOrder::MostAsked);
    struct Expected {
        const char *head;
        int times;
        size_t members;
    };
    // "请问 包邮吗" shares both pairs of "包邮吗" (Dice 0.67) and joins it;
    // "请问包邮不" shares one (0.33) and "几时发货呀" one of "什么时候发货"'s
    // five (0.22): groups of their own. One character has no pairs.
    const Expected expected[] = {{"包邮吗", 7, 2}, {"什么时候发货", 3, 1}, {"a", 1, 1},
                                 {"几时发货呀", 1, 1}, {"请问包邮不", 1, 1}, {"b", 1, 1}};
    ASSERT_EQ(groups.size(), std::size(expected));
    for (size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(groups[i].head.key, QString::fromUtf8(expected[i].head));
        EXPECT_EQ(groups[i].times, expected[i].times);
        EXPECT_EQ(groups[i].members.size(), expected[i].members);
    }
    EXPECT_EQ(groups[0].firstAt, 45);
    EXPECT_EQ(groups[0].lastAt, 100);

    const auto newest = groupUnanswered(questions, UnansweredOrder::Newest);
    ASSERT_EQ(newest.size(), groups.size());
    EXPECT_EQ(newest[0].head.key, QStringLiteral("a"));
    EXPECT_EQ(newest[1].head.key, QStringLiteral("几时发货呀"));
    EXPECT_EQ(newest.back().head.key, QStringLiteral("b"));
}

} // namespace
