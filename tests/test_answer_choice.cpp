// The choice of one answer for a buyer message, the per-buyer topic and the
// simulated exchange, over small indexes written by the tests.
#include "IndexFixture.h"
#include "TestSupport.h"

#include "answer/AnswerChoice.h"

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::IndexedRecord;
using testsupport::IndexedTopic;

namespace {

class ChoiceTest : public ::testing::Test {
protected:
    void index(const std::vector<IndexedRecord> &records, const std::vector<IndexedTopic> &topics = {}) {
        // Rewrites the index in the searcher's folder, so each call replaces whatever an earlier
        // index() wrote.
        testsupport::writeIndex(searcher.indexFolder(), records, topics);
    }
    QString ask(const QString &buyer, const QString &message, QString *plainOut = nullptr,
                bool fontColor = false) {
        // Seeded with a marker so a test can tell whether answerForMessage wrote the plain answer
        // at all.
        QString plain = QStringLiteral("untouched");
        const QString reply = answerForMessage(searcher, topics, fontColor, buyer, message, plain);
        if (plainOut)
            *plainOut = plain;
        return reply;
    }

    // Declared before searcher, so the temporary home exists when the searcher's index folder is
    // derived from it.
    testsupport::TempHome home;
    QaSearcher searcher{indexFolderOf(home.path()), testsupport::blankTools()};
    // Per-buyer topic memory kept across ask() calls within one test.
    TopicContext topics;
};

} // namespace

TEST_F(ChoiceTest, NoInAnyCaseIsRefusedButNoWithPunctuationIsSearched) {
    index({{"no", "the no answer"}});
    QString plain;
    // A bare "no" in any letter case, and an empty message, give no reply and leave plain
    // untouched.
    for (const char *m : {"no", "No", "NO", "nO", ""}) {
        EXPECT_EQ(ask(QStringLiteral("b"), QString::fromUtf8(m), &plain), QString()) << m;
        EXPECT_EQ(plain, QStringLiteral("untouched")) << m;
    }
    // Any other character, even a leading blank, makes the message an ordinary search.
    for (const char *m : {"no!", "no.", " no"}) {
        EXPECT_EQ(ask(QStringLiteral("b"), QString::fromUtf8(m), &plain), QStringLiteral("the no answer")) << m;
        EXPECT_EQ(plain, QStringLiteral("the no answer"));
    }
}

TEST_F(ChoiceTest, ManualAndSelfLearnedRecordsAreNeverSent) {
    index({{"aa bb", "manual", QStringLiteral("kw"), 1, 6}, {"aa bb", "learned", QStringLiteral("kw"), 1, 99999}});
    // With only the first two records, neither the question nor the keyword nor both together
    // produce a reply.
    for (const char *m : {"aa bb", "kw", "aa bb kw"})
        EXPECT_EQ(ask(QStringLiteral("b"), QString::fromUtf8(m)), QString()) << m;
    index({{"aa bb", "manual", QStringLiteral("kw"), 1, 6}, {"aa bb", "learned", {}, 1, 99999},
           {"aa bb cc", "automatic", QStringLiteral("kw"), 0, 2}});
    // The third record, with 0 in its fourth field, answers both by question and by keyword.
    EXPECT_EQ(ask(QStringLiteral("b"), QStringLiteral("aa bb")), QStringLiteral("automatic"));
    EXPECT_EQ(ask(QStringLiteral("b"), QStringLiteral("kw")), QStringLiteral("automatic"));
}

TEST_F(ChoiceTest, KeywordsAreConsultedOnlyWhenNoQuestionQualifies) {
    index({{"aa bb", "question answer", {}, 0, 2}, {"zz", "keyword answer", QStringLiteral("aa"), 0, 3}},
          {{3, QStringLiteral("aa")}});
    // "aa" names topic 3, where the keyword record lives (it would score 150),
    // but the question record (fallback, score 100) is found first.
    EXPECT_EQ(ask(QStringLiteral("b"), QStringLiteral("aa bb")), QStringLiteral("question answer"));
    // Here the question record no longer qualifies, so the keyword record is used.
    EXPECT_EQ(ask(QStringLiteral("c"), QStringLiteral("aa xx yy")), QStringLiteral("keyword answer"));
}

