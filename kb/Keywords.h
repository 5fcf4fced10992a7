#pragma once
// The stored-text conventions for keywords.
#include <QString>
#include <QStringList>

namespace sabeli {

// A stored question: the question itself, then its keywords after "||".
struct QuestionParts {
    QString question;      // the text before the first "||" (the whole text without one)
    QStringList keywords;  // every later non-empty piece, in order
    // The keywords each followed by one space, as the index stores them.
    QString keywordText() const;
};

// Splits at every "||"; empty keywords are skipped, an empty question is kept.
QuestionParts splitQuestion(const QString &stored);

// A topic's KEYWORD text: keywords separated by blanks, "," or "，". The first
// one names the topic; the others are returned here.
QStringList topicKeywords(const QString &keywordText);

} // namespace sabeli
