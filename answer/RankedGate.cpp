#include "answer/RankedGate.h"

#include <algorithm>
#include <cmath>

namespace sabeli {

namespace {

// A share that may pass 1 when a long text covers a short one.
double share(double part, double whole) {
    return whole > 0 ? std::clamp(part / whole, 0.0, 1.5) : 0;
}

double dot(const GateFeatures &a, const GateFeatures &b) {
    double sum = 0;
    for (int i = 0; i < kGateFeatures; ++i)
        sum += a[size_t(i)] * b[size_t(i)];
    return sum;
}

double logistic(double x) {
    x = std::clamp(x, -40.0, 40.0);
    return 1 / (1 + std::exp(-x));
}

// Solves a x = b for a symmetric positive definite a (Cholesky); false
// when a is not.
bool solve(std::array<GateFeatures, kGateFeatures> a, GateFeatures &b) {
    constexpr int n = kGateFeatures;
    for (int j = 0; j < n; ++j) {
        double d = a[size_t(j)][size_t(j)];
        for (int k = 0; k < j; ++k)
            d -= a[size_t(j)][size_t(k)] * a[size_t(j)][size_t(k)];
        if (!(d > 0))
            return false;
        a[size_t(j)][size_t(j)] = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double s = a[size_t(i)][size_t(j)];
            for (int k = 0; k < j; ++k)
                s -= a[size_t(i)][size_t(k)] * a[size_t(j)][size_t(k)];
            a[size_t(i)][size_t(j)] = s / a[size_t(j)][size_t(j)];
        }
    }
    for (int i = 0; i < n; ++i) {
        double s = b[size_t(i)];
        for (int k = 0; k < i; ++k)
            s -= a[size_t(i)][size_t(k)] * b[size_t(k)];
        b[size_t(i)] = s / a[size_t(i)][size_t(i)];
    }
    for (int i = n; i-- > 0;) {
        double s = b[size_t(i)];
        for (int k = i + 1; k < n; ++k)
            s -= a[size_t(k)][size_t(i)] * b[size_t(k)];
        b[size_t(i)] = s / a[size_t(i)][size_t(i)];
    }
    return true;
}

// The negative log posterior, up to a constant.
double loss(const GateModel &model, const std::vector<GateExample> &examples, const GateModel &prior,
            double strength) {
    double sum = 0;
    for (int i = 0; i < kGateFeatures; ++i) {
        const double d = model.weights[size_t(i)] - prior.weights[size_t(i)];
        sum += strength * d * d / 2;
    }
    for (const GateExample &e : examples) {
        // log(1 + exp(-z)) for a right answer, log(1 + exp(z)) for a wrong
        // one, without overflow.
        const double z = dot(model.weights, e.features) * (e.right ? 1 : -1);
        sum += z > 0 ? std::log1p(std::exp(-z)) : -z + std::log1p(std::exp(z));
    }
    return sum;
}

} // namespace

GateFeatures gateFeatures(const Ranking &ranking, const RankedQuery &query, const RankedIndex &index) {
    GateFeatures f{};
    f[0] = 1;
    if (ranking.isEmpty())
        return f;
    const RankedAnswer &best = ranking.answers.front();
    const double margin = ranking.margin();
    double pooledAll = 0;
    for (size_t i = 0; i < ranking.answers.size() && i < size_t(kShareRecords); ++i)
        pooledAll += ranking.answers[i].pooled;
    f[1] = ranking.confidence();
    f[2] = ranking.coverage();
    // How much of the question the best record covers, and the answer as a
    // whole, and how much of the record the question covers.
    f[3] = share(best.raw, ranking.selfScore);
    f[4] = share(best.pooled, ranking.pooledSelfScore);
    f[5] = share(best.raw, index.selfScoreOf(best.record));
    f[6] = ranking.answers.size() > 1 ? std::min(1.5, ranking.answers[1].cover) : 0;
    f[7] = margin;
    f[8] = std::sqrt(margin);
    f[9] = ranking.winnerShare;
    f[10] = std::log1p(double(query.terms.size())) / 4;
    f[11] = std::log1p(ranking.selfScore) / 5;
    // Other questions of the same answer: an answer asked in many ways
    // is found by many paraphrases.
    f[12] = std::log1p(double(std::max(0, index.recordsOfAnswer(index.answerOf(best.record)) - 1))) / 3;
    f[13] = double(std::min(ranking.answers.size(), size_t(kShareRecords))) / kShareRecords;
    f[14] = pooledAll > 0 ? best.pooled / pooledAll : 0;
    return f;
}

