/*
 * Builds a fixed-size folder picker: a label above a folder tree, with OK and Cancel below. Each
 * FolderChanged from the tree copies the tree's folder into Label1. OK copies the label's text
 * into SelectedFolder and accepts. If the tree has no folder when the dialog is shown, it moves to
 * the fallback folder first.
 */
#include "SelFolder.h"

#include "DialogLook.h"
#include "FolderTree.h"
#include "FolderRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace movrel {

TBrowseFolderDlg::TBrowseFolderDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BrowseFolderDlg"));
    setWindowTitle(QStringLiteral("Select Folder"));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    // A minimum width of 1 lets a long path be cut off instead of widening the fixed-size dialog.
    Label1->setMinimumWidth(1);

    // The tree shows and expands each folder it is moved to.
    PTShellTree1 = new TFolderTree(QStringLiteral("PTShellTree1"), TFolderTree::TOnMove::ShowAndExpand, this);
    connect(PTShellTree1, &TFolderTree::FolderChanged, this, [this] { DirTree1Change(); });
    TreeActions = PTShellTree1->Actions();

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(PTShellTree1, 1);
    layout->addLayout(buttons);
    // 329 x 303, unless the layout needs more; the size then cannot change.
    setFixedSize(QSize(329, 303).expandedTo(minimumSizeHint()));
}

bool TBrowseFolderDlg::SetStartFolder(const QString& path)
{
    return PTShellTree1->MoveTo(path);
}

QString TBrowseFolderDlg::TreePath() const
{
    return PTShellTree1->Folder();
}

void TBrowseFolderDlg::showEvent(QShowEvent* e)
{
    // Only an empty tree is moved, so a folder set with SetStartFolder before showing is kept.
    if (TreePath().isEmpty())
        SetStartFolder(FallbackFolder());  // the home folder, as in Add Files and Extract
    QDialog::showEvent(e);
}

void TBrowseFolderDlg::DirTree1Change()
{
    Label1->setText(TreePath());
}

void TBrowseFolderDlg::Button1Click()
{
    // The result is the path that Label1 last showed, which DirTree1Change copies from the tree on
    // each FolderChanged.
    SelectedFolder = Label1->text();
    accept();
}

}  // namespace movrel
