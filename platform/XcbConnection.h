#pragma once
// One connection to an X11 display through xcb, closed with the object.
// Used inside platform/ only: nothing above it sees xcb.
#include <QString>

#include <xcb/xcb.h>

namespace sabeli {

class XcbConnection {
public:
    // `display` empty: $DISPLAY.
    explicit XcbConnection(const QString &display);
    ~XcbConnection();
    XcbConnection(const XcbConnection &) = delete;
    XcbConnection &operator=(const XcbConnection &) = delete;

    bool isOpen() const { return m_connection != nullptr; }
    // Why it could not be opened, for the user.
    const QString &error() const { return m_error; }
    xcb_connection_t *get() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    // Whether a request sent with a *_checked call failed (waits for it).
    bool failed(xcb_void_cookie_t cookie, quint8 *errorCode = nullptr) const;

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    QString m_error;
};

} // namespace sabeli
