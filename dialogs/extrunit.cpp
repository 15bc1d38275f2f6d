/*
 * Shows a modal choice of extraction destination and options, and extracts nothing itself. The
 * constructor builds two tab pages, loads saved values through TIniOut and points the folder tree
 * at the loaded destination. Tree changes and in-place renames write the tree's folder into Edit1,
 * while showEvent moves the tree to a typed folder, so text and tree stay paired. OK sets
 * Confirmed and Destination, reorders the recent list and saves; Cancel and Escape save and clear
 * Destination; the close box only clears it.
 */
#include "extrunit.h"

#include "EnterPassw.h"
#include "FolderTree.h"
#include "FolderTreeActions.h"
#include "FolderRules.h"
#include "IniOut.h"
#include "RadioGroup.h"
#include "RecentCombo.h"
#include "SelFolder.h"
#include "Settings.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace movrel {

namespace {

// Index of the single entry UpdateRecentFolders drops when a list holds more than this many: a
// list of 26 loses its 26th entry before the folder is placed.
constexpr int kRecentLimit = 25;

}  // namespace

TExtract::TExtract(TEnterPwd* enterPwd, bool extractUseLast, QWidget* parent) : QDialog(parent), enterPwd_(enterPwd)
{
    setObjectName(QStringLiteral("Extract"));
    setWindowTitle(QStringLiteral("Select Extract Directory"));
    setSizeGripEnabled(true);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(MakeStandardPage(), QStringLiteral("Standard"));
    PageControl1->addTab(MakeAdvancedPage(), QStringLiteral("Advanced"));
    PageControl1->setMinimumSize(370, 328);

    OKBut = new QPushButton(QStringLiteral("OK"), this);
    OKBut->setObjectName(QStringLiteral("OKBut"));
    OKBut->setDefault(true);
    CancelBut = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBut->setObjectName(QStringLiteral("CancelBut"));
    Button1 = new QPushButton(QStringLiteral("Help"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Only OK is the default button, so Enter confirms even while Cancel or Help has focus.
    for (QPushButton* b : {CancelBut, Button1})
        b->setAutoDefault(false);
    connect(OKBut, &QPushButton::clicked, this, [this] { OKButClick(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelButClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { emit HelpRequested(100); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBut);
    buttons->addWidget(CancelBut);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    // Geometry bytes are written only by OKButClick; restoreGeometry leaves the default size when
    // none are stored.
    restoreGeometry(ReadBytes("Extract"));

    // the kept values, the tree at the last destination, then the
    // destination the Options dialog asks for
    iniOut_ = new TIniOut(this);
    iniOut_->SetRegistryRoot(CURRENT_USER);
    iniOut_->SetItems(ItemLines("Extract"));
    iniOut_->Load();
    QString last = Edit1->Text();
    // MoveTree refuses a path that is not an existing folder, so the tree falls back to
    // FallbackFolder; the loaded text is put back afterwards, since moving the tree can reach
    // PTShellTree1Change and overwrite Edit1.
    if (!MoveTree(last))
        MoveTree(FallbackFolder());
    Edit1->SetText(last);
    // Without Last Folder the ExtDir setting wins, and a value empty after TrimControls gives
    // FallbackFolder; the tree stays where it is until showEvent moves it to this text.
    if (!extractUseLast) {
        QString dir = ReadString("ExtDir");
        Edit1->SetText(TrimControls(dir).isEmpty() ? FallbackFolder() : dir);
    }
}

TExtract::~TExtract() = default;

QWidget* TExtract::MakeStandardPage()
{
    auto* page = new QWidget;
    auto* label = new QLabel(QStringLiteral("Extract To:"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    Edit1 = new TRecentCombo;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    label->setBuddy(Edit1);

    RadioGroup1 = new TRadioGroup(QStringLiteral("Expand ZIP Dirs:"), {QStringLiteral("No"), QStringLiteral("Yes")}, 1);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->SetItemIndex(1);
    RadioGroup2 = new TRadioGroup(QStringLiteral("Overwrite Existing:"),
                                  {QStringLiteral("No"), QStringLiteral("Yes"), QStringLiteral("Prompt")}, 1);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    RadioGroup2->SetItemIndex(1);
    RadioGroup3 = new TRadioGroup(QStringLiteral("Files to Extract:"),
                                  {QStringLiteral("All Files"), QStringLiteral("Selected Files")}, 1);
    RadioGroup3->setObjectName(QStringLiteral("RadioGroup3"));
    RadioGroup3->SetItemIndex(0);

    PTShellTree1 = new TFolderTree(QStringLiteral("PTShellTree1"), TFolderTree::TOnMove::Show);
    PTShellTree1->Model()->setReadOnly(false);  // a new folder is named in place
    // Only the edit key starts a rename, so clicking a folder selects it without opening an
    // editor.
    PTShellTree1->setEditTriggers(QAbstractItemView::EditKeyPressed);
    connect(PTShellTree1, &TFolderTree::FolderChanged, this, [this] { PTShellTree1Change(); });
    // BitBtn1Click, and through it the Insert key, creates folders via these actions.
    TreeActions = PTShellTree1->Actions();
    // a folder renamed in place: the destination follows it
    connect(PTShellTree1->Model(), &QFileSystemModel::fileRenamed, this, [this] { PTShellTree1Change(); });

    BitBtn1 = new QPushButton(QStringLiteral("New Folder"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn4 = new QPushButton(QStringLiteral("Password..."));
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    for (QPushButton* b : {BitBtn1, BitBtn4})
        b->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });

    auto* left = new QVBoxLayout;
    left->addWidget(RadioGroup1);
    left->addWidget(RadioGroup2);
    left->addWidget(RadioGroup3);
    left->addStretch();
    auto* treeButtons = new QHBoxLayout;
    treeButtons->addWidget(BitBtn1);
    treeButtons->addWidget(BitBtn4);
    treeButtons->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(PTShellTree1, 1);
    right->addLayout(treeButtons);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
    layout->addWidget(Edit1);
    layout->addLayout(columns, 1);
    return page;
}

QWidget* TExtract::MakeAdvancedPage()
{
    auto* page = new QWidget;
    CheckBox1 = new QCheckBox(QStringLiteral("Retain Original Attributes"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);

    auto* group = new QGroupBox(QStringLiteral("Root Directory:"));
    auto* label = new QLabel(QStringLiteral("Relative Root Directory (Optional):"));
    Edit2 = new QLineEdit;
    Edit2->setObjectName(QStringLiteral("Edit2"));
    label->setBuddy(Edit2);
    LMDDockButton2 = new QPushButton(QStringLiteral("..."));
    LMDDockButton2->setObjectName(QStringLiteral("LMDDockButton2"));
    LMDDockButton2->setAutoDefault(false);
    LMDDockButton2->setMaximumWidth(32);
    connect(LMDDockButton2, &QPushButton::clicked, this, [this] { LMDDockButton2Click(); });
    auto* grid = new QGridLayout(group);
    grid->addWidget(label, 0, 0, 1, 2);
    grid->addWidget(Edit2, 1, 0);
    grid->addWidget(LMDDockButton2, 1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(CheckBox1);
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

QString TExtract::TreeFolder() const
{
    return PTShellTree1->Folder();
}

bool TExtract::MoveTree(const QString& folder)
{
    return PTShellTree1->MoveTo(folder);
}

bool TExtract::RecreateDirs() const { return RadioGroup1->ItemIndex() == 1; }

// Index 0 and 2 map to No and Prompt; any other index, including none selected, gives Yes.
TExtract::TOverwrite TExtract::Overwrite() const
{
    switch (RadioGroup2->ItemIndex()) {
    case 0: return TOverwrite::No;
    case 2: return TOverwrite::Prompt;
    default: return TOverwrite::Yes;
    }
}

// True unless Selected Files (index 1) is chosen, so no selection also counts as all files.
bool TExtract::AllFiles() const { return RadioGroup3->ItemIndex() != 1; }
bool TExtract::RetainAttributes() const { return CheckBox1->isChecked(); }
QString TExtract::RootDir() const { return Edit2->text(); }

// Runs on FolderChanged and on fileRenamed, so a move, a new folder or an in-place rename updates
// Extract To.
void TExtract::PTShellTree1Change()
{
    Edit1->SetText(TreeFolder());
}

bool TExtract::BitBtn1Click()
{
    return !TreeActions->NewFolder().isEmpty();
}

void TExtract::BitBtn4Click()
{
    // A null password dialog or a dismissed one sends nothing; the text is read from the dialog's
    // Edit1 after exec returns.
    if (!enterPwd_ || enterPwd_->exec() != QDialog::Accepted)
        return;
    emit PasswordEntered(enterPwd_->Edit1->text());
}

void TExtract::LMDDockButton2Click()
{
    TBrowseFolderDlg chooser(this);
    // The browser starts at the typed root, and only an accepted choice replaces Edit2.
    chooser.SetStartFolder(Edit2->text());
    if (chooser.exec() == QDialog::Accepted)
        Edit2->setText(chooser.SelectedFolder);
}

void TExtract::UpdateRecentFolders(QStringList& list, const QString& folder)
{
    // At most one entry goes per call, the one at index 25, before the search below.
    if (list.size() > kRecentLimit)
        list.removeAt(kRecentLimit);
    // A case-insensitive match moves to the front and keeps its own spelling: with [C:/a, D:/b]
    // and folder d:/B the result is [D:/b, C:/a]. Only an unmatched folder is added, at the top.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].compare(folder, Qt::CaseInsensitive) == 0) {
            list.move(i, 0);
            return;
        }
    list.prepend(folder);
}

void TExtract::OKButClick()
{
    Confirmed = true;
    // Destination is the combo's text as typed; nothing here checks that it is an existing folder.
    Destination = Edit1->Text();
    QStringList recent = Edit1->Items();
    UpdateRecentFolders(recent, Destination);
    Edit1->SetItems(recent);
    // Saved after SetItems, so the reordered recent list is in place when values are written; the
    // window geometry is kept only on OK.
    iniOut_->Save();
    WriteBytes("Extract", saveGeometry());
    // accept rather than reject, so Destination survives for the caller.
    accept();
}

void TExtract::CancelButClick()
{
    // Values are saved on Cancel too, but not the geometry; reject then empties Destination.
    iniOut_->Save();
    reject();
}

void TExtract::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // "Extract To" and the folder the tree highlights are one: the tree
    // follows the text, and an empty text takes the tree's folder
    const QString typed = Edit1->Text();
    if (typed.isEmpty()) {
        Edit1->SetText(TreeFolder());
    } else if (QFileInfo(typed).isDir() && QFileInfo(typed).absoluteFilePath() != TreeFolder()) {
        // The typed text is put back after the move, which may have rewritten it through
        // PTShellTree1Change; a path that is not an existing folder leaves the tree where it is.
        MoveTree(typed);
        Edit1->SetText(typed);
    }
    // laid out only now: the tree's folder is brought into view again
    PTShellTree1->scrollTo(PTShellTree1->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void TExtract::reject()
{
    Destination.clear();
    QDialog::reject();
}

// Confirmed is true only when OK was pressed after the dialog last became active while visible.
bool TExtract::event(QEvent* e)
{
    // an activation that arrives after the dialog closed is not a new showing
    if (e->type() == QEvent::WindowActivate && isVisible())
        Confirmed = false;
    return QDialog::event(e);
}

void TExtract::keyPressEvent(QKeyEvent* e)
{
    // Escape goes through CancelButClick instead of QDialog's default reject, so values are saved
    // as with the Cancel button.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        CancelButClick();
        return;
    }
    if (e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) {
        BitBtn1Click();
        return;
    }
    // Other keys, Enter included, get QDialog's handling, which presses the default OK button.
    QDialog::keyPressEvent(e);
}

}  // namespace movrel
