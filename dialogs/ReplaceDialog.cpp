/*
 * Builds the Replace window: two line edits, two option check boxes and a column of four buttons.
 * The first three buttons only emit signals, and the owner connects those to its find and replace
 * code. Cancel hides the dialog through reject. The getters read the controls live, so each signal
 * handler sees what is typed at that moment.
 */
#include "ReplaceDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace movrel {

TReplaceDialog::TReplaceDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReplaceDialog1"));
    setWindowTitle(QStringLiteral("Replace"));
    // Non-modal, so the editor underneath stays usable while the dialog is open.
    setModal(false);

    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    ReplaceEdit = new QLineEdit(this);
    ReplaceEdit->setObjectName(QStringLiteral("ReplaceEdit"));
    WholeWordCB = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    WholeWordCB->setObjectName(QStringLiteral("WholeWordCB"));
    MatchCaseCB = new QCheckBox(QStringLiteral("Match &case"), this);
    MatchCaseCB->setObjectName(QStringLiteral("MatchCaseCB"));

    // Buttons are made non-auto-default so that Enter always triggers the one default button, Find
    // Next, whichever button has focus.
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    FindNextBtn = button("FindNextBtn", QStringLiteral("&Find Next"));
    FindNextBtn->setDefault(true);
    ReplaceBtn = button("ReplaceBtn", QStringLiteral("&Replace"));
    ReplaceAllBtn = button("ReplaceAllBtn", QStringLiteral("Replace &All"));
    CancelBtn = button("CancelBtn", QStringLiteral("Cancel"));
    connect(FindNextBtn, &QPushButton::clicked, this, &TReplaceDialog::FindNextClicked);
    connect(ReplaceBtn, &QPushButton::clicked, this, &TReplaceDialog::ReplaceClicked);
    connect(ReplaceAllBtn, &QPushButton::clicked, this, &TReplaceDialog::ReplaceAllClicked);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // With nothing to find, all three action buttons are disabled; Cancel stays enabled.
    auto enable = [this](const QString& t) {
        for (QPushButton* b : {FindNextBtn, ReplaceBtn, ReplaceAllBtn})
            b->setEnabled(!t.isEmpty());
    };
    connect(FindEdit, &QLineEdit::textChanged, this, enable);
    // Applies the empty-text state at once, because textChanged fires only on later edits.
    enable(QString());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Fi&nd what:"), FindEdit);
    form->addRow(QStringLiteral("Re&place with:"), ReplaceEdit);
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(WholeWordCB);
    left->addWidget(MatchCaseCB);
    left->addStretch();
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {FindNextBtn, ReplaceBtn, ReplaceAllBtn, CancelBtn})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    // The stretch factor 1 gives the extra width to the edit fields rather than to the button
    // column.
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
}

QString TReplaceDialog::FindText() const
{
    return FindEdit->text();
}

void TReplaceDialog::SetFindText(const QString& text)
{
    FindEdit->setText(text);
}

QString TReplaceDialog::ReplaceText() const
{
    return ReplaceEdit->text();
}

void TReplaceDialog::SetReplaceText(const QString& text)
{
    ReplaceEdit->setText(text);
}

bool TReplaceDialog::MatchCase() const
{
    return MatchCaseCB->isChecked();
}

bool TReplaceDialog::WholeWord() const
{
    return WholeWordCB->isChecked();
}

}  // namespace movrel
