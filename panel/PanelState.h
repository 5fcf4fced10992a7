#pragma once
// What the answer panel knows of the conversation it serves. The panel's
// tick and its shop tools share one instance, on the user-interface thread
// only; the shop tools' workers get copies of what they need, never this.
#include "platform/Desktop.h"

#include <QString>
#include <QStringList>

namespace sabeli {

// Which reply writer and which account key the panel uses.
enum class PanelMode { None = 0, Conversation = 5, Workbench = 6 };

struct PanelState {
    WindowId tracked = kNoWindow;  // the conversation window or workbench the panel is docked to
    qint32 ticks = 0;              // timer ticks on which the foreground was not the panel
    QString trackedAccount;        // seller account of the tracked window
    QString lastInputText;         // input box as last seen, or as last written by the panel
    QString panelInput;            // input box right after the panel wrote it; empty once the seller changed it
    PanelMode mode = PanelMode::None;
    QString buyerName;             // buyer of the tracked conversation
    bool autoSelect = false;
    QString lastQuestion;          // last buyer message the candidate list was filled for
    QStringList formattedAnswers;  // rich form of each candidate, index for index; empty when none
    bool searchArmed = false;      // the next change of the input box searches its text
    bool busy = false;             // a search of typed text is running
};

// Writes into the tracked window's input box with the reply writer of the
// panel's mode (the workbench writer keyed by the tracked account, the
// conversation writer keyed by the buyer), close off, replacing what the box
// holds. False when nothing could be written.
class PanelInput {
public:
    virtual ~PanelInput() = default;
    virtual bool writeInput(const QString &text, bool send, bool onlyIfEmpty) = 0;
};

} // namespace sabeli
