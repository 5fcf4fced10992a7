#include "platform/X11Display.h"

#include "platform/XcbConnection.h"

#include <cstdlib>
#include <cstring>

namespace sabeli {

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

} // namespace

X11Display::X11Display(const QString &display) : m_connection(std::make_unique<XcbConnection>(display)) {}

X11Display::~X11Display() = default;

bool X11Display::isOpen() const { return m_connection->isOpen(); }

QString X11Display::error() const { return m_connection->error(); }

bool X11Display::stackBelow(quint64 window, quint64 sibling) {
    if (!isOpen() || window == 0 || sibling == 0 || window == sibling)
        return false;
    xcb_connection_t *c = m_connection->get();
    const uint32_t values[] = {uint32_t(sibling), XCB_STACK_MODE_BELOW};
    const xcb_void_cookie_t cookie = xcb_configure_window_checked(
        c, xcb_window_t(window), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    quint8 code = 0;
    if (!m_connection->failed(cookie, &code))
        return true;
    // BadMatch: the two are not siblings, because a window manager has put
    // its frames around them. Ask the manager instead.
    if (code != XCB_MATCH)
        return false;
    const xcb_atom_t restack = atom(c, "_NET_RESTACK_WINDOW");
    if (restack == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = restack;
    event.data.data32[0] = 2;  // source: a tool that speaks for the user
    event.data.data32[1] = uint32_t(sibling);
    event.data.data32[2] = XCB_STACK_MODE_BELOW;
    xcb_send_event(c, 0, m_connection->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
    return true;
}

QList<quint64> X11Display::stackingOrder() {
    QList<quint64> out;
    if (!isOpen())
        return out;
    xcb_connection_t *c = m_connection->get();
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, m_connection->root()), nullptr);
    if (!tree)
        return out;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        out.append(children[i]);
    std::free(tree);
    return out;
}

} // namespace sabeli
