/*
 * Builds the password dialog: a group with a bold title that holds the masked line edit and a
 * note, and a row with OK and Cancel. Neither button is a default button, and keyPressEvent
 * handles Enter and Escape itself.
 */
#include "EnterPassw.h"

#include "DialogLook.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace movrel {

TEnterPwd::TEnterPwd(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EnterPwd"));
    setWindowTitle(QStringLiteral("Password"));

    auto* group = new QGroupBox(QStringLiteral(" Password "), this);
    QFont bold = group->font();
    bold.setBold(true);
    group->setFont(bold);

    Edit1 = new QLineEdit(group);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    // The group's bold font would pass to its children, so the edit and the note are set back to
    // the dialog's own font and only the title stays bold.
    Edit1->setFont(font());

    auto* note = new QLabel(group);
    note->setObjectName(QStringLiteral("Label1"));
    note->setWordWrap(true);
    note->setFont(font());
    note->setTextFormat(Qt::RichText);
    note->setText(QStringLiteral("<b>Note</b>: The password will be applied to every file you subsequently add or "
                                 "extract from the current ZIP, and will be automatically cleared when the ZIP is "
                                 "closed."));

    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(Edit1);
    groupLayout->addWidget(note);

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // With no default or auto-default button, a focused button ignores Enter, so the key reaches
    // keyPressEvent below instead.
    for (QPushButton* b : {OKBtn, CancelBtn}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    FixDialogSize(this, 256, 147);
}

void TEnterPwd::keyPressEvent(QKeyEvent* event)
{
    // Enter confirms the typed password; Escape does not throw it away
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        // click() emits clicked, which runs accept(), the same path as pressing OK.
        OKBtn->click();
        return;
    // QDialog's own handler would call reject() on Escape; accepting the event and returning keeps
    // the dialog open and Edit1's text as typed.
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

}  // namespace movrel
