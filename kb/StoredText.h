#pragma once
// How the editors store questions, keywords and rich answers in t_qa.
#include <QString>

namespace sabeli {

// Stands in for every apostrophe of a question or answer saved by an editor;
// it is never turned back.
inline constexpr char16_t kApostropheSubstitute = u'\u275C';

// The text with every apostrophe replaced by kApostropheSubstitute.
QString replaceApostrophes(QString text);

// The RTF column keeps every backslash-apostrophe (the \'hh escape) as "/!".
QString toStoredRtf(QString rtf);
QString fromStoredRtf(QString stored);

// The stored rich answer as it goes to a buyer: the RTF column's text when it
// is rich text by its content (blanks before "{\rtf" and any letter case of
// it allowed), from its mark on, the mark written as every reader knows it;
// empty when the column holds no rich text, so that the plain answer goes.
QString sendableRichAnswer(const QString &stored);

// The placeholder that stands in an empty keywords box; a keywords text that
// holds it counts as no keywords.
inline constexpr const char16_t *kKeywordPlaceholder = u"多个关键词用空格分隔";

// The question as stored: the keywords (typed separated by blanks) follow
// behind "||", every blank of them turned into "||". Repeated blanks leave
// empty pieces, which the readers skip.
QString packQuestion(const QString &question, const QString &keywords);

} // namespace sabeli
