#pragma once
// Dialog 100: the about box.
#include <QDialog>

namespace sabeli::ui {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 100;
    explicit CAboutDlg(QWidget *parent = nullptr);
};

} // namespace sabeli::ui
