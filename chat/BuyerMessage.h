#pragma once
// One buyer message as the history readers report it, and what the reader
// saw to report it.
#include "platform/Desktop.h"

#include <QString>

namespace sabeli {

struct BuyerMessage {
    // `message` holds the buyer's words only for BuyerText; for the other kinds
    // it holds the marker of sabeli::marker that the knowledge base answers.
    enum class Kind {
        None,           // nothing new: `message` is empty
        BuyerText,      // the buyer's lines joined, cut before a system message
        Picture,        // the buyer's last header has nothing after it
        FirstSentence,  // a new conversation of an automatic account: the
                        // first-sentence marker, or the parcel query marker
                        // when the buyer's text begins with it
        Shake,          // the shake notice ends the buyer's text or is all of it
        SameQuestion,   // an automatic account's message, already reported
    };

    QString account;  // the seller account
    QString buyer;
    QString message;
    // FirstSentence: the buyer's own words that the marker stands for, so
    // that a first message that is a question gets its answer too.
    QString words;
    Kind kind = Kind::None;
    bool workbench = false;  // read from the workbench, not a conversation window
    // The top-level window it was read from (the conversation window, or the
    // workbench that showed this buyer): replies go there and nowhere else.
    WindowId window = kNoWindow;
};

} // namespace sabeli
