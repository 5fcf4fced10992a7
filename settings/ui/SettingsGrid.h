#pragma once
// The settings grid of the main window: two columns ("属性", "取值"), the
// groups of the settings model, check-box rows that flip on a click of the
// value, a double-click on the row or the Space key, text rows edited in
// place and choice rows that offer their names in a list. Every change is reported at once through propertyChanged.
#include "settings/SettingsModel.h"

#include <QColor>
#include <QFrame>
#include <QTreeWidget>

class QLabel;

namespace sabeli::ui {

struct GridColours {
    static inline const QColor background{228, 243, 254};
    static inline const QColor text{46, 70, 165};
    static inline const QColor groupBackground{200, 236, 209};
    static inline const QColor groupText{33, 102, 49};
    static inline const QColor descriptionBackground{255, 229, 216};
    static inline const QColor descriptionText{128, 0, 0};
    static inline const QColor lines{159, 159, 255};
};

// The check box of a value cell: the cell shrunk by one pixel on each side,
// as wide as it is high, at its left.
QRect checkBoxRect(const QRect &valueCell);

class SettingsGrid : public QFrame {
    Q_OBJECT
public:
    explicit SettingsGrid(QWidget *parent = nullptr);

    void build(const QList<SettingGroup> &groups);

    QTreeWidget *tree() const { return m_tree; }
    QLabel *descriptionArea() const { return m_description; }

    // The row of a setting or account (nullptr when there is none).
    QTreeWidgetItem *rowOf(const QString &name) const;
    QTreeWidgetItem *group(const QString &title) const;
    int value(const QString &name) const;
    QString text(const QString &name) const;
    // The names a choice row offers (empty for any other row).
    QStringList choices(const QString &name) const;
    QRect valueCell(const QString &name) const;  // viewport coordinates
    QRect nameCell(const QString &name) const;

    // Flips a check-box row and reports it, as a click on its value does.
    void flip(QTreeWidgetItem *item);
    // Shows `text` in a text row without reporting a change (the value
    // actually kept, once a typed one has been saved).
    void showText(const QString &name, const QString &text);

signals:
    // `value`: the check box's integer in decimal, or the text row's text.
    void propertyChanged(const QString &name, const QString &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeDivider();
    void showDescription(QTreeWidgetItem *item);
    void onItemChanged(QTreeWidgetItem *item, int column);

    QTreeWidget *m_tree;
    QLabel *m_description;
    bool m_building = false;
};

} // namespace sabeli::ui
