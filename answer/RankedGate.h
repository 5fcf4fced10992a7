#pragma once
// The gate between a ranking and a reply the robot sends by itself: a
// logistic model over what the ranking says of its best answer, giving the
// chance that this answer is right.
//
// The model is fitted at every calibration on the knowledge base's own
// questions, held ones (asked with their own text left out) and ones it does
// not hold (asked with their whole answer left out), and on the robot replies
// sellers corrected. It starts from a prior that reads only the ranking's
// confidence formula, which holds against a few dozen questions; thousands
// can turn it over.
#include "answer/RankedIndex.h"

#include <array>
#include <vector>

namespace sabeli {

// What the gate reads of a ranking; the first is always 1.
inline constexpr int kGateFeatures = 15;
using GateFeatures = std::array<double, kGateFeatures>;

GateFeatures gateFeatures(const Ranking &ranking, const RankedQuery &query, const RankedIndex &index);

// The prior's chance of a right answer at the confidence formula's value:
// even odds at kGateEvenConfidence, rising by kGatePriorSlope per unit in
// log-odds; at the fallback confidence of 0.3 it is some 95 %.
inline constexpr double kGateEvenConfidence = 0.1;
inline constexpr double kGatePriorSlope = 14.73;
// How much the prior weighs against the questions of a calibration: with
// features of about unit size, as much as some dozens of questions.
inline constexpr double kGatePriorStrength = 5;

struct GateModel {
    GateFeatures weights{};

    // The model before any question is asked.
    static GateModel prior();
    // From 0 to 1.
    double chance(const GateFeatures &features) const;
    bool operator==(const GateModel &) const = default;
};

struct GateExample {
    GateFeatures features{};
    bool right = false;
};

// The model with the highest posterior over the examples, the prior's
// weights the mean of a normal prior of this strength.
GateModel fitGate(const std::vector<GateExample> &examples, const GateModel &prior = GateModel::prior(),
                  double strength = kGatePriorStrength);

// The gate fitted on each half of the examples and judged on the other:
// `chances[i]` is example i's chance by the gate not fitted on its half.
struct CrossFit {
    GateModel halves[2];  // halves[k] fitted without half k
    std::vector<double> chances;
    // The two halves' weights averaged: a gate that says what they say.
    GateModel average() const;
};
// `half[i]` is 0 or 1: examples asked together belong in the same half.
CrossFit crossFitGate(const std::vector<GateExample> &examples, const std::vector<int> &half);

} // namespace sabeli
