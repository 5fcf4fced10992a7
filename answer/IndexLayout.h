#pragma once
// The full-text index (CLucene, folder "index" of the home folder): one
// document per question/answer record and one per topic. Rebuilt whole on
// the seller's request; single records are appended when they are saved.
//
// Question/answer documents: question (stored, tokenized; the text before the
// first "||"), answer (stored, tokenized), keyword (not stored, tokenized;
// each keyword and a blank; left out when there are none), id, ku, parent
// (stored, untokenized) and rtf (stored, untokenized; only when PARENT is not
// 99999 and RTF is not NULL). Topic documents: topic (not stored, tokenized;
// KEYWORD as stored) and topicid (stored, untokenized). A document appended by
// addToIndex carries only question, answer, keyword and id.
#include <QString>

namespace sabeli {

// Field names, as the searches read them.
namespace field {
inline constexpr const wchar_t *question = L"question";
inline constexpr const wchar_t *answer = L"answer";
inline constexpr const wchar_t *keyword = L"keyword";
inline constexpr const wchar_t *id = L"id";
inline constexpr const wchar_t *ku = L"ku";
inline constexpr const wchar_t *parent = L"parent";
inline constexpr const wchar_t *rtf = L"rtf";
inline constexpr const wchar_t *topic = L"topic";
inline constexpr const wchar_t *topicId = L"topicid";
} // namespace field

// Writer settings.
inline constexpr int kRebuildMergeFactor = 1000;
inline constexpr int kRebuildBufferedDocs = 1000;
inline constexpr int kMaxFieldTerms = 10000;

// Changes read from the knowledge base's journal at once at most: more are
// cheaper to build again.
inline constexpr int kJournalFollowed = 500;

// Up to this many records a full build of an index (and the ranked engine's
// threshold) takes a few milliseconds and is done at once; above, it is done
// aside on a worker thread while the index in force answers.
inline constexpr int kBuildInPlace = 500;

// home + "index" (`home` ends with "/").
inline QString indexFolderOf(const QString &home) {
    return home + QStringLiteral("index");
}

} // namespace sabeli
