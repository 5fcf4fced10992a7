#pragma once
// A tree of windows as the window system keeps it: top-level windows in
// z-order (front first), children in creation order, each with a class,
// a text and a few flags. The in-process model, the stand-in chat client
// and the client's mirror of it all hold one.
#include "platform/Desktop.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>

namespace sabeli {

struct WindowInfo {
    WindowId id = kNoWindow;
    WindowId parent = kNoWindow;
    QString className;
    QString text;
    bool visible = true;
    bool enabled = true;
    bool minimized = false;
    QRect rect;
    quint64 native = 0;  // the display's id of a shown top-level window, 0 when none
    QList<WindowId> children;  // creation order
};

class WindowTree {
public:
    // Limits a peer's tree must respect; anything larger is refused.
    static constexpr int kMaxWindows = 100000;
    static constexpr int kMaxTextChars = 65536;

    // New window as the last child of `parent` (none: a top-level window,
    // put at the front of the z-order). Returns its id.
    WindowId create(WindowId parent, const QString &className, const QString &text = QString());
    // Removes the window and everything below it.
    void destroy(WindowId window);
    void clear();

    const WindowInfo *find(WindowId window) const;
    WindowInfo *find(WindowId window);
    bool contains(WindowId window) const { return m_windows.contains(window); }
    qsizetype size() const { return m_windows.size(); }

    void setText(WindowId window, const QString &text);
    void setVisible(WindowId window, bool visible);
    void setEnabled(WindowId window, bool enabled);
    void setMinimized(WindowId window, bool minimized);
    void setRect(WindowId window, const QRect &rect);
    void setNative(WindowId window, quint64 native);
    // Moves a top-level window to the front of the z-order.
    void raise(WindowId window);
    // Puts a top-level window directly behind another top-level window;
    // false (nothing changed) when either is not a top-level window.
    bool placeBehind(WindowId window, WindowId front);

    const QList<WindowId> &topLevels() const { return m_topLevels; }
    QList<WindowId> topLevelWindows(const QString &className) const;
    WindowId nextTopLevel(const QString &className, WindowId after) const;
    WindowId findTopLevelByText(const QString &text) const;
    WindowId firstChild(WindowId parent, const QString &className) const;
    WindowId nextSibling(WindowId window, const QString &className) const;
    WindowId childByText(WindowId parent, const QString &text) const;
    // The top-level window that holds `window` (itself when top-level).
    WindowId topLevelOf(WindowId window) const;

    // A compact form for the wire: {"w": [[id, parent, class, text, flags,
    // x, y, w, h, native], ...] (parents before children), "top": [ids]}.
    // A peer may leave out the native id (nine fields).
    QJsonObject toJson() const;
    // Replaces this tree with the one described; false (tree unchanged) for
    // anything malformed: unknown parents, repeated ids, too many windows,
    // over-long texts, a top-level list that does not match.
    bool fromJson(const QJsonObject &json);

private:
    static bool matches(const WindowInfo &w, const QString &className) {
        return className.isEmpty() || w.className == className;
    }

    QHash<WindowId, WindowInfo> m_windows;
    QList<WindowId> m_topLevels;  // front first
    WindowId m_nextId = 0x10010;
};

} // namespace sabeli
