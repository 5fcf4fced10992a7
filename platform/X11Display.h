#pragma once
// The robot's own windows on an X11 display, placed relative to the chat
// client's windows (whose X11 ids Desktop::nativeHandle gives): the answer
// panel stays directly behind the conversation window it is docked under.
#include <QList>
#include <QString>

#include <memory>

namespace sabeli {

class XcbConnection;

class X11Display {
public:
    // `display` empty: $DISPLAY.
    explicit X11Display(const QString &display = QString());
    ~X11Display();
    X11Display(const X11Display &) = delete;
    X11Display &operator=(const X11Display &) = delete;

    bool isOpen() const;
    QString error() const;

    // Puts the top-level window `window` directly below `sibling` in the
    // stacking order, without moving, mapping or focusing either. Without a
    // window manager the server restacks at once; under one that reparents
    // its clients the request goes to the manager (_NET_RESTACK_WINDOW).
    // False when nothing could be asked: no display, a window that is gone.
    bool stackBelow(quint64 window, quint64 sibling);
    // The root window's children, bottom first (for checks and tests).
    QList<quint64> stackingOrder();

private:
    std::unique_ptr<XcbConnection> m_connection;
};

} // namespace sabeli
