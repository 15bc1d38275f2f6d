/*
 * Builds the Add Files dialog in code. The Standard page has a folder tree and a mask-filtered
 * file list above, with the list of entries to add below; the Advanced page holds compression and
 * storage options. Entries come in from the buttons, from the file list's selection and from
 * dropped files, and each goes through AddEntry, which refuses exact duplicates and keeps the list
 * sorted while Sort is down. The constructor builds both pages before it loads the saved options
 * and moves the tree, because those steps use the widgets. Pressing Add saves the options and the
 * tree's folder, sets Confirmed and accepts; Request then reads the controls into a TAddRequest.
 */
#include "Addunit.h"

#include "DesktopOpen.h"
#include "EnterPassw.h"
#include "FolderTree.h"
#include "FolderRules.h"
#include "IniOut.h"
#include "RadioGroup.h"
#include "SelFolder.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace movrel {

namespace {

// The mask as name filters of the file list: "*.*" names every file, as
// a person expects (a name without a dot included).
QStringList MaskFilters(const QString& mask)
{
    // The mask is split on semicolons and whitespace. For example, "*.txt; *.*" gives "*.txt" and
    // "*". An empty or all-blank mask gives "*".
    QStringList filters;
    for (QString part : mask.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts))
        filters << (part == QLatin1String("*.*") ? QStringLiteral("*") : part);
    if (filters.isEmpty())
        filters << QStringLiteral("*");
    return filters;
}

}  // namespace

