#pragma once
// The shop tools' controls on the answer panel: the agent buttons along the
// top, the postage box, the buyer's rating, and the note with its flag on
// the right. They show what the shop tools tell them and hand the seller's
// clicks to the tools.
#include "panel/ShopTools.h"

#include <QLabel>
#include <QObject>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace sabeli::ui {

// A label of the panel in the look of panel/ui/PanelLook.h, painted so that
// the text background covers the text only and the panel's face the rest,
// as a static control of the chat client's era does.
class DialogBuilder;
struct UnitRect;

class PanelLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ShopToolControls : public QObject, public ShopToolsView {
    Q_OBJECT
public:
    static constexpr int kParcelId = 1076;
    static constexpr int kAddressId = 1079;
    static constexpr int kShippingId = 1005;
    static constexpr int kTradeId = 1077;
    static constexpr int kClearId = 1078;
    static constexpr int kPostageBoxId = 1103;
    static constexpr int kPostageButtonId = 1085;
    static constexpr int kRatingId = 1102;
    static constexpr int kSaveNoteId = 1084;
    static constexpr int kFlagId = 1104;
    static constexpr int kNoteId = 1002;

    static int buttonId(ShopButton button);

    // Creates the controls on `panel` at their template places, in the
    // panel's font.
    explicit ShopToolControls(QWidget *panel);

    // The tools the buttons work through; none: the buttons do nothing.
    void setTools(ShopTools *tools) { m_tools = tools; }

    // Places the controls that follow the panel's size (the note box, the
    // flag list and the note button) for a client area of `client`.
    void place(const QSize &client);

    QPushButton *button(ShopButton button) const { return m_buttons[int(button)]; }

    // ShopToolsView
    void showRating(const QString &text) override;
    void showNote(const QString &text) override;
    void showPostage(const QString &text) override;
    void showFlag(int index) override;
    void setButtonEnabled(ShopButton button, bool enabled) override;
    void focusNote() override;
    QString noteText() const override;
    QString postageText() const override;
    int flagIndex() const override;

private:
    QPushButton *addButton(DialogBuilder &b, ShopButton button, const QString &text, const QString &tip,
                           const UnitRect &at);

    QWidget *m_panel;
    ShopTools *m_tools = nullptr;
    QPushButton *m_buttons[kShopButtonCount] = {};
    QLineEdit *m_postage = nullptr;
    PanelLabel *m_rating = nullptr;
    QComboBox *m_flag = nullptr;
    QPlainTextEdit *m_note = nullptr;
};

} // namespace sabeli::ui
