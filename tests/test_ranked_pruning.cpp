// The ranked index skips the postings that cannot change a ranking; what it
// returns must be exactly what scoring every posting returns: the same
// answers in the same order with the same scores to the last bit, and the
// same share, for every kind of option, also after records were edited and
// removed in place (a term's bounds then are older than its postings).
#include "answer/RankedIndex.h"
#include "text/MatchNormaliser.h"

#include <gtest/gtest.h>

#include <random>

using namespace sabeli;

namespace {

// A knowledge base where many records share most of their characters: a
// few products named by common characters, each asked about in several
// ways, answers shared by groups of records, keywords on some, a manual
// base and several topics.
class Shop {
public:
    explicit Shop(unsigned seed) : m_rng(seed) {}

    QString pick(const QStringList &from) { return from[int(m_rng() % unsigned(from.size()))]; }

    RankedRecord record(int id) {
        static const QStringList products{"西湖龙井", "安溪铁观音", "武夷大红袍", "云南普洱", "洞庭碧螺春", "黄山毛峰",
                                          "信阳毛尖", "祁门红茶", "六安瓜片", "福鼎白茶", "凤凰单丛", "正山小种"};
        static const QStringList grades{"", "特级", "一级", "礼盒", "2023年", "2024年", "500g"};
        static const QStringList asks{"有货吗", "多少钱", "怎么泡", "包邮吗", "能退货吗", "保质期多久", "发什么快递",
                                      "几天能到", "有发票吗", "口感怎么样", "是新茶吗", "怎么保存"};
        RankedRecord r;
        r.id = id;
        r.question = pick(products) + pick(grades) + pick(asks);
        if (m_rng() % 4 == 0)
            r.keywords << pick(asks).left(2);
        // Groups of records share an answer, as paraphrases of one do.
        r.answer = QStringLiteral("答案%1").arg(m_rng() % 300);
        r.ku = m_rng() % 8 == 0 ? 1 : 0;
        r.parent = 1 + int(m_rng() % 5);
        return r;
    }

    QString message() {
        static const QStringList openers{"", "亲，", "请问", "老板"};
        static const QStringList extra{"", "吗", "呢", "啊啊", "还有", "特级礼盒", "abc123"};
        RankedRecord r = record(0);
        QString text = pick(openers) + r.question + pick(extra);
        if (m_rng() % 3 == 0)  // a word dropped
            text.remove(int(m_rng() % unsigned(text.size())), 2);
        return text;
    }

    unsigned next() { return m_rng(); }

private:
    std::mt19937 m_rng;
};

void expectSameRanking(const RankedIndex &index, const RankedQuery &query, const RankOptions &options,
                       const QString &text) {
    const Ranking pruned = index.rank(query, options);
    const Ranking every = index.rankEveryPosting(query, options);
    SCOPED_TRACE(text.toStdString());
    ASSERT_EQ(pruned.answers.size(), every.answers.size());
    for (size_t i = 0; i < every.answers.size(); ++i) {
        EXPECT_EQ(pruned.answers[i].record, every.answers[i].record) << "place " << i;
        EXPECT_EQ(pruned.answers[i].score, every.answers[i].score) << "place " << i;
        EXPECT_EQ(pruned.answers[i].raw, every.answers[i].raw) << "place " << i;
    }
    EXPECT_EQ(pruned.winnerShare, every.winnerShare);
    EXPECT_EQ(pruned.confidence(), every.confidence());
}

TEST(RankedIndexPruning, RanksExactlyAsScoringEveryPosting) {
    Shop shop(20261217u);
    MatchNormaliser normaliser;
    std::vector<RankedRecord> records;
    for (int id = 1; id <= 6000; ++id)
        records.push_back(shop.record(id));
    RankedIndex index;
    index.build(records, {}, normaliser);

    const RankOptions kinds[] = {
        {},
        {.highestKu = 1},
        {.preferredTopic = 3},
        {.highestKu = 1, .preferredTopic = 2, .maxAnswers = 1},
        {.maxAnswers = 25},
    };
    int pruningMattered = 0;
    for (int round = 0; round < 3; ++round) {
        for (int m = 0; m < 150; ++m) {
            const QString text = shop.message();
            const RankedQuery query = index.prepare(text, normaliser);
            for (const RankOptions &options : kinds)
                expectSameRanking(index, query, options, text);
            pruningMattered += index.rank(query, {}).answers.size() == kCandidateAnswers ? 1 : 0;
        }
        // Each record asked by its keywords alone, as the threshold's
        // derivation does.
        for (int m = 0; m < 100; ++m) {
            const int position = int(shop.next() % unsigned(index.size()));
            if (!index.isLive(position))
                continue;
            const RankedRecord &r = index.record(position);
            const QString text = r.question + r.keywords.join(QLatin1Char(' '));
            expectSameRanking(index, index.prepare(text, normaliser),
                              {.highestKu = 0, .leaveOutQuestionOf = position}, text);
            // And as a question the knowledge base does not hold.
            expectSameRanking(index, index.prepare(r.question, normaliser),
                              {.highestKu = 0, .leaveOutAnswerOf = position}, r.question);
        }
        // Edits and removals in place leave bounds from records now gone.
        for (int e = 0; e < 500; ++e) {
            const int id = 1 + int(shop.next() % 6000);
            if (shop.next() % 3 == 0)
                index.remove(id);
            else
                index.upsert(shop.record(id), normaliser);
        }
    }
    EXPECT_GT(pruningMattered, 300);  // most messages fill the candidate list
}

} // namespace
