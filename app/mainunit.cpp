// The main window's construction: engine, controls, actions, menus,
// toolbar and status bar.
#include "mainunit.h"

#include "Addunit.h"
#include "AppData.h"
#include "EnterPassw.h"
#include "EntryList.h"
#include "FileDialogState.h"
#include "HelpWindow.h"
#include "IniOut.h"
#include "ListDragDrop.h"
#include "OptFrm.h"
#include "RecentList.h"
#include "Settings.h"
#include "StatusPanes.h"
#include "extrunit.h"
#include "msgunit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace movrel {

// Construction order matters: EngineUi is declared before KestroZip1 in the class, so it exists
// when SetUi receives it. The engine's handlers use Msgform, which only CreateWindows makes at the
// end, so no engine operation may start before this constructor returns.
TMainform::TMainform(QWidget* parent) : QMainWindow(parent), EngineUi(this)
{
    setObjectName(QStringLiteral("Mainform"));
    setWindowTitle(QStringLiteral("Movrel"));
    InitAppData();
    setWindowIcon(QIcon(QStringLiteral(":/movrel/movrel.svg")));
    // The running executable, which the ".zip" association is to name.
    ProgramPath = QCoreApplication::applicationFilePath();

    KestroZip1.SetUi(&EngineUi);
    KestroZip1.OverwriteMode = Always;
    KestroZip1.KeepZipOpen = true;  // released first by Delete ZIP File, UUEncode and Make EXE File
    // With the spanning mode each volume is given the same block size as the first, so the first
    // one is not sized differently.
    KestroZip1.MultiZipInfo().BlockSize = 1447600;
    KestroZip1.MultiZipInfo().FirstBlockSize = 1447600;
    KestroZip1.MultiZipInfo().MultiMode = kMainMultiMode;
    KestroZip1.Loaded();
    ConnectEngine();

    // The list and status bar must exist before UpdateEnabled and the connections below, which
    // read them.
    LMDListBox1 = new TEntryList(this);
    setCentralWidget(LMDListBox1);
    StatusBar1 = new TStatusPanes(this);
    setStatusBar(StatusBar1);
    StatusBar1->SizePane->setText(QStringLiteral("Total Unzipped Size:"));

    NewDialog = new TFileDialogState(QStringLiteral("NewDialog"), this);
    SaveDialog1 = new TFileDialogState(QStringLiteral("SaveDialog1"), this);
    EnterPwd = new TEnterPwd(this);

    // Actions come first because menus and toolbar only add members of A. The toolbar follows the
    // menus because the Open button takes OpenPopup from CreateMenus. UpdateEnabled then sets
    // every command's starting state, with no archive shown.
    CreateActions();
    CreateMenus();
    CreateToolbar();
    UpdateEnabled();

    // the comment indicator runs "ZIP Comment", also for archives whose menu item is off
    connect(StatusBar1->CommentButton, &QToolButton::clicked, this,
            [this] { Guarded([this] { ZipCommentClick(); }); });
    connect(LMDListBox1, &TEntryList::SelectionChanged, this, [this] { UpdateEnabled(); });
    // A double-clicked or activated row goes through the Execute action, the same path as the menu
    // item.
    connect(LMDListBox1, &TEntryList::RowActivated, this, [this](int) { A.Execute1->trigger(); });
    connect(LMDListBox1, &TEntryList::ContextMenuAt, this, [this](const QPoint& at) { ListPopup->popup(at); });
    // Made after the list exists and given the whole window, since drops end in DropFiles.
    DragDrop1 = new TListDragDrop(*this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1Timer polls every 500 ms; per TEnableMemory, this is where an archive without entries
    // is noticed.
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();

    IniOut1 = new TIniOut(this);
    // Keeps this window's ini items under the "Mainform" section.
    IniOut1->SetRegistryRoot(LOCAL_MACHINE);
    IniOut1->SetItems(ItemLines("Mainform"));

    // FormCreate: placement, settings
    RestorePlacement();
    LoadSettings();
    CreateWindows();
}

TMainform::~TMainform()
{
    // Runs the settings-saving code while the child widgets still exist: QWidget deletes its
    // children only after this destructor body returns.
    FormDestroy();
}

// Adapts each engine callback to a member handler, dropping the sender pointer and the arguments
// the handler doesn't use. Where a callback passes a trailing bool&, it is never written here, so
// the value the engine set stays.
void TMainform::ConnectEngine()
{
    using Z = TKestroZip*;
    using U = TKestroUnZip*;
    auto& z = KestroZip1;
    z.OnStartUnZipInfo = [this](U, int n, int64_t bytes, bool&) { KestroZip1StartUnZipInfo(n, bytes); };
    // One progress for both displays: the operation's total (a file's own
    // percentage would make the message window's bar disagree with the
    // status bar's).
    z.OnTotalPercentDone = [this](U, int percent) { KestroZip1TotalPercentDone(percent); };
    z.OnStartUnZip = [this](U, int, const std::string& fname, bool&) { KestroZip1StartUnZip(fname); };
    // The entry is identified by its index, not by the passed name.
    z.OnEndUnZip = [this](U, int index, const std::string&) { KestroOnUnzip(index); };
    z.OnPromptForOverwrite = [this](U, bool& overwrite, int index, std::string&) {
        KestroZip1PromptForOverwrite(overwrite, index);
    };
    // The handler may put a new password into the engine's reference, which the engine then uses
    // for that entry.
    z.OnBadPassword = [this](U, int index, std::string& password) { KestroZip1BadPassword(index, password); };
    z.OnInCompleteZip = [this](U, TIncompleteZipMode& mode) { KestroZip1InCompleteZip(mode); };
    // The handler uses writingArchive_ to decide whether a new volume is written or an existing
    // one is found.
    z.OnGetNextDisk = [this](U, int disk, std::string& fname) { KestroZip1GetNextDisk(disk, fname); };
    z.OnStartZip = [this](Z, const std::string& fname, TZipHeaderInfo&, bool&) { KestroZipStartDoZip(fname); };
    z.OnStartZipInfo = [this](Z, int n, int64_t bytes, TEndCentral&, bool&) { KestroZip1StartZipInfo(n, bytes); };
    z.OnEndZip = [this](Z, const std::string& fname, uint32_t, uint32_t, int64_t) { KestroOnZip(fname); };
    // Deleting an entry is reported the same way as disposing of a file.
    z.OnDisposeFile = [this](Z, const std::string& fname, bool&) { KestroZip1DisposeFile(fname); };
    z.OnDeleteEntry = [this](Z, const std::string& fname, bool&) { KestroZip1DisposeFile(fname); };
    // Why an entry or a file was left out.
    z.OnEntryError = [this](U, int index, const std::string& message) {
        // The index is turned into the entry's stored name, so the log names the file rather than
        // a number.
        Msgform->Log(QString::fromStdString("Error: " + KestroZip1.EntryFileName(index) + ": " + message));
    };
    z.OnFileError = [this](Z, const std::string& fname, const std::string& message) {
        Msgform->Log(QString::fromStdString("Error: " + fname + ": " + message));
    };
    z.OnNotice = [this](Z, const std::string& text) { Msgform->Log(QString::fromStdString(text)); };
    // What the reader or the repair could not take: logged, and said after
    // a listing (ReportUnreadParts).
    z.OnWarning = [this](U, const std::string& text) {
        // Collected for ReportUnreadParts; the same text also goes to the message window at once.
        warnings_ << QString::fromStdString(text);
        Msgform->Log("Warning: " + QString::fromStdString(text));
    };
}

void TMainform::CreateWindows()
{
    // made once, at start-up, in this order; each lives for the whole run
    OptionsForm = new TOptionsForm(this);
    // OptionsForm is made first because Extract and AddForm read its ExtractUseLast and AddUseLast
    // values when they are constructed. GetListLook reads the list's five extended styles into the
    // options dialog.
    OptionsForm->GetListLook = [this] {
        TEntryList::TExtendedStyles s = LMDListBox1->ExtendedStyles();
        TOptionsForm::TListLook look;
        look.GridLines = s.testFlag(TEntryList::lvxGridLines);
        look.TrackSelect = s.testFlag(TEntryList::lvxTrackSelect);
        look.FlatScrollBar = s.testFlag(TEntryList::lvxFlatScrollBar);
        look.FullRowSelect = s.testFlag(TEntryList::lvxFullRowSelect);
        look.UnderlineHot = s.testFlag(TEntryList::lvxUnderlineHot);
        return look;
    };
    connect(OptionsForm, &TOptionsForm::ListLookChosen, this, [this](const TOptionsForm::TListLook& look) {
        // Starts from the current styles, so any flag outside these five keeps its value.
        TEntryList::TExtendedStyles s = LMDListBox1->ExtendedStyles();
        s.setFlag(TEntryList::lvxGridLines, look.GridLines);
        s.setFlag(TEntryList::lvxTrackSelect, look.TrackSelect);
        s.setFlag(TEntryList::lvxFlatScrollBar, look.FlatScrollBar);
        s.setFlag(TEntryList::lvxFullRowSelect, look.FullRowSelect);
        s.setFlag(TEntryList::lvxUnderlineHot, look.UnderlineHot);
        LMDListBox1->SetExtendedStyles(s);
    });
    Msgform = new TMsgform(this);
    // Cancel stops the engine only while an operation runs; the progress bar is hidden in either
    // case.
    Msgform->OnCancel = [this] {
        if (EngineBusy())
            KestroZip1.CancelOperation();
        ShowProgress(false);
    };
    // Both dialogs store an entered password in the same engine field, so the last one entered is
    // the one used.
    auto setPassword = [this](const QString& text) { KestroZip1.Password = text.toStdString(); };
    Extract = new TExtract(EnterPwd, OptionsForm->ExtractUseLast(), this);
    connect(Extract, &TExtract::PasswordEntered, this, setPassword);
    AddForm = new TAddForm(EnterPwd, OptionsForm->AddUseLast(), this);
    connect(AddForm, &TAddForm::PasswordEntered, this, setPassword);
    auto help = [this](int context) { ShowHelp(context); };
    connect(OptionsForm, &TOptionsForm::HelpRequested, this, help);
    connect(Extract, &TExtract::HelpRequested, this, help);
    connect(AddForm, &TAddForm::HelpRequested, this, help);
}

void TMainform::CreateMenus()
{
    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileMenu->addActions({A.New1, A.Open1, A.Close1, A.SaveAs1});
    FileMenu->addSeparator();
    FileMenu->addActions({A.CopyZIPFile1, A.MoveZIPFile1, A.DeleteZIPFile1});
    FileMenu->addSeparator();
    FileMenu->addActions({A.ZIPInformation1, A.FixZIP1, A.MailZIP1});
    FileMenu->addAction(A.RecentSep);
    // The recent entries follow RecentSep; FileMenuPopup refreshes them each time the menu opens.
    for (QAction* a : A.Recent)
        FileMenu->addAction(a);
    FileMenu->addSeparator();
    FileMenu->addAction(A.Exit1);
    connect(FileMenu, &QMenu::aboutToShow, this, [this] { FileMenuPopup(); });

    ActionsMenu = menuBar()->addMenu(QStringLiteral("&Actions"));
    ActionsMenu->setObjectName(QStringLiteral("ActionsMenu"));
    ActionsMenu->addActions({A.AddFiles1, A.RemoveFiles1, A.ExtractFiles1});
    ActionsMenu->addSeparator();
    ActionsMenu->addActions({A.Execute1, A.Edit1, A.ViewImage1});
    ActionsMenu->addSeparator();
    ActionsMenu->addActions({A.VirusScan1, A.UUEncode1});
    ActionsMenu->addSeparator();
    ActionsMenu->addActions({A.SelectAll1, A.SelectNone1, A.InvertSelection1});
    ActionsMenu->addSeparator();
    ActionsMenu->addActions({A.MakeEXEFile1, A.ZIPComment1});
    connect(ActionsMenu, &QMenu::aboutToShow, this, [this] {
        // Set before UpdateEnabled, so from this first opening on the selection commands follow
        // the rows.
        enableMemory_.actionsMenuOpened = true;
        UpdateEnabled();
    });

    ToolsMenu = menuBar()->addMenu(QStringLiteral("&Tools"));
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    QMenu* styles = ToolsMenu->addMenu(QStringLiteral("View Style"));
    styles->setObjectName(QStringLiteral("ViewStyle1"));
    styles->addActions({A.LargeIcons1, A.SmallIcons1, A.List1, A.Details1});
    ToolsMenu->addActions({A.ViewToolbar1, A.Font1});
    ToolsMenu->addSeparator();
    ToolsMenu->addActions({A.ViewLastOutput1, A.Options1});
    // The toolbar can be hidden without this action, for example by the toolbar area's own menu,
    // so the check mark is synced on every opening. isVisibleTo stays true while the main window
    // itself is hidden.
    connect(ToolsMenu, &QMenu::aboutToShow, this, [this] { A.ViewToolbar1->setChecked(Toolbar971->isVisibleTo(this)); });

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenu->addActions({A.UsingMovrel1, A.Tutorial1, A.MovrelHomePage1});
    HelpMenu->addSeparator();
    HelpMenu->addAction(A.AboutMovrel1);

    ListPopup = new QMenu(this);
    ListPopup->setObjectName(QStringLiteral("ListPopup"));
    ListPopup->addAction(A.Execute2);
    // The default action is shown in bold and is what activating a row runs.
    ListPopup->setDefaultAction(A.Execute2);
    ListPopup->addActions({A.AddFiles2, A.RemoveFiles2, A.ExtractFiles2});
    ListPopup->addSeparator();
    ListPopup->addActions({A.ViewImage2, A.Edit2});
    ListPopup->addSeparator();
    ListPopup->addActions({A.SelectAll2, A.SelectNone2, A.InvertSelection2});
    connect(ListPopup, &QMenu::aboutToShow, this, [this] {
        enableMemory_.listMenuOpened = true;
        UpdateEnabled();
    });

    OpenPopup = new QMenu(this);
    OpenPopup->setObjectName(QStringLiteral("OpenPopup"));
    // The drop-down uses its own set of recent actions, separate from the File menu's A.Recent.
    for (QAction* a : A.DropRecent)
        OpenPopup->addAction(a);
    connect(OpenPopup, &QMenu::aboutToShow, this, [this] { OpenPopupShow(); });
}

void TMainform::CreateToolbar()
{
    Toolbar971 = new QToolBar(QStringLiteral("Toolbar"), this);
    Toolbar971->setObjectName(QStringLiteral("Toolbar971"));
    Toolbar971->setMovable(true);
    Toolbar971->setFloatable(true);
    Toolbar971->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar971->setIconSize(QSize(32, 32));
    Toolbar971->addActions({A.NewBut, A.OpenBut, A.ExtractBut, A.AddBut, A.EditBut, A.ExecuteBut});
    // widgetForAction only returns a button after addActions, and the cast yields null if the
    // widget is not a QToolButton. With MenuButtonPopup a click opens the dialog and the arrow
    // shows the recent archives.
    if (auto* open = qobject_cast<QToolButton*>(Toolbar971->widgetForAction(A.OpenBut))) {
        open->setMenu(OpenPopup);
        open->setPopupMode(QToolButton::MenuButtonPopup);
    }
    addToolBar(Qt::TopToolBarArea, Toolbar971);
    // the dock position is kept whenever the toolbar is docked elsewhere
    auto keep = [this] { WriteBytes("State", saveState()); };
    connect(Toolbar971, &QToolBar::topLevelChanged, this, keep);
    connect(Toolbar971, &QToolBar::orientationChanged, this, keep);
}

// Off restores the default palette and stops background filling. On draws the toolbar's Window
// role with the Mid colour in a sparse pattern, which only shows because autofill is turned on.
void TMainform::SetUseTextures(bool on)
{
    useTextures_ = on;
    if (!on) {
        Toolbar971->setAutoFillBackground(false);
        Toolbar971->setPalette(QPalette());
        return;
    }
    QPalette pal = Toolbar971->palette();
    pal.setBrush(QPalette::Window, QBrush(pal.color(QPalette::Mid), Qt::Dense7Pattern));
    Toolbar971->setPalette(pal);
    Toolbar971->setAutoFillBackground(true);
}

bool TMainform::event(QEvent* e)
{
    // Menu and toolbar hints go to the hint pane; returning true keeps QMainWindow from also
    // showing them as a status-bar message.
    if (e->type() == QEvent::StatusTip) {
        DisplayHint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

void TMainform::closeEvent(QCloseEvent* e)
{
    // Idle: the close proceeds normally.
    if (!EngineBusy()) {
        QMainWindow::closeEvent(e);
        return;
    }
    // the operation ends first (its temporary file removed, the archive as it was)
    closeWhenIdle_ = true;
    KestroZip1.CancelOperation();
    e->ignore();
}

void TMainform::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // showEvent also fires when the window is shown again later, for example after being restored,
    // so FormShow runs only on the first showing.
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TMainform::DisplayHint(const QString& hint)
{
    StatusBar1->HintPane->setText(hint);
}

}  // namespace movrel