TEST_F(ChoiceTest, TheTopicIsRememberedPerBuyer) {
    index({{"how long", "by post", {}, 0, 5}, {"how long", "by refund", {}, 0, 3}},
          {{5, QStringLiteral("parcel courier")}, {3, QStringLiteral("refund broken")}});
    // A message naming a topic's words returns nothing but records that topic for the buyer.
    EXPECT_EQ(ask(QStringLiteral("alice"), QStringLiteral("my parcel")), QString());
    EXPECT_EQ(ask(QStringLiteral("bob"), QStringLiteral("it is broken")), QString());
    // The remembered topic is kept as its number in text form.
    EXPECT_EQ(topics.topicText(QStringLiteral("alice")), QStringLiteral("5"));
    EXPECT_EQ(topics.topicText(QStringLiteral("bob")), QStringLiteral("3"));
    // Two rounds show the topic sticks across messages, and the buyers' topics stay separate.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ask(QStringLiteral("alice"), QStringLiteral("how long")), QStringLiteral("by post"));
        EXPECT_EQ(ask(QStringLiteral("bob"), QStringLiteral("how long")), QStringLiteral("by refund"));
    }
    // A message naming another topic moves the buyer there.
    EXPECT_EQ(ask(QStringLiteral("alice"), QStringLiteral("how long refund")), QString());
    // After the earlier message named refund, alice is in topic 3.
    EXPECT_EQ(ask(QStringLiteral("alice"), QStringLiteral("how long")), QStringLiteral("by refund"));
    // A buyer never seen has no topic, not topic 0.
    EXPECT_EQ(topics.topicText(QStringLiteral("carol")), QString());
}

TEST_F(ChoiceTest, FontColourSwitchChoosesRichOrPlainText) {
    const QString rtf = QStringLiteral("{\\rtf1\\ansi /!b0/!fc}");
    // Rich text is known by its content: blanks before the mark and its
    // letter case do not hide it, and a column that holds no rich text
    // sends the plain answer.
    index({{"rich", "plain of rich", {}, 0, 1, "1", rtf},
           {"flat", "only plain", {}, 0, 1, "2", {}},
           {"spaced", "plain of spaced", {}, 0, 1, "3", QStringLiteral(" \r\n\t{\\RTF1\\ansi /!b0}")},
           {"junk", "plain of junk", {}, 0, 1, "4", QStringLiteral("<b>not rich</b> {\\rtf1 x}")}});
    struct Case {
        const char *message;
        bool fontColor;
        QString reply;
        QString plain;
    } cases[] = {
        {"rich", true, rtf, QStringLiteral("plain of rich")},
        {"rich", false, QStringLiteral("plain of rich"), QStringLiteral("plain of rich")},
        {"flat", true, QStringLiteral("only plain"), QStringLiteral("only plain")},
        {"spaced", true, QStringLiteral("{\\rtf1\\ansi /!b0}"), QStringLiteral("plain of spaced")},
        {"junk", true, QStringLiteral("plain of junk"), QStringLiteral("plain of junk")},
        {"none", true, QString(), QStringLiteral("untouched")},
    };
    // Each case checks both the sent reply and the plain text written back.
    for (const Case &c : cases) {
        QString plain;
        EXPECT_EQ(ask(QStringLiteral("b"), QString::fromUtf8(c.message), &plain, c.fontColor), c.reply)
            << c.message << c.fontColor;
        EXPECT_EQ(plain, c.plain) << c.message;
    }
}

