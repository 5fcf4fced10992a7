#include "platform/XcbConnection.h"

#include <cstdlib>

namespace sabeli {

XcbConnection::XcbConnection(const QString &display) {
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display.toLocal8Bit();
    if (name.isEmpty()) {
        m_error = QStringLiteral("没有 X11 显示（未设置 DISPLAY）");
        return;
    }
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(name.constData(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        m_error = QStringLiteral("无法连接 X11 显示 %1").arg(QString::fromLocal8Bit(name));
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        m_error = QStringLiteral("X11 显示 %1 没有屏幕").arg(QString::fromLocal8Bit(name));
        return;
    }
    m_connection = c;
    m_root = it.data->root;
}

XcbConnection::~XcbConnection() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool XcbConnection::failed(xcb_void_cookie_t cookie, quint8 *errorCode) const {
    xcb_generic_error_t *e = xcb_request_check(m_connection, cookie);
    if (!e)
        return false;
    if (errorCode)
        *errorCode = e->error_code;
    std::free(e);
    return true;
}

} // namespace sabeli
