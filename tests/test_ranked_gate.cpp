// The ranked engine's gate: a logistic model fitted on the calibration's
// questions, around a prior that reads the confidence formula alone.
#include "answer/RankedAnswerEngine.h"
#include "answer/RankedGate.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

constexpr int kConfidence = 1;
constexpr int kParaphrases = 12;

GateFeatures featuresOf(double confidence, double paraphrases) {
    GateFeatures f{};
    f[0] = 1;
    f[kConfidence] = confidence;
    f[kParaphrases] = paraphrases;
    return f;
}

// Questions whose answer is right exactly when the answer has many
// paraphrases, whatever the confidence formula says.
std::vector<GateExample> decidedByParaphrases(int count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<GateExample> out;
    for (int i = 0; i < count; ++i) {
        const double paraphrases = unit(random);
        out.push_back({featuresOf(0.2 + 0.6 * unit(random), paraphrases), paraphrases > 0.5});
    }
    return out;
}

} // namespace

TEST(RankedGate, ThePriorReadsTheConfidenceFormulaAndMeetsTheFallbackAtItsConfidence) {
    const GateModel prior = GateModel::prior();
    EXPECT_EQ(fitGate({}), prior);
    EXPECT_NEAR(prior.chance(featuresOf(kGateEvenConfidence, 0)), 0.5, 1e-9);
    // The fallback threshold lets through what a confidence of 0.3 did.
    EXPECT_GE(prior.chance(featuresOf(0.3, 0)), kFallbackThreshold);
    EXPECT_LT(prior.chance(featuresOf(0.299, 0)), kFallbackThreshold);
    EXPECT_EQ(prior.chance(featuresOf(0.3, 0.9)), prior.chance(featuresOf(0.3, 0.1)));
}

TEST(RankedGate, AFewDozenQuestionsCannotTurnThePriorOverAndThousandsCan) {
    struct Case {
        int questions;
        bool learns;
    } cases[] = {{30, false}, {60, false}, {3000, true}};
    for (const Case &c : cases) {
        const GateModel m = fitGate(decidedByParaphrases(c.questions));
        // How much the paraphrases now decide, at a middling confidence.
        const double spread = m.chance(featuresOf(0.25, 0.9)) - m.chance(featuresOf(0.25, 0.1));
        if (c.learns) {
            EXPECT_GT(spread, 0.8) << c.questions;
        } else {
            EXPECT_LT(std::abs(spread), 0.3) << c.questions;
            // The confidence formula still orders the answers.
            EXPECT_GT(m.chance(featuresOf(0.6, 0.5)), m.chance(featuresOf(0.2, 0.5)) + 0.2) << c.questions;
        }
    }
}

TEST(RankedGate, AFittedGateIsRightWhereItIsSureOnQuestionsLikeTheOnesItWasFittedOn) {
    const std::vector<GateExample> fresh = [] {
        std::vector<GateExample> out = decidedByParaphrases(5000);
        return std::vector<GateExample>(out.begin() + 3000, out.end());
    }();
    struct Sure {
        int sent = 0, right = 0;
    };
    const auto sureOf = [&](const GateModel &m) {
        Sure s;
        for (const GateExample &e : fresh)
            if (m.chance(e.features) >= kFallbackThreshold) {
                ++s.sent;
                s.right += e.right ? 1 : 0;
            }
        return s;
    };
    // The prior trusts the confidence formula, which says nothing here;
    // the fitted gate has learnt what does.
    const Sure prior = sureOf(GateModel::prior());
    const Sure fitted = sureOf(fitGate(decidedByParaphrases(3000)));
    EXPECT_LT(prior.right, 0.6 * prior.sent);
    EXPECT_GT(fitted.sent, 300);
    EXPECT_GE(fitted.right, 0.95 * fitted.sent);
}

TEST(RankedGate, EachHalfIsJudgedByTheGateFittedOnTheOtherHalf) {
    // Each half of 1500 questions follows its own rule; a gate that judged
    // a question by a model fitted on that question's own half would be
    // right whatever the rules.
    struct Case {
        bool sameRule;
        bool judgedRight;
    } cases[] = {{true, true}, {false, false}};
    for (const Case &c : cases) {
        std::vector<GateExample> examples = decidedByParaphrases(3000);
        std::vector<int> half;
        for (size_t i = 0; i < examples.size(); ++i) {
            half.push_back(int(i % 2));
            if (!c.sameRule && half.back() == 1)
                examples[i].right = !examples[i].right;
        }
        const CrossFit fit = crossFitGate(examples, half);
        ASSERT_EQ(fit.chances.size(), examples.size());
        int sure = 0, right = 0;
        for (size_t i = 0; i < examples.size(); ++i)
            if (fit.chances[i] >= 0.9) {
                ++sure;
                right += examples[i].right ? 1 : 0;
            }
        ASSERT_GT(sure, 300) << c.sameRule;
        if (c.judgedRight)
            EXPECT_GT(right, 0.9 * sure);
        else
            EXPECT_LT(right, 0.1 * sure);
        // The average says what the halves say.
        const GateFeatures f = featuresOf(0.5, 0.8);
        const double logit = [](double p) { return std::log(p / (1 - p)); }(fit.average().chance(f));
        EXPECT_NEAR(logit,
                    (std::log(fit.halves[0].chance(f) / (1 - fit.halves[0].chance(f))) +
                     std::log(fit.halves[1].chance(f) / (1 - fit.halves[1].chance(f)))) / 2,
                    1e-6);
    }
}
