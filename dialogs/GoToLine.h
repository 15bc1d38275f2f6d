// TGTLine ("Go To Line"): asks for a line number from 1 to 1000000. It
// starts with the number last confirmed ("GotoLine", 1 when none); "&OK"
// keeps the number and closes with OK, "&Cancel" closes without keeping it.
#pragma once

#include <QDialog>

class QPushButton;
class QSpinBox;

namespace movrel {

class TIniOut;

class TGTLine : public QDialog {
    Q_OBJECT
public:
    explicit TGTLine(QWidget* parent = nullptr);

    int Line() const;

    QSpinBox* SpinEdit1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void OKBtnClick();

    TIniOut* iniOut_;
};

}  // namespace movrel