GateModel GateModel::prior() {
    // Even odds at kGateEvenConfidence, the slope as given.
    GateModel m;
    m.weights[0] = -kGatePriorSlope * kGateEvenConfidence;
    m.weights[1] = kGatePriorSlope;
    return m;
}

double GateModel::chance(const GateFeatures &features) const {
    return logistic(dot(weights, features));
}

GateModel fitGate(const std::vector<GateExample> &examples, const GateModel &prior, double strength) {
    // Newton's method on the negative log posterior, which is convex; a
    // step is halved until it lowers the loss, since a full one from far
    // away (the prior sure of answers that are wrong) can overshoot.
    constexpr int kSteps = 100;
    constexpr int kHalvings = 30;
    constexpr double kClose = 1e-9;
    GateModel model = prior;
    double current = loss(model, examples, prior, strength);
    for (int step = 0; step < kSteps; ++step) {
        GateFeatures gradient{};
        std::array<GateFeatures, kGateFeatures> hessian{};
        for (int i = 0; i < kGateFeatures; ++i) {
            gradient[size_t(i)] = strength * (model.weights[size_t(i)] - prior.weights[size_t(i)]);
            hessian[size_t(i)][size_t(i)] = strength;
        }
        for (const GateExample &e : examples) {
            const double p = model.chance(e.features);
            const double residual = p - (e.right ? 1.0 : 0.0);
            const double curvature = p * (1 - p);
            for (int i = 0; i < kGateFeatures; ++i) {
                const double xi = e.features[size_t(i)];
                if (xi == 0)
                    continue;
                gradient[size_t(i)] += residual * xi;
                for (int j = 0; j <= i; ++j)
                    hessian[size_t(i)][size_t(j)] += curvature * xi * e.features[size_t(j)];
            }
        }
        for (int i = 0; i < kGateFeatures; ++i)
            for (int j = i + 1; j < kGateFeatures; ++j)
                hessian[size_t(i)][size_t(j)] = hessian[size_t(j)][size_t(i)];
        if (!solve(hessian, gradient))
            break;
        double scale = 1;
        GateModel next = model;
        double after = current;
        for (int h = 0; h < kHalvings; ++h, scale /= 2) {
            for (int i = 0; i < kGateFeatures; ++i)
                next.weights[size_t(i)] = model.weights[size_t(i)] - scale * gradient[size_t(i)];
            after = loss(next, examples, prior, strength);
            if (after <= current)
                break;
        }
        if (!(after <= current))
            break;
        double largest = 0;
        for (int i = 0; i < kGateFeatures; ++i)
            largest = std::max(largest, std::abs(next.weights[size_t(i)] - model.weights[size_t(i)]));
        model = next;
        current = after;
        if (largest < kClose)
            break;
    }
    return model;
}

GateModel CrossFit::average() const {
    GateModel m;
    for (int i = 0; i < kGateFeatures; ++i)
        m.weights[size_t(i)] = (halves[0].weights[size_t(i)] + halves[1].weights[size_t(i)]) / 2;
    return m;
}

CrossFit crossFitGate(const std::vector<GateExample> &examples, const std::vector<int> &half) {
    CrossFit fit;
    for (int k = 0; k < 2; ++k) {
        std::vector<GateExample> others;
        for (size_t i = 0; i < examples.size(); ++i)
            if (half[i] != k)
                others.push_back(examples[i]);
        fit.halves[k] = fitGate(others);
    }
    fit.chances.reserve(examples.size());
    for (size_t i = 0; i < examples.size(); ++i)
        fit.chances.push_back(fit.halves[half[i] != 0 ? 1 : 0].chance(examples[i].features));
    return fit;
}

} // namespace sabeli
