#include "platform/WindowTree.h"

#include <QSet>

#include <functional>

namespace sabeli {

namespace {
enum Flag { FlagVisible = 1, FlagEnabled = 2, FlagMinimized = 4 };
}

WindowId WindowTree::create(WindowId parent, const QString &className, const QString &text) {
    WindowInfo w;
    w.id = m_nextId;
    m_nextId += 2;
    w.className = className;
    w.text = text;
    if (parent != kNoWindow) {
        WindowInfo *p = find(parent);
        if (!p)
            return kNoWindow;
        w.parent = parent;
        p->children.append(w.id);
    } else {
        m_topLevels.prepend(w.id);
    }
    m_windows.insert(w.id, w);
    return w.id;
}

void WindowTree::destroy(WindowId window) {
    WindowInfo *w = find(window);
    if (!w)
        return;
    const QList<WindowId> children = w->children;
    for (WindowId c : children)
        destroy(c);
    w = find(window);
    if (w->parent != kNoWindow) {
        if (WindowInfo *p = find(w->parent))
            p->children.removeAll(window);
    } else {
        m_topLevels.removeAll(window);
    }
    m_windows.remove(window);
}

void WindowTree::clear() {
    m_windows.clear();
    m_topLevels.clear();
}

const WindowInfo *WindowTree::find(WindowId window) const {
    auto it = m_windows.constFind(window);
    return it == m_windows.constEnd() ? nullptr : &*it;
}

WindowInfo *WindowTree::find(WindowId window) {
    auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : &*it;
}

void WindowTree::setText(WindowId window, const QString &text) {
    if (WindowInfo *w = find(window))
        w->text = text;
}

void WindowTree::setVisible(WindowId window, bool visible) {
    if (WindowInfo *w = find(window))
        w->visible = visible;
}

void WindowTree::setEnabled(WindowId window, bool enabled) {
    if (WindowInfo *w = find(window))
        w->enabled = enabled;
}

void WindowTree::setMinimized(WindowId window, bool minimized) {
    if (WindowInfo *w = find(window))
        w->minimized = minimized;
}

void WindowTree::setRect(WindowId window, const QRect &rect) {
    if (WindowInfo *w = find(window))
        w->rect = rect;
}

void WindowTree::setNative(WindowId window, quint64 native) {
    if (WindowInfo *w = find(window))
        w->native = native;
}

void WindowTree::raise(WindowId window) {
    if (m_topLevels.removeAll(window) > 0)
        m_topLevels.prepend(window);
}

bool WindowTree::placeBehind(WindowId window, WindowId front) {
    if (window == front || !m_topLevels.contains(window) || !m_topLevels.contains(front))
        return false;
    m_topLevels.removeAll(window);
    m_topLevels.insert(m_topLevels.indexOf(front) + 1, window);
    return true;
}

QList<WindowId> WindowTree::topLevelWindows(const QString &className) const {
    QList<WindowId> out;
    for (WindowId id : m_topLevels)
        if (matches(m_windows[id], className))
            out.append(id);
    return out;
}

WindowId WindowTree::nextTopLevel(const QString &className, WindowId after) const {
    const qsizetype at = m_topLevels.indexOf(after);
    if (at < 0)
        return kNoWindow;
    for (qsizetype i = at + 1; i < m_topLevels.size(); ++i)
        if (matches(m_windows[m_topLevels[i]], className))
            return m_topLevels[i];
    return kNoWindow;
}

WindowId WindowTree::findTopLevelByText(const QString &text) const {
    for (WindowId id : m_topLevels)
        if (m_windows[id].text == text)
            return id;
    return kNoWindow;
}

WindowId WindowTree::firstChild(WindowId parent, const QString &className) const {
    const WindowInfo *p = find(parent);
    if (!p)
        return kNoWindow;
    for (WindowId c : p->children)
        if (matches(m_windows[c], className))
            return c;
    return kNoWindow;
}

WindowId WindowTree::nextSibling(WindowId window, const QString &className) const {
    const WindowInfo *w = find(window);
    if (!w || w->parent == kNoWindow)
        return kNoWindow;
    const QList<WindowId> &siblings = m_windows[w->parent].children;
    const qsizetype at = siblings.indexOf(window);
    for (qsizetype i = at + 1; i < siblings.size(); ++i)
        if (matches(m_windows[siblings[i]], className))
            return siblings[i];
    return kNoWindow;
}

WindowId WindowTree::childByText(WindowId parent, const QString &text) const {
    const WindowInfo *p = find(parent);
    if (!p)
        return kNoWindow;
    for (WindowId c : p->children)
        if (m_windows[c].text == text)
            return c;
    return kNoWindow;
}

WindowId WindowTree::topLevelOf(WindowId window) const {
    const WindowInfo *w = find(window);
    while (w && w->parent != kNoWindow)
        w = find(w->parent);
    return w ? w->id : kNoWindow;
}

QJsonObject WindowTree::toJson() const {
    QJsonArray windows;
    // Parents before children: walk each top-level window depth first.
    std::function<void(WindowId)> add = [&](WindowId id) {
        const WindowInfo &w = m_windows[id];
        const int flags = (w.visible ? FlagVisible : 0) | (w.enabled ? FlagEnabled : 0) |
                          (w.minimized ? FlagMinimized : 0);
        windows.append(QJsonArray{double(w.id), double(w.parent), w.className, w.text, flags,
                                  w.rect.x(), w.rect.y(), w.rect.width(), w.rect.height(), double(w.native)});
        for (WindowId c : w.children)
            add(c);
    };
    QJsonArray top;
    for (WindowId id : m_topLevels) {
        add(id);
        top.append(double(id));
    }
    return QJsonObject{{QStringLiteral("w"), windows}, {QStringLiteral("top"), top}};
}

bool WindowTree::fromJson(const QJsonObject &json) {
    const QJsonArray windows = json.value(QStringLiteral("w")).toArray();
    const QJsonArray top = json.value(QStringLiteral("top")).toArray();
    if (windows.size() > kMaxWindows || top.size() > windows.size())
        return false;
    // Ids travel as doubles: keep them within the exactly representable range.
    auto toId = [](const QJsonValue &v, WindowId &out) {
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        if (d < 0 || d > 9007199254740991.0 || d != double(qint64(d)))
            return false;
        out = WindowId(d);
        return true;
    };
    QHash<WindowId, WindowInfo> built;
    QList<WindowId> roots;
    for (const QJsonValue &v : windows) {
        const QJsonArray a = v.toArray();
        if ((a.size() != 9 && a.size() != 10) || !a[2].isString() || !a[3].isString() || !a[4].isDouble())
            return false;
        WindowInfo w;
        if (!toId(a[0], w.id) || !toId(a[1], w.parent) || w.id == kNoWindow || built.contains(w.id))
            return false;
        if (a.size() == 10 && !toId(a[9], w.native))
            return false;
        w.className = a[2].toString();
        w.text = a[3].toString();
        if (w.className.size() > kMaxTextChars || w.text.size() > kMaxTextChars)
            return false;
        const int flags = a[4].toInt();
        w.visible = flags & FlagVisible;
        w.enabled = flags & FlagEnabled;
        w.minimized = flags & FlagMinimized;
        w.rect = QRect(a[5].toInt(), a[6].toInt(), a[7].toInt(), a[8].toInt());
        if (w.parent != kNoWindow) {
            auto p = built.find(w.parent);
            if (p == built.end())
                return false;  // parents come first, so cycles cannot be described
            p->children.append(w.id);
        } else {
            roots.append(w.id);
        }
        built.insert(w.id, w);
    }
    QList<WindowId> order;
    QSet<WindowId> seen;
    for (const QJsonValue &v : top) {
        WindowId id;
        if (!toId(v, id) || !built.contains(id) || built[id].parent != kNoWindow || seen.contains(id))
            return false;
        seen.insert(id);
        order.append(id);
    }
    if (order.size() != roots.size())
        return false;
    m_windows = std::move(built);
    m_topLevels = std::move(order);
    return true;
}

} // namespace sabeli
