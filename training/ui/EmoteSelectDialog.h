#pragma once
// Dialog 171: the emoticon picker. A grid of the chat client's 99 emoticons,
// the code under the mouse on the status line, and the clicked code as the
// result (OK).
#include <QDialog>
#include <QPixmap>

class QLabel;

namespace sabeli::ui {

class EmoteSelectDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 171;
    static constexpr int kPictureId = 1100;
    static constexpr int kStatusId = 1007;
    static constexpr int kExitId = 2;

    explicit EmoteSelectDialog(QWidget *parent = nullptr);

    // The code chosen last (empty at the start).
    const QString &chosenCode() const { return m_code; }
    QString statusText() const;

    // The grid (352 x 288 pixels), drawn from the colour emoji font.
    static QPixmap gridPicture();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *m_status;
    QString m_code;
};

} // namespace sabeli::ui
