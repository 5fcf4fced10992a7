#pragma once
// The window-system layer: the operations the robot performs on the chat
// client's windows. Windows are walked by class and title, texts are read,
// clicks, keys, close and paste are sent or posted, the clipboard carries
// rich text, and an embedded browser's history document is read.
//
// Two implementations: ModelDesktop (an in-process window tree that tests
// build by hand) and ChatsimDesktop (the stand-in chat client over a local
// socket).
#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

namespace sabeli {

using WindowId = quint64;
inline constexpr WindowId kNoWindow = 0;

// Virtual keys the writers and the answer panel use.
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyReturn = 13;
inline constexpr int kKeyUp = 0x26;
inline constexpr int kKeyDown = 0x28;

// How a message reaches a window: a sent message waits until the window has
// handled it, a posted one is queued and the call returns at once.
enum class Delivery { Sent, Posted };

// The outcomes of asking an "Internet Explorer_Server" window for its page.
enum class DocumentStatus {
    Ok,
    NoBody,                  // a document without a body
    NoLibrary,               // the accessibility library or its entry point is missing
    NoAnswer,                // the window did not answer within the time-out
    FailureCode,             // the document request answered with a failure code
    NoDocument,              // no document, not even through the accessibility route
    NoAccessibilityLibrary,  // the accessibility route could not load its library
};

struct HistoryDocument {
    DocumentStatus status = DocumentStatus::NoDocument;
    QString innerText;  // body text, lines separated by CR LF
    // Body markup as the page holds it: the chat layer reads who wrote what
    // from its elements, never from the text lines.
    QString innerHtml;

    bool ok() const { return status == DocumentStatus::Ok; }
};

// Which way a document is fetched: the direct route only, or the direct
// route with the accessibility route as a fallback.
enum class DocumentRoute { Direct, WithAccessibility };

class Desktop {
public:
    static constexpr int kTitleBuffer = 256;
    static constexpr int kInputBuffer = 10240;
    static constexpr int kDocumentTimeoutMs = 1000;

    virtual ~Desktop() = default;

    // --- window tree ---------------------------------------------------
    // Top-level windows of a class (empty class: any) in the system's order.
    virtual QList<WindowId> topLevelWindows(const QString &className) = 0;
    // The next top-level window of the class after `after` (none at the end).
    virtual WindowId nextTopLevel(const QString &className, WindowId after) = 0;
    // The first top-level window whose text equals `text`.
    virtual WindowId findTopLevelByText(const QString &text) = 0;
    virtual WindowId firstChild(WindowId parent, const QString &className) = 0;
    // The next direct child of the same parent with that class after `window`.
    virtual WindowId nextSibling(WindowId window, const QString &className) = 0;
    // The first direct child whose window text equals `text`, any class.
    virtual WindowId childByText(WindowId parent, const QString &text) = 0;

    // The window's text cut to bufferChars - 1 characters (a buffer with
    // room for the terminator); empty for a window that does not exist.
    virtual QString windowText(WindowId window, int bufferChars = kTitleBuffer) = 0;
    virtual QString className(WindowId window) = 0;
    virtual bool exists(WindowId window) = 0;
    virtual bool isVisible(WindowId window) = 0;
    virtual bool isMinimized(WindowId window) = 0;
    virtual bool isEnabled(WindowId window) = 0;
    virtual WindowId parent(WindowId window) = 0;
    // The window's outer rectangle in screen coordinates (frame included);
    // it follows moves and resizes made by a person or a window manager.
    virtual QRect rect(WindowId window) = 0;
    // The chat client's top-level window that is active on the display;
    // none while another program's window (the robot's own included) is
    // active, or no window is. A minimised window is never the foreground.
    virtual WindowId foreground() = 0;

    // --- placement -----------------------------------------------------
    // Moves and sizes a top-level window to `rect` (screen coordinates, the
    // outer rectangle as rect() reports it).
    virtual void moveWindow(WindowId window, const QRect &rect) = 0;
    // Puts a top-level window directly behind `front` in the z-order,
    // without moving, sizing or activating either.
    virtual void placeBehind(WindowId window, WindowId front) = 0;
    // The display's own id of a top-level window (the X11 window id of a
    // window shown on an X display), 0 for a window that is on no display.
    // The robot places its own windows relative to it (X11Display).
    virtual quint64 nativeHandle(WindowId window) = 0;

    // --- messages ------------------------------------------------------
    // A left-button-down followed by a left-button-up (wParam 0, lParam 0).
    virtual void click(WindowId window, Delivery how) = 0;
    // A key-down followed by a key-up of a virtual key.
    virtual void key(WindowId window, int virtualKey, Delivery how) = 0;
    virtual void close(WindowId window, Delivery how) = 0;
    // Sent: the edit control pastes the clipboard. False when the message
    // did not reach the window (gone, or no answer in time).
    virtual bool paste(WindowId window) = 0;
    // Sent: replaces the edit control's selection, not undoable. False as
    // for paste, or when the text is more than a message can carry.
    virtual bool replaceSelection(WindowId window, const QString &text) = 0;
    virtual void enable(WindowId window, bool enabled) = 0;
    virtual void setForeground(WindowId window) = 0;
    virtual void showNormal(WindowId window) = 0;

    // --- clipboard -----------------------------------------------------
    virtual bool openClipboard(WindowId owner) = 0;
    virtual void emptyClipboard() = 0;
    // False when the data did not reach the clipboard (too large for it,
    // or the clipboard's owner did not answer).
    virtual bool setClipboardData(const QString &format, const QByteArray &bytes) = 0;
    virtual void closeClipboard() = 0;

    // --- embedded browsers ---------------------------------------------
    virtual HistoryDocument document(WindowId browserServer, DocumentRoute route) = 0;
    // Runs a script in the page's window; false when it could not be run.
    virtual bool runScript(WindowId browserServer, const QString &script,
                           const QString &language) = 0;

    // The robot's own blocking pauses (the writers' 100 ms and 500 ms).
    virtual void pause(int milliseconds) = 0;
};

} // namespace sabeli