// enterPwd may be null, in which case the Password button does nothing. addUseLast makes the
// starting folder LastAddDir, which OKButClick saves, instead of the AddDir setting.
TAddForm::TAddForm(TEnterPwd* enterPwd, bool addUseLast, QWidget* parent) : QDialog(parent), enterPwd_(enterPwd)
{
    setObjectName(QStringLiteral("AddForm"));
    setWindowTitle(QStringLiteral("Add Files"));
    setSizeGripEnabled(true);
    setMinimumSize(595, 450);
    setAcceptDrops(true);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(MakeStandardPage(), QStringLiteral("Standard"));
    PageControl1->addTab(MakeAdvancedPage(), QStringLiteral("Advanced"));

    OKBut = new QPushButton(QStringLiteral("&Add"), this);
    OKBut->setObjectName(QStringLiteral("OKBut"));
    OKBut->setDefault(true);
    CancelBut = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBut->setObjectName(QStringLiteral("CancelBut"));
    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
    // Only Add stays a default button, so Enter in a control presses Add. OKButClick turns Enter
    // in the mask edit into applying the mask.
    for (QPushButton* b : {CancelBut, ButtonHelp})
        b->setAutoDefault(false);
    connect(OKBut, &QPushButton::clicked, this, [this] { OKButClick(); });
    connect(CancelBut, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { emit HelpRequested(110); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBut);
    buttons->addWidget(CancelBut);
    buttons->addWidget(ButtonHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    // The dialog opens at its smallest size; the tab widget's stretch factor of 1 gives it all the
    // extra height.
    resize(minimumSize());

    // the options, then the starting folder
    iniOut_ = new TIniOut(this);
    // Runs after both pages are built, and MoveTree below needs DirTree1 to exist.
    iniOut_->SetRegistryRoot(LOCAL_MACHINE);
    iniOut_->SetItems(ItemLines("AddForm"));
    iniOut_->Load();
    // The fallback folder comes first, then the chosen one. When addUseLast is false and AddDir is
    // blank or holds only control characters, the fallback is used again.
    MoveTree(FallbackFolder());
    if (addUseLast) {
        MoveTree(ReadString("LastAddDir"));
    } else {
        QString dir = ReadString("AddDir");
        MoveTree(TrimControls(dir).isEmpty() ? FallbackFolder() : dir);
    }
}

TAddForm::~TAddForm() = default;

QWidget* TAddForm::MakeStandardPage()
{
    // the folders and their files above, the entries to add below
    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->addWidget(MakeFolderPanes());
    split->addWidget(MakeEntriesPane());
    // 51:49 serves both as stretch factors, which share the extra space on resize, and as start
    // sizes, which QSplitter scales to the real height.
    split->setStretchFactor(0, 51);
    split->setStretchFactor(1, 49);
    split->setSizes({51, 49});

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(split);
    return page;
}

QWidget* TAddForm::MakeFolderPanes()
{
    DirTree1 = new TFolderTree(QStringLiteral("DirTree1"), TFolderTree::TOnMove::ShowAndExpand);
    connect(DirTree1, &TFolderTree::FolderChanged, this, [this] { DirTree1Change(); });
    TreeActions = DirTree1->Actions();

    Edit2 = new QLineEdit(QStringLiteral("*.*"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    connect(Edit2, &QLineEdit::returnPressed, this, [this] { Edit2KeyDown(); });
    SelectAllBut = new QPushButton(QStringLiteral("Select All Files"));
    SelectAllBut->setObjectName(QStringLiteral("SelectAllBut"));
    connect(SelectAllBut, &QPushButton::clicked, this, [this] { AddDirButClick(); });

    files_ = new QFileSystemModel(this);
    files_->setFilter(QDir::Files | QDir::Hidden | QDir::System);  // the tree shows the folders
    // Files that do not match the mask are hidden rather than greyed out.
    files_->setNameFilterDisables(false);
    files_->setReadOnly(false);  // names can be changed in place
    FileListBox1 = new QTreeView;
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setModel(files_);
    FileListBox1->setRootIsDecorated(false);
    FileListBox1->setItemsExpandable(false);
    FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Together with the writable model, a name can be renamed with the platform's edit key or by a
    // click on an already selected name.
    FileListBox1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);

    auto* maskRow = new QHBoxLayout;
    maskRow->addWidget(Edit2, 1);
    maskRow->addWidget(SelectAllBut);
    auto* filesPane = new QWidget;
    auto* filesLayout = new QVBoxLayout(filesPane);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->addLayout(maskRow);
    filesLayout->addWidget(FileListBox1, 1);

    auto* upper = new QSplitter(Qt::Horizontal);
    upper->setObjectName(QStringLiteral("Splitter2"));
    upper->addWidget(DirTree1);
    upper->addWidget(filesPane);
    upper->setStretchFactor(0, 35);
    upper->setStretchFactor(1, 65);
    upper->setSizes({35, 65});
    return upper;
}

QWidget* TAddForm::MakeEntriesPane()
{
    // None of these buttons becomes the default, so Enter still goes to Add.
    auto makeButton = [](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    BitBtn6 = makeButton("BitBtn6", QStringLiteral("Add &Wildcard"));
    AddDirBut = makeButton("AddDirBut", QStringLiteral("Add Folder"));
    AddFileBut = makeButton("AddFileBut", QStringLiteral("Add Files"));
    QFont bold = AddFileBut->font();
    bold.setBold(true);
    AddFileBut->setFont(bold);
    RemoveBut = makeButton("RemoveBut", QStringLiteral("Remove"));
    SortBut = makeButton("SortBut", QStringLiteral("Sort"));
    // While Sort is down, AddEntry inserts in sorted position; pressing it down sorts the existing
    // entries once.
    SortBut->setCheckable(true);
    Button1 = makeButton("Button1", QStringLiteral("Password..."));
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    connect(AddDirBut, &QPushButton::clicked, this, [this] { AddDirButClick(); });
    connect(AddFileBut, &QPushButton::clicked, this, [this] { AddFileButClick(); });
    connect(RemoveBut, &QPushButton::clicked, this, [this] { RemoveButClick(); });
    // Connected to toggled rather than clicked, so the handler receives the new state.
    connect(SortBut, &QPushButton::toggled, this, [this](bool down) { SortButClick(down); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // the list's buttons on one row, the password and its cipher on the
    // next, so that no caption is cut at the dialog's smallest width
    auto* tools = new QHBoxLayout;
    for (QPushButton* b : {BitBtn6, AddDirBut, AddFileBut, RemoveBut, SortBut})
        tools->addWidget(b);
    tools->addStretch();
    auto* lower = new QWidget;
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addLayout(tools);
    lowerLayout->addLayout(MakePasswordRow());
    lowerLayout->addWidget(MakeSelectedList(), 1);
    return lower;
}

QHBoxLayout* TAddForm::MakePasswordRow()
{
    EncryptionCombo = new QComboBox;
    EncryptionCombo->setObjectName(QStringLiteral("EncryptionCombo"));
    EncryptionCombo->addItems({QStringLiteral("Traditional"), QStringLiteral("AES-256")});
    EncryptionCombo->setToolTip(QStringLiteral("How a password encrypts the files: the traditional cipher, which "
                                               "every unzipper reads, or AES-256, which is secure"));
    auto* encryptionLabel = new QLabel(QStringLiteral("&Encryption:"));
    encryptionLabel->setBuddy(EncryptionCombo);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(encryptionLabel);
    row->addWidget(EncryptionCombo);
    row->addWidget(Button1);
    return row;
}

QListWidget* TAddForm::MakeSelectedList()
{
    SelectedList = new QListWidget;
    SelectedList->setObjectName(QStringLiteral("SelectedList"));
    SelectedList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(SelectedList, &QListWidget::itemDoubleClicked, this, [this] { SelectedListDblClick(); });
    auto* execute = new QAction(QStringLiteral("&Execute"), SelectedList);
    execute->setObjectName(QStringLiteral("Execute1"));
    // F9 does the same as a double-click. WidgetWithChildrenShortcut limits it to when the list
    // has focus, and the list's context menu shows the action.
    execute->setShortcut(QKeySequence(Qt::Key_F9));
    execute->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(execute, &QAction::triggered, this, [this] { SelectedListDblClick(); });
    SelectedList->addAction(execute);
    SelectedList->setContextMenuPolicy(Qt::ActionsContextMenu);
    return SelectedList;
}

QWidget* TAddForm::MakeAdvancedPage()
{
    auto* page = new QWidget;

    auto* levelLabel = new QLabel(QStringLiteral("Compression Level 1-9 (1 is the fastest):"));
    LMDSpinEdit1 = new QSpinBox;
    LMDSpinEdit1->setObjectName(QStringLiteral("LMDSpinEdit1"));
    LMDSpinEdit1->setRange(1, 9);
    // The range 1..9 and the start value 6 match TAddRequest::Level and its default.
    LMDSpinEdit1->setValue(6);
    levelLabel->setBuddy(LMDSpinEdit1);

    CheckBox1 = new QCheckBox(QStringLiteral("Store as DOS 8.3 filenames (short)"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));

    RadioGroup1 = new TRadioGroup(QStringLiteral("Existing Components:"),
                                  {QStringLiteral("Replace"), QStringLiteral("Update"), QStringLiteral("Freshen")}, 3);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // Item 1, Update, matches TAddRequest's default Action.
    RadioGroup1->SetItemIndex(1);

    auto* rootGroup = new QGroupBox(QStringLiteral("Root Directory for wildcards (masks) without pathname:"));
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button2 = new QPushButton(QStringLiteral("..."));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    Button2->setMaximumWidth(32);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    auto* rootRow = new QHBoxLayout(rootGroup);
    rootRow->addWidget(Edit1, 1);
    rootRow->addWidget(Button2);

    auto* options = new QGroupBox(QStringLiteral("Add Options:"));
    DirNameCB = new QCheckBox(QStringLiteral("Save Folder Information"));
    DirNameCB->setObjectName(QStringLiteral("DirNameCB"));
    Recurse = new QCheckBox(QStringLiteral("Recurse Folders"));
    Recurse->setObjectName(QStringLiteral("Recurse"));
    CheckBox2 = new QCheckBox(QStringLiteral("Save Volume Information"));
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(DirNameCB);
    optionsLayout->addWidget(Recurse);
    optionsLayout->addWidget(CheckBox2);

    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(levelLabel);
    levelRow->addWidget(LMDSpinEdit1);
    levelRow->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(levelRow);
    layout->addWidget(CheckBox1);
    layout->addWidget(RadioGroup1);
    layout->addWidget(rootGroup);
    layout->addWidget(options);
    layout->addStretch();
    return page;
}

QString TAddForm::AppendSlash(const QString& s)
{
    if (s.isEmpty() || s.endsWith('/'))
        return s;
    return s + '/';
}

QString TAddForm::CurrentFolder() const
{
    return DirTree1->Folder();
}

bool TAddForm::MoveTree(const QString& folder)
{
    return DirTree1->MoveTo(folder);
}

void TAddForm::DirTree1Change()
{
    // The model starts watching the new folder, and the view's root switches to it; the name
    // filters set from the mask stay as they were.
    QString folder = CurrentFolder();
    files_->setRootPath(folder);
    FileListBox1->setRootIndex(files_->index(folder));
}

bool TAddForm::AddEntry(const QString& entry)
{
    // Returns false for a duplicate; no caller in this file uses the result.
    for (int i = 0; i < SelectedList->count(); ++i)
        if (SelectedList->item(i)->text() == entry)  // names differing in case are other files here
            return false;
    int at = SelectedList->count();
    // While Sort is down, the entry goes after the last item that compares less or equal, ignoring
    // case. For example, with "a.txt" and "C.txt" in the list, "B.txt" goes in at index 1.
    if (SortBut->isChecked()) {
        at = 0;
        while (at < SelectedList->count() &&
               SelectedList->item(at)->text().compare(entry, Qt::CaseInsensitive) <= 0)
            ++at;
    }
    SelectedList->insertItem(at, entry);
    return true;
}

QStringList TAddForm::Entries() const
{
    QStringList out;
    for (int i = 0; i < SelectedList->count(); ++i)
        out << SelectedList->item(i)->text();
    return out;
}

TAddRequest TAddForm::Request() const
{
    using A = TAddRequest::TAction;
    // Follows the radio group's item order. clamp maps an index below 0 to Replace and one above 2
    // to Freshen, so the table is never read out of range.
    static constexpr A kActions[] = {A::Replace, A::Update, A::Freshen};  // the radio group's items
    TAddRequest r;
    r.Entries = Entries();
    r.Action = kActions[std::clamp(RadioGroup1->ItemIndex(), 0, 2)];
    r.Level = LMDSpinEdit1->value();
    r.StorePaths = DirNameCB->isChecked();
    r.Recurse = Recurse->isChecked();
    r.Store83Names = CheckBox1->isChecked();
    r.StoreVolumes = CheckBox2->isChecked();
    r.RootDir = Edit1->text();
    // Index 1 is "AES-256" in the combo's item order; any other index, -1 included, means
    // Traditional.
    r.Cipher = EncryptionCombo->currentIndex() == 1 ? TAddRequest::TCipher::Aes256 : TAddRequest::TCipher::Traditional;
    return r;
}

void TAddForm::ClearEntries()
{
    SelectedList->clear();
}

void TAddForm::ScrollToEnd()
{
    if (SelectedList->count() > 0)
        SelectedList->scrollToItem(SelectedList->item(SelectedList->count() - 1));
}

void TAddForm::Edit2KeyDown()
{
    // The mask is applied only when Enter is pressed in the mask edit, not while the text changes.
    files_->setNameFilters(MaskFilters(Edit2->text()));
}

void TAddForm::AddDirButClick()
{
    AddEntry(AppendSlash(CurrentFolder()) + "*.*");
    ScrollToEnd();
}

void TAddForm::AddFileButClick()
{
    QModelIndexList rows = FileListBox1->selectionModel()->selectedRows();
    // Sorting by row makes entries go in the file list's order rather than the order in which they
    // were selected.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString folder = AppendSlash(CurrentFolder());
    for (const QModelIndex& index : rows) {
        QString path = folder + files_->fileName(index);
        QFileInfo info(path);
        AddEntry(info.exists() && !info.isDir() ? path : AppendSlash(path) + "*.*");
    }
    ScrollToEnd();
}

void TAddForm::BitBtn6Click()
{
    QString folder = AppendSlash(CurrentFolder());
    QInputDialog box(this);
    box.setObjectName(QStringLiteral("WildcardBox"));
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(QStringLiteral("Add Wildcard (for example *.exe)"));
    box.setLabelText(folder);
    box.setTextValue(QString());
    // The width and the 255-character limit are set only if the dialog contains a line edit.
    if (auto* edit = box.findChild<QLineEdit*>()) {
        edit->setMaxLength(255);
        // the box's layout sets its size: a wide edit keeps the whole caption in the title bar
        edit->setMinimumWidth(box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160);
    }
    if (box.exec() != QDialog::Accepted)
        return;
    QString mask = box.textValue();
    // A mask without a dot is dropped without a message, so "*" alone is ignored while "*.exe" is
    // added.
    if (!mask.contains('.'))
        return;
    AddEntry(folder + mask);
    ScrollToEnd();
}

void TAddForm::RemoveButClick()
{
    int row = SelectedList->currentRow();
    // currentRow is -1 when the list has no current item.
    if (row < 0 || row >= SelectedList->count())
        return;
    delete SelectedList->takeItem(row);
    // The cursor stays at the same position, or moves to the new last item if the last one was
    // removed. For example, removing row 4 of 5 leaves 4 items, and at = min(4, 3) = 3. NoUpdate
    // moves the cursor without selecting anything.
    if (SelectedList->count() > 0) {
        int at = std::min(row, SelectedList->count() - 1);
        SelectedList->selectionModel()->setCurrentIndex(SelectedList->model()->index(at, 0),
                                                        QItemSelectionModel::NoUpdate);
    }
    SelectedList->setFocus();
}

void TAddForm::SortButClick(bool down)
{
    if (!down)
        return;  // the entries keep their order; new ones are appended again
    // The list is sorted once when Sort goes down. stable_sort keeps names that differ only in
    // case in their present order, and the list is rebuilt from the sorted copy.
    QStringList entries = Entries();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    SelectedList->clear();
    SelectedList->addItems(entries);
}

void TAddForm::Button1Click()
{
    // Nothing happens without a password dialog or when it is cancelled. The password is passed on
    // only through the signal; TAddRequest has no field for it.
    if (!enterPwd_ || enterPwd_->exec() != QDialog::Accepted)
        return;
    emit PasswordEntered(enterPwd_->Edit1->text());
}

void TAddForm::SelectedListDblClick()
{
    // Each selected entry is opened in turn under a wait cursor, which is restored after the loop.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int i = 0; i < SelectedList->count(); ++i)
        if (SelectedList->item(i)->isSelected())
            OpenWithDesktop(SelectedList->item(i)->text());  // failures are not reported
    QApplication::restoreOverrideCursor();
}

void TAddForm::Button2Click()
{
    QString text = Edit1->text();
    // The text is cut after its last '/' or ':'. For example, "/home/u/src" starts the chooser at
    // "/home/u/". Text with neither character gives cut = -1 and an empty start folder.
    qsizetype cut = std::max(text.lastIndexOf('/'), text.lastIndexOf(':'));
    TBrowseFolderDlg chooser(this);
    chooser.SetStartFolder(text.left(cut + 1));
    if (chooser.exec() == QDialog::Accepted)
        Edit1->setText(chooser.SelectedFolder);
}

void TAddForm::OKButClick()
{
    // The options and the current folder are saved before the focus test. So Enter in the mask
    // edit also saves them, while it only applies the mask and leaves the dialog open.
    iniOut_->Save();
    WriteString("LastAddDir", CurrentFolder());
    if (focusWidget() == Edit2) {
        Edit2KeyDown();
        return;
    }
    // Confirmed is set only on this path; Cancel and closing the dialog leave it unchanged.
    Confirmed = true;
    accept();
}

void TAddForm::AddDroppedPaths(const QStringList& paths)
{
    for (const QString& path : paths) {
        QFileInfo info(path);
        AddEntry(info.exists() && !info.isDir() ? path : AppendSlash(path) + "*.*");
    }
}

void TAddForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // laid out only now: the tree's folder is brought into view again
    DirTree1->scrollTo(DirTree1->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void TAddForm::dragEnterEvent(QDragEnterEvent* e)
{
    // Any drag that carries URLs is accepted here; dropEvent later drops the URLs that are not
    // local files.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TAddForm::dropEvent(QDropEvent* e)
{
    QStringList paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    AddDroppedPaths(paths);
    e->acceptProposedAction();
}

}  // namespace movrel
