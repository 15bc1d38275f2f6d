// TFindDialog ("Find"): the text editor's non-modal search dialog: the
// text, "Match &whole word only", "Match &case", the direction, and
// "&Find Next", which emits FindNextClicked. The text is kept as
// "TextEditorFindText".
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace movrel {

class TFindDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString FindText READ FindText WRITE SetFindText)
public:
    explicit TFindDialog(QWidget* parent = nullptr);

    QString FindText() const;
    void SetFindText(const QString& text);
    bool MatchCase() const;
    bool WholeWord() const;
    bool Down() const;  // the direction: down (forwards) or up
    void SetOptions(bool matchCase, bool wholeWord);

    QLineEdit* FindEdit;
    QCheckBox* WholeWordCB;
    QCheckBox* MatchCaseCB;
    QRadioButton* UpRB;
    QRadioButton* DownRB;
    QPushButton* FindNextBtn;
    QPushButton* CancelBtn;

signals:
    void FindNextClicked();
};

}  // namespace movrel
