#pragma once
// Whether the full-text index can be searched at all. The classic engine
// finds nothing in a missing or damaged index, and without a word the seller
// would only see a robot that never answers.
#include <QString>

namespace sabeli {

// Why the index in `folder` cannot be searched; empty when it can.
QString indexProblem(const QString &folder);

// The event for a classic engine over such an index: what is wrong and how
// the seller puts it right.
QString classicIndexEvent(const QString &folder, const QString &problem);

} // namespace sabeli
