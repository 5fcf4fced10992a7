#pragma once
// Dialog 100: the about box.
#include <QDialog>

namespace sabeli::ui {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 100;
    explicit AboutDialog(QWidget *parent = nullptr);
};

} // namespace sabeli::ui
