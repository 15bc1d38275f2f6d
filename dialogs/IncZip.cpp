/*
 * A warning for a zip archive found to be incomplete, with OK and Cancel buttons whose meaning the
 * rich-text message explains. It beeps whenever its window is activated.
 */
#include "IncZip.h"

#include "DialogLook.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace movrel {

TIncompleteZipDlg::TIncompleteZipDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IncompleteZipDlg"));
    setWindowTitle(QStringLiteral("Incomplete Zip File!"));

    auto* group = new QGroupBox(QStringLiteral(" Incomplete Zip File "), this);
    QFont bold = group->font();
    bold.setBold(true);
    group->setFont(bold);

    auto* text = new QLabel(group);
    text->setObjectName(QStringLiteral("Label1"));
    // The group box was made bold above, so the label is given the dialog's own font back and only
    // the <b> sentence is bold.
    text->setFont(font());
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    text->setText(QStringLiteral("<b>This zip file is not complete.</b>&nbsp; It may be part of a muliple part zip "
                                 "file.&nbsp; If so, press CANCEL, then insert the last disk of the disk set and try "
                                 "again.<br><br>If you think it may be a corrupted zip file, press OK and an attempt "
                                 "will be made to read as much of the zip file as possible."));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(text);

    LayOutWithOkCancel(this, group, OKBtn, CancelBtn);
    FixDialogSize(this, 303, 169);
}

bool TIncompleteZipDlg::event(QEvent* e)
{
    // WindowActivate arrives each time the dialog becomes the active window, not only on the first
    // show, so coming back to it beeps again.
    if (e->type() == QEvent::WindowActivate)
        QApplication::beep();
    return QDialog::event(e);
}

}  // namespace movrel
