/*
 * Builds the shop tools' controls on the panel and serves them as the tools' view. The constructor
 * makes every control through a DialogBuilder at template places and tags the top-row ones by
 * group for the panel's row layout. Each button click is routed to the tools given by setTools.
 * place() pins the note group to the right edge on every resize, and the show and read methods
 * push values into the widgets or pull them out.
 */
#include "panel/ui/ShopToolControls.h"

#include "panel/ui/PanelLook.h"
#include "widgets/DialogBuilder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

namespace sabeli::ui {

namespace {

// Pixels of the panel's client area: the controls that follow its size.
constexpr int kNoteRight = 140;  // note box and flag list start this far from the right
constexpr int kNoteTop = 24;
constexpr int kNoteWidth = 130;
constexpr int kNoteBottomGap = 34;  // the note box's height is the panel's minus this
constexpr int kFlagTop = 2;
constexpr QSize kFlagSize(50, 18);
constexpr int kSaveNoteRight = 90;
constexpr QSize kSaveNoteSize(60, 18);

// The flag list's template height is its dropped height; closed, it is as
// high as the postage box.
constexpr int kFlagClosedUnits = 12;

} // namespace

// Fills the whole label with the panel face, then fills only the text's bounding box, clipped to
// the label, with the text background. A short text in a wide label therefore gets no bar across
// its full width, and an empty text shows only the face.
void PanelLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(kPanelFace));
    if (text().isEmpty())
        return;
    painter.setFont(font());
    const int flags = int(alignment()) | Qt::TextSingleLine;
    const QRect textRect = painter.boundingRect(rect(), flags, text()).intersected(rect());
    painter.fillRect(textRect, QColor::fromRgb(kPanelTextBack));
    painter.setPen(QColor::fromRgb(kPanelText));
    painter.drawText(rect(), flags, text());
}

// Maps each button to its control id for the builder; a value outside the enum falls through the
// switch and gets 0.
int ShopToolControls::buttonId(ShopButton button) {
    switch (button) {
    case ShopButton::Parcel: return kParcelId;
    case ShopButton::Address: return kAddressId;
    case ShopButton::Shipping: return kShippingId;
    case ShopButton::Trade: return kTradeId;
    case ShopButton::Clear: return kClearId;
    case ShopButton::Postage: return kPostageButtonId;
    case ShopButton::SaveNote: return kSaveNoteId;
    }
    return 0;
}

ShopToolControls::ShopToolControls(QWidget *panel) : QObject(panel), m_panel(panel) {
    DialogBuilder b(panel);

    // Each top-row control is marked right after it is made, while its geometry is still the
    // template place the builder gave it.
    markTopRowControl(addButton(b, ShopButton::Parcel, QStringLiteral("查件"), QStringLiteral("查看买家的物流信息"),
                                {5, 1, 23, 11}),
                      kRowParcel);
    markTopRowControl(addButton(b, ShopButton::Address, QStringLiteral("地址"), QStringLiteral("核对买家的收获地址"),
                                {29, 1, 23, 11}),
                      kRowAddress);
    markTopRowControl(addButton(b, ShopButton::Shipping, QStringLiteral("发货"), QStringLiteral("确认发货信息"),
                                {53, 1, 23, 11}),
                      kRowShipping);
    markTopRowControl(addButton(b, ShopButton::Trade, QStringLiteral("交易"), QStringLiteral("查看买家的交易记录"),
                                {77, 1, 23, 11}),
                      kRowTrade);
    markTopRowControl(addButton(b, ShopButton::Clear, QStringLiteral("清空"), QStringLiteral("清空旺旺发送框内容"),
                                {101, 1, 23, 11}),
                      kRowClear);

    // The caption, the postage box and its button share kRowPostage, so the row layout keeps them
    // together or moves them to the overflow menu as one.
    markTopRowControl(b.make<PanelLabel>({128, 3, 25, 8}, QStringLiteral("总运费")), kRowPostage);
    m_postage = b.control<QLineEdit>(kPostageBoxId, {151, 1, 18, 12});
    m_postage->setText(kDefaultPostage);
    markTopRowControl(m_postage, kRowPostage);
    markTopRowControl(addButton(b, ShopButton::Postage, QStringLiteral("修改"), QStringLiteral("合并买家总运费"),
                                {169, 1, 23, 11}),
                      kRowPostage);

    markTopRowControl(b.make<PanelLabel>({316, 3, 45, 8}, QStringLiteral("买家好评率:")), kRowRating);
    m_rating = b.control<PanelLabel>(kRatingId, {360, 3, 29, 8});
    markTopRowControl(m_rating, kRowRating);

    // The note button, flag list and note box are not marked, because place() positions them from
    // the right edge instead.
    addButton(b, ShopButton::SaveNote, QStringLiteral("保存备注"), QStringLiteral("保存备注信息到淘宝交易记录"),
              {378, 1, 39, 11});
    m_flag = b.control<QComboBox>(kFlagId, {421, 0, 30, kFlagClosedUnits});
    m_flag->addItems(kNoteFlags);
    m_flag->setCurrentIndex(0);

    m_note = b.control<QPlainTextEdit>(kNoteId, {339, 13, 112, 40});
    m_note->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_note->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QPushButton *ShopToolControls::addButton(DialogBuilder &b, ShopButton which, const QString &text, const QString &tip,
                                         const UnitRect &at) {
    // Buttons never take focus, so clicking one leaves keyboard focus on whatever control had it.
    QPushButton *made = b.button(buttonId(which), text, at);
    made->setToolTip(tip);
    made->setFocusPolicy(Qt::NoFocus);
    stylePanelButton(made);
    // m_tools is checked at click time, so clicks before setTools, or after setTools(nullptr), do
    // nothing.
    connect(made, &QPushButton::clicked, this, [this, which] {
        if (m_tools)
            m_tools->click(which);
    });
    // button() indexes m_buttons by the ShopButton value stored here.
    m_buttons[int(which)] = made;
    return made;
}

void ShopToolControls::place(const QSize &client) {
    // For a client area 600 wide, the note box and flag list start at x 460 and the note button at
    // x 510, right where the 50-wide flag list ends. The note box is the client height minus 34
    // tall.
    const int cx = client.width();
    const int cy = client.height();
    m_note->setGeometry(cx - kNoteRight, kNoteTop, kNoteWidth, cy - kNoteBottomGap);
    m_flag->setGeometry(QRect(QPoint(cx - kNoteRight, kFlagTop), kFlagSize));
    button(ShopButton::SaveNote)->setGeometry(QRect(QPoint(cx - kSaveNoteRight, kFlagTop), kSaveNoteSize));
}

void ShopToolControls::showRating(const QString &text) {
    m_rating->setText(text);
    m_rating->update();
    // A longer text may need the room of another control of the top row.
    QCoreApplication::postEvent(m_panel, new QEvent(QEvent::LayoutRequest));
}

void ShopToolControls::showNote(const QString &text) { m_note->setPlainText(text); }

void ShopToolControls::showPostage(const QString &text) { m_postage->setText(text); }

void ShopToolControls::showFlag(int index) { m_flag->setCurrentIndex(index); }

void ShopToolControls::setButtonEnabled(ShopButton which, bool enabled) { button(which)->setEnabled(enabled); }

void ShopToolControls::focusNote() { m_note->setFocus(Qt::OtherFocusReason); }

QString ShopToolControls::noteText() const { return m_note->toPlainText(); }

QString ShopToolControls::postageText() const { return m_postage->text(); }

int ShopToolControls::flagIndex() const { return m_flag->currentIndex(); }

} // namespace sabeli::ui
