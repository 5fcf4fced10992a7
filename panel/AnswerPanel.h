#pragma once
// The answer panel's logic: it follows the foreground window, docks under a
// conversation window or workbench of an account the seller answers by hand,
// lists candidate answers for the buyer's new message or for what the seller
// types, and writes the chosen one into the conversation's input box. The
// dialog drives it with a 100 ms timer and the keys; everything it does to
// its own window goes through PanelWindow, so it runs without a display.
#include "app/ReplyStatistics.h"
#include "chat/ChatWindowDriver.h"
#include "panel/PanelCandidates.h"
#include "panel/PanelState.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sabeli {

class KnowledgeBase;

// The panel's height in pixels; it is as wide as the window it docks under.
inline constexpr int kPanelHeight = 105;
// The timer's period, and how many of its ticks make one look at the
// conversation (reading, searching, filling).
inline constexpr int kPanelTickMs = 100;
inline constexpr int kTicksPerLook = 10;
// A typed text this long (or longer) while a search is armed is left alone
// by the arrow keys.
inline constexpr int kArrowTextLimit = 20;

// The arrows the panel follows everywhere are kKeyUp and kKeyDown
// (platform/Desktop.h).

// The "删除" menu's commands, for the first to the fifth line.
inline constexpr int kDeleteLineCommands[] = {32785, 32790, 32791, 32792, 32793};

inline const QString kAutoSelectKey = QStringLiteral("autoselect");
inline const QString kAutoSelectNotice = QStringLiteral("设置自动选择后，会自动把第一个答案放到发送框里。");

// What the panel does to its own window.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;
    // True when `window` is the panel or one of its own windows (a window
    // whose parent is the panel: its menu, the question editor).
    virtual bool isPanel(WindowId window) = 0;
    // Moves the panel to this screen rectangle and shows it.
    virtual void dock(const QRect &rect) = 0;
    // Puts the panel directly behind `window`, without moving or activating it.
    virtual void placeBehind(WindowId window) = 0;
    // Puts the panel in front of the windows (docked over a window's edge).
    virtual void placeInFront() {}
    virtual void hidePanel() = 0;
    // The candidate list: its lines, and the selected line (-1: none).
    virtual void showLines(const QStringList &lines) = 0;
    virtual void showSelection(int line) = 0;
    virtual void hideMainWindow() = 0;
    // The part of the screen windows may use around `rect` (screen
    // coordinates); empty when it is not known, and the panel then docks
    // under the window wherever that is.
    virtual QRect screenArea(const QRect &rect) {
        (void)rect;
        return {};
    }
};

// A record as the question editor opens it; recordId empty for a new one.
struct EditorRecord {
    QString recordId;   // decimal
    QString parentId;   // decimal topic id
    QString question;   // without keywords
    QString keywords;   // separated by blanks
    QString answer;     // plain, trimmed
    QString storedRtf;  // the rich answer as stored; empty when none
};

// The screen rectangle of the panel docked under a window: its left edge
// and bottom edge, as wide as the window, kPanelHeight high.
QRect panelRectUnder(const QRect &window);

// Where the panel docks to a window so that it stays on `screen` (the
// usable area; empty: not known): under the window when there is room,
// else above it, else over the window's own lower edge (a maximised
// window), where it has to stay in front of the window.
struct PanelPlace {
    QRect rect;
    bool overWindow = false;  // covers the window's lower edge
};
PanelPlace panelPlaceFor(const QRect &window, const QRect &screen);

// The menu line of a "删除" command (0 to 4), or -1 for any other command.
int lineOfDeleteCommand(int command);

class AnswerPanel : public PanelInput {
public:
    struct Parts {
        Desktop &desktop;
        SabeliApp &app;           // served accounts, switches, panel text, settings file
        AnswerEngine &engine;
        TopicContext &topics;      // the main window's, shared with the automatic replies
        KnowledgeBase &kb;         // the main window's connection
        MessageSink &messages;
        EventSink *events = nullptr;
        ReplyRecorder *recorder = nullptr;  // none: choices are not counted
    };

    AnswerPanel(Parts parts, PanelWindow &window);

    // The question editor, run modally ("添加" and "删除").
    void setQuestionEditor(std::function<void(const EditorRecord &)> editor) { m_editor = std::move(editor); }
    // The buyer-information lookup, run by the active tick when it has a buyer.
    void setBuyerInfoLookup(std::function<void()> lookup) { m_buyerInfo = std::move(lookup); }

    // Reads `autoselect`; call once when the window exists.
    void initialise();

    // --- the timer ----------------------------------------------------------
    void panelTick();
    bool attachToWindow(WindowId window);
    void fillFromQuestion(const QString &buyer, const QString &question);
    void fillFromTypedText(const QString &text);
    void chooseCandidate(int index, bool send);

    // --- the seller's commands ------------------------------------------------
    // Alt+1 to Alt+5: hot key 0 to 4.
    void onHotKey(int index);
    // Up or Down pressed anywhere (virtual key kKeyUp or kKeyDown).
    void onArrowKey(int virtualKey);
    // The list's selection changed to `line` (-1: none), by the seller.
    void onLineSelected(int line);
    // A double-click on the selected line.
    void onLineDoubleClicked(int line);
    // The seller clicked in the panel (a candidate, a button): the chat
    // window gets the focus back, so that typing goes on there.
    void returnFocus();
    void onAdd();
    void onDeleteCommand(int command);
    void onAutoSelect(bool on);

    // PanelInput: the reply writer of the mode, the tracked window, close off.
    bool writeInput(const QString &text, bool send, bool onlyIfEmpty) override;

    PanelState &state() { return m_state; }
    const PanelState &state() const { return m_state; }
    const CandidateLines &lines() const { return m_lines; }
    int selectedLine() const { return m_selected; }
    ChatWindowDriver &driver() { return m_driver; }

private:
    // Steps that run once a second while the foreground is not the panel.
    void look(WindowId foreground);
    // The input box of the foreground window (the mode follows the reader
    // that found a text); empty when nothing is typed.
    QString readInputBox(WindowId foreground);
    void showLines(CandidateLines lines);
    // The candidate last written for a buyer question counts (and teaches)
    // once it has gone: sent by a double-click, or the question answered.
    void commitChoice();

    struct Choice {
        QString buyer;
        QString question;
        int record = 0;
    };

    Parts m_parts;
    PanelWindow &m_window;
    ChatWindowDriver m_driver;
    PanelCandidates m_candidates;
    PanelState m_state;
    CandidateLines m_lines;
    QString m_linesBuyer;     // the buyer question the lines answer; empty for typed text
    QString m_linesQuestion;
    std::optional<Choice> m_pendingChoice;
    int m_selected = -1;
    std::function<void(const EditorRecord &)> m_editor;
    std::function<void()> m_buyerInfo;
};

} // namespace sabeli
