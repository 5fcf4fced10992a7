#pragma once
// Keys seen for the whole display, whichever program has the focus: the
// hot keys Alt+1 to Alt+5, which no longer reach other programs while they
// are held here, and the Up and Down arrows, which are only watched and go
// on to the focused program as always.
//
// On X11 the hot keys are key grabs on the root window and the arrows are
// watched through the RECORD extension. Without an X11 display (Wayland
// without X, offscreen) an inert instance stands in: it never signals and
// says why in unavailableReason().
#include <QObject>
#include <QString>

#include <memory>

namespace sabeli {

class GlobalKeys : public QObject {
    Q_OBJECT
public:
    static constexpr int kHotKeyCount = 5;

    using QObject::QObject;
    ~GlobalKeys() override = default;

    // True when both the hot keys and the arrows are seen system-wide.
    virtual bool available() const = 0;
    // Why not, for the user (empty when available). A part may still work:
    // the hot keys without the arrows, say.
    virtual QString unavailableReason() const = 0;

signals:
    // Alt+1 (index 0) to Alt+5 (index 4) was pressed.
    void hotKey(int index);
    // Up (kKeyUp) or Down (kKeyDown) went down in any program, without Alt.
    void arrowKey(int virtualKey);
};

// The keys of the X11 display `display` (empty: $DISPLAY) when it can be
// opened, otherwise an inert instance. Signals arrive on the calling
// thread's event loop. Destroying it gives the hot keys back.
std::unique_ptr<GlobalKeys> openGlobalKeys(const QString &display = QString());

} // namespace sabeli
