/*
 * Builds the non-modal Find dialog and reads its options straight from the controls, so no state
 * is kept apart from the widgets. The owner connects to FindNextClicked and then asks FindText,
 * MatchCase, WholeWord and Down how to search. "&Find Next" is enabled only while the text is not
 * empty.
 */
#include "FindDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace movrel {

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FindDialog1"));
    setWindowTitle(QStringLiteral("Find"));
    // The dialog is non-modal, so the editor behind it can still be used while it is open.
    setModal(false);

    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    // The buddy lets Alt+N move the focus to FindEdit.
    label->setBuddy(FindEdit);
    WholeWordCB = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    WholeWordCB->setObjectName(QStringLiteral("WholeWordCB"));
    MatchCaseCB = new QCheckBox(QStringLiteral("Match &case"), this);
    MatchCaseCB->setObjectName(QStringLiteral("MatchCaseCB"));
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    UpRB = new QRadioButton(QStringLiteral("&Up"), direction);
    UpRB->setObjectName(QStringLiteral("UpRB"));
    DownRB = new QRadioButton(QStringLiteral("&Down"), direction);
    DownRB->setObjectName(QStringLiteral("DownRB"));
    // Down is the starting direction, so Down() answers true until Up is chosen.
    DownRB->setChecked(true);
    auto* dirLayout = new QHBoxLayout(direction);
    dirLayout->addWidget(UpRB);
    dirLayout->addWidget(DownRB);

    FindNextBtn = new QPushButton(QStringLiteral("&Find Next"), this);
    FindNextBtn->setObjectName(QStringLiteral("FindNextBtn"));
    FindNextBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    connect(FindNextBtn, &QPushButton::clicked, this, &TFindDialog::FindNextClicked);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Every text change, whether typed or from SetFindText, decides again whether "&Find Next" can
    // be pressed: "" disables it and "a" enables it.
    connect(FindEdit, &QLineEdit::textChanged, this, [this](const QString& t) { FindNextBtn->setEnabled(!t.isEmpty()); });
    // textChanged is not emitted for the starting empty text, so the starting state is set here by
    // hand.
    FindNextBtn->setEnabled(false);

    auto* what = new QHBoxLayout;
    what->addWidget(label);
    what->addWidget(FindEdit, 1);
    auto* options = new QVBoxLayout;
    options->addWidget(WholeWordCB);
    options->addWidget(MatchCaseCB);
    auto* lower = new QHBoxLayout;
    lower->addLayout(options);
    lower->addWidget(direction);
    auto* left = new QVBoxLayout;
    left->addLayout(what);
    left->addLayout(lower);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FindNextBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
}

QString TFindDialog::FindText() const
{
    return FindEdit->text();
}

void TFindDialog::SetFindText(const QString& text)
{
    FindEdit->setText(text);
}

bool TFindDialog::MatchCase() const
{
    return MatchCaseCB->isChecked();
}

bool TFindDialog::WholeWord() const
{
    return WholeWordCB->isChecked();
}

bool TFindDialog::Down() const
{
    // Reads UpRB; the two radio buttons share a parent and are auto-exclusive, so this matches
    // DownRB's state.
    return !UpRB->isChecked();
}

// Leaves the direction and the search text as they are.
void TFindDialog::SetOptions(bool matchCase, bool wholeWord)
{
    MatchCaseCB->setChecked(matchCase);
    WholeWordCB->setChecked(wholeWord);
}

}  // namespace movrel
