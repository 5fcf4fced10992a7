#pragma once
// Builds the word dictionary file (SQLite) from a word list in jieba's
// dict.txt format: one "word frequency tag" line per word, UTF-8.
#include <QString>

namespace sabeli {

struct DictionaryBuildResult {
    bool ok = false;
    qint64 words = 0;   // lines turned into words
    QString error;      // set when !ok: what is wrong, with the line number
};

// Reads `source` and writes `target` with the tables
//   words(wid, word, wfreq)   with the index "word" on word
//   poss(wid, pos, pfreq, pid)
// Every line gives one words row and one poss row (the tag with the word's
// frequency); duplicates are kept. The file is written under a temporary name
// beside `target` and renamed at the end, so a failure never leaves a
// half-written dictionary (an existing `target` then stays as it was).
DictionaryBuildResult buildDictionary(const QString &source, const QString &target);

} // namespace sabeli
