/*
 * Asked when a password is rejected: it takes a new password in a masked edit and shows the
 * affected file's name in Filename. Its OK and Cancel buttons and their layout come from
 * LayOutWithOkCancel.
 */
#include "InvPwd.h"

#include "DialogLook.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace movrel {

TInvalidPwdDlg::TInvalidPwdDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InvalidPwdDlg"));
    setWindowTitle(QStringLiteral("Invalid Password"));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* prompt = new QLabel(QStringLiteral("Enter new password or Cancel to skip file:"), frame);
    PasswordEdit = new QLineEdit(frame);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);

    QFont arial(QStringLiteral("Arial"), 9);
    QLabel* fileCaption = BoldLabel(QStringLiteral("File:"), frame);
    QFont boldArial = arial;
    boldArial.setBold(true);
    // The caption gets bold Arial 9 in place of BoldLabel's font, so it matches the Filename label
    // beside it.
    fileCaption->setFont(boldArial);
    Filename = new QLabel(frame);
    Filename->setObjectName(QStringLiteral("Filename"));
    Filename->setFont(arial);
    // Plain text keeps characters such as < in a file name from being read as markup.
    Filename->setTextFormat(Qt::PlainText);

    auto* grid = new QGridLayout(frame);
    grid->addWidget(prompt, 0, 0, 1, 2);
    grid->addWidget(PasswordEdit, 1, 0, 1, 2);
    grid->addWidget(fileCaption, 2, 0);
    grid->addWidget(Filename, 2, 1);
    grid->setColumnStretch(1, 1);

    LayOutWithOkCancel(this, frame, OKBtn, CancelBtn);
    FixDialogSize(this, 241, 135);
}

}  // namespace movrel
