// TReplaceDialog ("Replace"): the text editor's non-modal replace dialog:
// the text to find and its replacement, "Match &whole word only", "Match
// &case", and "&Find Next", "&Replace", "Replace &All", which emit their
// signals. Replacing always searches forwards. The texts are kept as
// "TextEditorReplaceFindText" and "TextEditorReplaceReplaceText".
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace movrel {

class TReplaceDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString FindText READ FindText WRITE SetFindText)
    Q_PROPERTY(QString ReplaceText READ ReplaceText WRITE SetReplaceText)
public:
    explicit TReplaceDialog(QWidget* parent = nullptr);

    QString FindText() const;
    void SetFindText(const QString& text);
    QString ReplaceText() const;
    void SetReplaceText(const QString& text);
    bool MatchCase() const;
    bool WholeWord() const;

    QLineEdit* FindEdit;
    QLineEdit* ReplaceEdit;
    QCheckBox* WholeWordCB;
    QCheckBox* MatchCaseCB;
    QPushButton* FindNextBtn;
    QPushButton* ReplaceBtn;
    QPushButton* ReplaceAllBtn;
    QPushButton* CancelBtn;

signals:
    void FindNextClicked();
    void ReplaceClicked();
    void ReplaceAllClicked();
};

}  // namespace movrel