TEST_F(ChoiceTest, NoIndexGivesAnEmptyReply) {
    QString plain;
    EXPECT_EQ(ask(QStringLiteral("b"), QStringLiteral("aa"), &plain), QString());
    EXPECT_EQ(plain, QStringLiteral("untouched"));
    // A failed search records no topic for the buyer.
    EXPECT_EQ(topics.size(), 0);
}

TEST_F(ChoiceTest, SimulatedExchangeTranscript) {
    index({{"aa bb", "auto answer", {}, 0, 2}, {"cc", "manual answer", {}, 1, 6},
           {"zz", "keyword answer", QStringLiteral("kk"), 0, 3}, {"dd", "in topic four", {}, 0, 4},
           {"dd", "in topic three", {}, 0, 3}},
          {{3, QStringLiteral("refund")}});
    SimulatedExchange ex(searcher);
    // The brackets hold the message as searched: empty here, and "aa, bb" shows as "aa bb".
    EXPECT_EQ(ex.send(QString(), false),
              QStringLiteral("您说：\r\n (" ")\r\n\r\n机器人：\r\n没找到答案\r\n\r\n"));
    EXPECT_EQ(ex.send(QStringLiteral("aa, bb"), true),
              QStringLiteral("您说：\r\naa, bb (aa bb)\r\n\r\n机器人：\r\nauto answer\r\n\r\n"));
    // The manual knowledge base answers only outside auto-send mode.
    EXPECT_EQ(ex.send(QStringLiteral("cc"), true),
              QStringLiteral("您说：\r\ncc (cc)\r\n\r\n机器人：\r\n没找到答案\r\n\r\n"));
    EXPECT_EQ(ex.send(QStringLiteral("cc"), false),
              QStringLiteral("您说：\r\ncc (cc)\r\n\r\n机器人：\r\nmanual answer\r\n\r\n"));
    // "no" is not refused here, and keyword hits join question hits.
    EXPECT_EQ(ex.send(QStringLiteral("kk"), false),
              QStringLiteral("您说：\r\nkk (kk)\r\n\r\n机器人：\r\nkeyword answer\r\n\r\n"));
    // A keyword hit from topic 3 does not set the exchange's topic; only naming the topic does.
    EXPECT_EQ(ex.topic(), 0);
    // The exchange's own topic sticks once a message names it.
    EXPECT_EQ(ex.send(QStringLiteral("refund"), false),
              QStringLiteral("您说：\r\nrefund (refund)\r\n\r\n机器人：\r\n没找到答案\r\n\r\n"));
    EXPECT_EQ(ex.topic(), 3);
    // Both "dd" records match; topic 3's record wins once the exchange is in topic 3.
    EXPECT_TRUE(ex.send(QStringLiteral("dd"), false).endsWith(QStringLiteral("in topic three\r\n\r\n")));
    // Counts all seven send() calls so far, the empty one included.
    EXPECT_EQ(ex.transcript().count(QStringLiteral("您说：")), 7);
    EXPECT_TRUE(ex.transcript().startsWith(QStringLiteral("您说：\r\n ()\r\n\r\n")));
}

TEST_F(ChoiceTest, SimulatedExchangeShowsTheBetterOfQuestionAndKeywordHits) {
    // A question hit scores at least 60, a keyword hit 50; the topic adds 100 to either.
    index({{"aa bb cc", "question answer", {}, 0, 2}, {"zz", "keyword answer", QStringLiteral("aa"), 0, 3}},
          {{3, QStringLiteral("refund")}});
    SimulatedExchange ex(searcher);
    // Outside a topic, the question hit (at least 60) beats the keyword hit (50).
    EXPECT_TRUE(ex.send(QStringLiteral("aa bb"), false).endsWith(QStringLiteral("question answer\r\n\r\n")));
    ex.send(QStringLiteral("refund"), false);
    // In topic 3 the keyword hit scores 50 + 100 = 150 and beats the question record, whose topic
    // is 2.
    EXPECT_TRUE(ex.send(QStringLiteral("aa bb"), false).endsWith(QStringLiteral("keyword answer\r\n\r\n")));
}
