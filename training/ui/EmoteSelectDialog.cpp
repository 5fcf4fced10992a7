/*
 * A frameless emoticon picker. gridPicture paints a white pixmap with a light grid and one emoji
 * per cell, in the order of the code list. The constructor shows that pixmap in a label that lets
 * the mouse pass through, so the dialog maps its own mouse positions to cells with emoticonAt.
 * Moving the mouse stores the code under it and writes its row, column and code on the status
 * line. A left click on a cell that has a code accepts the dialog, and chosenCode then holds the
 * result. Exit rejects.
 */
#include "training/ui/EmoteSelectDialog.h"

#include "training/EmoticonCodes.h"
#include "widgets/DialogBuilder.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace sabeli::ui {
namespace {

// The pixmap's size in pixels, fixed and independent of the dialog units; the grid constants are
// pixel offsets inside it.
constexpr int kPictureWidth = 352;
constexpr int kPictureHeight = 288;

// The picture shown for each code, in the order of the code list.
const char16_t *const kEmoji[kEmoticonCount] = {
    u"😊", u"😳", u"😝", u"😢", u"😴", u"😄", u"😠", u"😵", u"🤤", u"😎", u"😭",
    u"😡", u"😓", u"🤐", u"😒", u"😍", u"😲", u"🙄", u"😌", u"🤔", u"😞", u"😖",
    u"😷", u"😆", u"😩", u"😱", u"😫", u"😋", u"😬", u"🥱", u"❓", u"🤫", u"🥴",
    u"😨", u"❗", u"🤭", u"🤨", u"😪", u"😇", u"🤗", u"🥺", u"😜", u"😐", u"🤓",
    u"💤", u"🤪", u"😏", u"😣", u"😔", u"😤", u"🙂", u"😑", u"🤑", u"😙", u"😰",
    u"😯", u"😾", u"🤬", u"😚", u"😶", u"😮", u"👋", u"🙏", u"😛", u"🤧", u"😿",
    u"👍", u"👎", u"👏", u"💪", u"👌", u"👓", u"🤝", u"✌️", u"🤞", u"👊", u"💔",
    u"❤️", u"👧", u"👨", u"🌙", u"🎂", u"🍻", u"💋", u"🐟", u"🍉", u"🎉", u"🎁",
    u"💰", u"🤮", u"🐷", u"🧨", u"🍺", u"🍜", u"⏰", u"🌹", u"🥤", u"✈️", u"🌞",
};

// The family is pinned to a colour emoji font at 20 pixels, so glyph size does not follow the
// dialog font. When that family is missing, Qt's font matching picks another font.
QFont emojiFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(20);
    return font;
}

} // namespace

QPixmap EmoteSelectDialog::gridPicture() {
    QPixmap picture(kPictureWidth, kPictureHeight);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int rows = kEmoticonCount / kEmoticonColumns;
    const int right = kEmoticonOrigin + kEmoticonColumns * kEmoticonCell;
    const int bottom = kEmoticonOrigin + rows * kEmoticonCell;
    painter.setPen(QColor(0xD8, 0xDE, 0xE8));
    // The `<=` draws columns + 1 vertical lines so both outer edges are closed; the row loop does
    // the same for the horizontal lines.
    for (int c = 0; c <= kEmoticonColumns; ++c)
        painter.drawLine(kEmoticonOrigin + c * kEmoticonCell, kEmoticonOrigin, kEmoticonOrigin + c * kEmoticonCell, bottom);
    for (int r = 0; r <= rows; ++r)
        painter.drawLine(kEmoticonOrigin, kEmoticonOrigin + r * kEmoticonCell, right, kEmoticonOrigin + r * kEmoticonCell);
    painter.setFont(emojiFont());
    for (int n = 0; n < kEmoticonCount; ++n) {
        // Cell n sits at column n % columns and row n / columns, inset one pixel from the grid
        // lines. Example: n = columns + 2 lands in row 1, column 2.
        const QRect cell(kEmoticonOrigin + (n % kEmoticonColumns) * kEmoticonCell + 1,
                         kEmoticonOrigin + (n / kEmoticonColumns) * kEmoticonCell + 1, kEmoticonCell - 1,
                         kEmoticonCell - 1);
        painter.drawText(cell, Qt::AlignCenter, QString::fromUtf16(kEmoji[n]));
    }
    return picture;
}

EmoteSelectDialog::EmoteSelectDialog(QWidget *parent) : QDialog(parent) {
    setProperty("dialogId", kDialogId);
    // There is no title bar, so Exit and Esc (QDialog's reject) are the ways to close the window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFont(dialogFont());
    DialogBuilder b(this);
    const DialogUnits &du = b.units();
    // Mouse tracking makes mouseMoveEvent fire without a button held, which keeps the status line
    // current while hovering.
    setMouseTracking(true);

    auto *picture = b.controlAt<QLabel>(kPictureId, QRect(0, 0, kPictureWidth, kPictureHeight));
    picture->setPixmap(gridPicture());
    // The picture only shows: the dialog gets the mouse in its own pixels.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The template's picture is 177 units high; the status line and the
    // button keep their distance below it whatever the font's units.
    const int belowPicture = kPictureHeight + du.y(183 - 177);
    m_status = b.controlAt<QLabel>(kStatusId, QRect(du.x(6), belowPicture, du.x(139), du.y(8) + 4));

    QPushButton *exit = b.buttonAt(kExitId, QStringLiteral("退出"),
                                   QRect(du.x(176), belowPicture - du.y(2), du.x(50), du.y(14)), this,
                                   &QDialog::reject);

    // The width is at least the picture's, so a small font never crops the grid. The height ends 6
    // units below the Exit button.
    setFixedSize(qMax(du.x(235), kPictureWidth), exit->geometry().bottom() + du.y(6));
}

QString EmoteSelectDialog::statusText() const {
    return m_status->text();
}

void EmoteSelectDialog::mouseMoveEvent(QMouseEvent *event) {
    const EmoticonCell cell = emoticonAt(event->position().toPoint());
    // Hovering sets m_code as well, so after Exit chosenCode returns the last code under the
    // mouse, not only a clicked one.
    m_code = cell.code;
    // Row and column are shown 1-based: the cell at row 0, column 2 reads "第1行，第3列".
    m_status->setText(QStringLiteral("第%1行，第%2列 表情 = %3").arg(cell.row + 1).arg(cell.column + 1).arg(cell.code));
}

void EmoteSelectDialog::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QDialog::mousePressEvent(event);
    m_code = emoticonAt(event->position().toPoint()).code;
    // A click where emoticonAt gives no code leaves the dialog open, but m_code has already been
    // overwritten with the empty code.
    if (!m_code.isEmpty())
        accept();
}

} // namespace sabeli::ui
