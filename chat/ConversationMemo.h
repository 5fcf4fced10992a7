#pragma once
// What the robot remembers of each conversation between two reads.
#include <QString>

namespace sabeli {

// What the conversation memo holds for one conversation: nothing yet, the
// message last reported, or what the reader did instead. The reader's own
// states are kept apart from reported texts, so that no buyer can write a
// text that the reader takes for one of them.
struct ConversationMemo {
    enum class State {
        Fresh,          // never reported
        Reported,       // `text` is the message last reported
        FirstSentence,  // the first-sentence marker (or the parcel query) in `text` was reported
        Learned,        // a learning attempt was made; nothing more is learned
        WorkbenchPage,  // a workbench shake without a sender: `text` is the page's markup
    };
    State state = State::Fresh;
    QString text;

    // True when `message` is what this memo says was reported last. A
    // marker reported in place of the words never equals the words, even
    // when a buyer writes the marker's text.
    bool holds(const QString &message) const { return state == State::Reported && text == message; }
    bool operator==(const ConversationMemo &) const = default;
};

} // namespace sabeli
