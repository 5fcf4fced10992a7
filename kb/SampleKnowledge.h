#pragma once
// The demonstration knowledge base of a small tea shop, kept in the export
// format under res/ (sample-kb.txt), with the rich text of a few answers
// beside it (sample-kb-rich.txt: question, "##", stored rich text), since the
// export format carries no rich text.
#include "kb/Exchange.h"

namespace sabeli {

struct SampleLoadResult {
    ImportResult import;
    int topicKeywords = 0;  // existing topics that received the sample's keywords
    int richAnswers = 0;    // records that received rich text
};

// The folder holding the sample: SABELI_RES when set, else the shipped data
// of an installed tree, else res/ of the sources.
QString sampleFolder();

// Imports the sample into `kb`. Topics that exist already with the sample's
// id and name but without keywords (the seeded topics of a new knowledge
// base) take the sample's keywords; records whose question (without its
// keywords) matches a line of the rich-text file take that rich text.
SampleLoadResult loadSampleKnowledge(KnowledgeBase &kb, const QString &folder);

} // namespace sabeli
