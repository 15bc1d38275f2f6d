// TDragDrop ("Confirm Action", DragDrop): asks what to do with files
// dropped on the entry list: open the first one as an archive, add them to
// the open archive, or ignore them. The choice is kept between drops
// ("DDOpenFirst", "DDAddSelected", "DDIgnore"): loaded when the dialog is
// made, saved when it goes. "Do not ask again" ("DDDontAsk") makes later
// drops take the kept choice without showing the dialog; holding Shift
// while dropping shows it anyway, so the choice can be changed.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace movrel {

class TIniOut;

class TDragDrop : public QDialog {
    Q_OBJECT
public:
    enum TChoice { OpenFirst, AddSelected, Ignore };

    // archiveOpen: without an open archive "Add" cannot be chosen.
    explicit TDragDrop(bool archiveOpen, QWidget* parent = nullptr);
    ~TDragDrop() override;  // saves the choice

    TChoice Choice() const;
    // The kept choice and whether it is to be taken without asking.
    static TChoice StoredChoice();
    static bool StoredDontAsk();

    void BitBtn1Click();  // "&OK"
    void BitBtn2Click();  // "&Cancel": remembered as "Ignore"

    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QCheckBox* CheckBox1;  // "Do not ask again"
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void reject() override;  // Escape and the close box are Cancel

private:
    TIniOut* iniOut_;
};

}  // namespace movrel
