#pragma once
// What the answer panel lists: up to ten candidate answers for a buyer's
// new message, or the answers that match what the seller is typing, one
// line each as "N. answer". The panel and `sabeli-admin candidates` both
// list through here, so that they always agree.
#include "answer/AnswerEngine.h"

#include <QList>
#include <QString>

namespace sabeli {

// Typed-text searches list at most this many answers.
inline constexpr int kTypedTextCandidates = 10;

struct CandidateLine {
    QString text;       // "%d. %s": the 1-based position and the plain answer
    int recordId = 0;   // 0 for a line without a record
    QString formatted;  // the record's rich answer in its stored form; empty when none
    QString answer;     // the plain answer as stored
};

using CandidateLines = QList<CandidateLine>;

// The lines of a hit list, numbered from 1.
CandidateLines candidateLinesOf(const QaHitList &hits);
// The line that stands in for an empty list: "1. " and the panel default text.
CandidateLine defaultTextLine(const QString &defaultText);
// The answer of a line: its first three characters (number, point and
// blank of a one-digit number) dropped and the rest trimmed, so that line
// 10's remaining blank goes too.
QString answerOfLine(const QString &lineText);

class PanelCandidates {
public:
    explicit PanelCandidates(AnswerEngine &engine) : m_engine(engine) {}

    // A buyer's message: the ranked candidates of both knowledge bases, with
    // the buyer's topic detected, remembered and preferred. Nothing for the
    // empty message or "no" in any letter case.
    CandidateLines forQuestion(TopicContext &topics, const QString &buyer, const QString &question);
    // As forQuestion, and the default text's line when that finds nothing
    // and the text is not empty: everything a new buyer message lists.
    CandidateLines forBuyerMessage(TopicContext &topics, const QString &buyer, const QString &question,
                                   const QString &defaultText);
    // What the seller is typing: the stored answers that hold most of its
    // words, whatever their knowledge base or topic.
    CandidateLines forTypedText(const QString &text);

private:
    AnswerEngine &m_engine;
};

} // namespace sabeli
