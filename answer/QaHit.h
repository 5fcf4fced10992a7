#pragma once
// One candidate answer found in the full-text index.
#include <QList>
#include <QString>

namespace sabeli {

struct QaHit {
    QString id;        // record id as stored in the index; may be empty
    QString question;  // the question without its keywords
    QString answer;    // plain answer
    QString rtf;       // rich answer in its stored "/!" form; empty when there is none
    QString kind;      // "M": question match; "K": keyword or answer match
    int score = 0;     // larger is better

    bool operator==(const QaHit &) const = default;
};

// A list of candidates. The list owns its hits by value: emptying it frees them.
using QaHitList = QList<QaHit>;

} // namespace sabeli
