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
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace movrel {

namespace {

// The first icon of the desktop's theme among names, else the style's.
QIcon ThemeIcon(std::initializer_list<const char*> names, QStyle::StandardPixmap fallback)
{
    for (const char* name : names) {
        QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon;
    }
    return QApplication::style()->standardIcon(fallback);
}

}  // namespace

TMainform::TMainform(QWidget* parent) : QMainWindow(parent), EngineUi(this)
{
    setObjectName(QStringLiteral("Mainform"));
    setWindowTitle(QStringLiteral("Movrel"));
    InitAppData();
    setWindowIcon(QIcon(QStringLiteral(":/movrel/movrel.svg")));
    ProgramPath = QCoreApplication::applicationFilePath();

    KestroZip1.SetUi(&EngineUi);
    KestroZip1.OverwriteMode = Always;
    KestroZip1.KeepZipOpen = true;  // released first by Delete ZIP File, UUEncode and Make EXE File
    KestroZip1.MultiZipInfo().BlockSize = 1447600;
    KestroZip1.MultiZipInfo().FirstBlockSize = 1447600;
    KestroZip1.MultiZipInfo().MultiMode = kMainMultiMode;
    KestroZip1.Loaded();
    ConnectEngine();

    LMDListBox1 = new TEntryList(this);
    setCentralWidget(LMDListBox1);
    StatusBar1 = new TStatusPanes(this);
    setStatusBar(StatusBar1);
    StatusBar1->SizePane->setText(QStringLiteral("Total Unzipped Size:"));

    NewDialog = new TFileDialogState(QStringLiteral("NewDialog"), this);
    SaveDialog1 = new TFileDialogState(QStringLiteral("SaveDialog1"), this);
    EnterPwd = new TEnterPwd(this);

    CreateActions();
    CreateMenus();
    CreateToolbar();
    UpdateEnabled();

    // the comment indicator runs "ZIP Comment", also for archives whose menu item is off
    connect(StatusBar1->CommentButton, &QToolButton::clicked, this,
            [this] { Guarded([this] { ZipCommentClick(); }); });
    connect(LMDListBox1, &TEntryList::SelectionChanged, this, [this] { UpdateEnabled(); });
    connect(LMDListBox1, &TEntryList::RowActivated, this, [this](int) { A.Execute1->trigger(); });
    connect(LMDListBox1, &TEntryList::ContextMenuAt, this, [this](const QPoint& at) { ListPopup->popup(at); });
    DragDrop1 = new TListDragDrop(*this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();

    IniOut1 = new TIniOut(this);
    IniOut1->SetRegistryRoot(LOCAL_MACHINE);
    IniOut1->SetItems(ItemLines("Mainform"));

    // FormCreate: placement, settings
    RestorePlacement();
    LoadSettings();
    CreateWindows();
}

TMainform::~TMainform()
{
    FormDestroy();
}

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
    z.OnEndUnZip = [this](U, int index, const std::string&) { KestroOnUnzip(index); };
    z.OnPromptForOverwrite = [this](U, bool& overwrite, int index, std::string&) {
        KestroZip1PromptForOverwrite(overwrite, index);
    };
    z.OnBadPassword = [this](U, int index, std::string& password) { KestroZip1BadPassword(index, password); };
    z.OnInCompleteZip = [this](U, TIncompleteZipMode& mode) { KestroZip1InCompleteZip(mode); };
    z.OnGetNextDisk = [this](U, int disk, std::string& fname) { KestroZip1GetNextDisk(disk, fname); };
    z.OnStartZip = [this](Z, const std::string& fname, TZipHeaderInfo&, bool&) { KestroZipStartDoZip(fname); };
    z.OnStartZipInfo = [this](Z, int n, int64_t bytes, TEndCentral&, bool&) { KestroZip1StartZipInfo(n, bytes); };
    z.OnEndZip = [this](Z, const std::string& fname, uint32_t, uint32_t, int64_t) { KestroOnZip(fname); };
    z.OnDisposeFile = [this](Z, const std::string& fname, bool&) { KestroZip1DisposeFile(fname); };
    z.OnDeleteEntry = [this](Z, const std::string& fname, bool&) { KestroZip1DisposeFile(fname); };
    // Why an entry or a file was left out.
    z.OnEntryError = [this](U, int index, const std::string& message) {
        Msgform->Log(QString::fromStdString("Error: " + KestroZip1.EntryFileName(index) + ": " + message));
    };
    z.OnFileError = [this](Z, const std::string& fname, const std::string& message) {
        Msgform->Log(QString::fromStdString("Error: " + fname + ": " + message));
    };
    z.OnNotice = [this](Z, const std::string& text) { Msgform->Log(QString::fromStdString(text)); };
    // What the reader or the repair could not take: logged, and said after
    // a listing (ReportUnreadParts).
    z.OnWarning = [this](U, const std::string& text) {
        warnings_ << QString::fromStdString(text);
        Msgform->Log("Warning: " + QString::fromStdString(text));
    };
}

void TMainform::CreateWindows()
{
    // made once, at start-up, in this order; each lives for the whole run
    OptionsForm = new TOptionsForm(this);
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
        TEntryList::TExtendedStyles s = LMDListBox1->ExtendedStyles();
        s.setFlag(TEntryList::lvxGridLines, look.GridLines);
        s.setFlag(TEntryList::lvxTrackSelect, look.TrackSelect);
        s.setFlag(TEntryList::lvxFlatScrollBar, look.FlatScrollBar);
        s.setFlag(TEntryList::lvxFullRowSelect, look.FullRowSelect);
        s.setFlag(TEntryList::lvxUnderlineHot, look.UnderlineHot);
        LMDListBox1->SetExtendedStyles(s);
    });
    Msgform = new TMsgform(this);
    Msgform->OnCancel = [this] {
        if (EngineBusy())
            KestroZip1.CancelOperation();
        ShowProgress(false);
    };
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

QAction* TMainform::MakeAction(const char* name, const QString& caption, const QKeySequence& shortcut,
                               const QString& hint, std::function<void()> handler)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    action->setStatusTip(hint);
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { Guarded(handler); });
    return action;
}

void TMainform::CreateActions()
{
    // one row per command: the member it lands in, objectName, caption,
    // shortcut, hint (also the status-bar text) and what it runs
    using F = TMainform;
    struct TRow {
        QAction* TActions::*slot;
        const char* name;
        const char* caption;
        const char* keys;
        const char* hint;
        void (*run)(F&);
    };
    static const TRow rows[] = {
        // File
        {&TActions::New1, "New1", "&New...", "Ctrl+N", "New ZIP File", [](F& f) { f.NewClick(); }},
        {&TActions::Open1, "Open1", "&Open...", "Ctrl+O", "Open ZIP File", [](F& f) { f.OpenClick(); }},
        {&TActions::Close1, "Close1", "Close...", "", "Close ZIP File...", [](F& f) { f.CloseArchive(); }},
        {&TActions::SaveAs1, "SaveAs1", "Save As...", "Ctrl+S", "Save ZIP File As", [](F& f) { f.SaveAsClick(); }},
        {&TActions::CopyZIPFile1, "CopyZIPFile1", "Copy ZIP File...", "Ctrl+C", "Copy ZIP File to Another Location",
         [](F& f) { f.CopyZipFileClick(); }},
        {&TActions::MoveZIPFile1, "MoveZIPFile1", "Move ZIP File...", "Ctrl+M", "Move ZIP File to Another Location",
         [](F& f) { f.MoveZipFileClick(); }},
        {&TActions::DeleteZIPFile1, "DeleteZIPFile1", "Delete ZIP File...", "Ctrl+D", "Delete ZIP File from Disk",
         [](F& f) { f.DeleteZipFileClick(); }},
        {&TActions::ZIPInformation1, "ZIPInformation1", "ZIP Information", "Ctrl+I",
         "Get Information About the current ZIP File...", [](F& f) { f.ZipInformationClick(); }},
        {&TActions::FixZIP1, "FixZIP1", "Fix ZIP...", "", "Fix ZIP", [](F& f) { f.FixZipClick(); }},
        {&TActions::MailZIP1, "MailZIP1", "Mail ZIP...", "", "Send ZIP File to...", [](F& f) { f.MailZIP1Click(); }},
        {&TActions::Exit1, "Exit1", "Exit", "Ctrl+X", "Exit Movrel", [](F& f) { f.close(); }},
        // Actions
        {&TActions::AddFiles1, "AddFiles1", "Add Files...", "Ctrl+A", "Add Files to ZIP", [](F& f) { f.AddButClick(); }},
        {&TActions::RemoveFiles1, "RemoveFiles1", "Remove Files...", "Del", "Remove Files from ZIP...",
         [](F& f) { f.DeleteButClick(); }},
        {&TActions::ExtractFiles1, "ExtractFiles1", "Extract Files...", "Ctrl+E", "Extract Files From ZIP",
         [](F& f) { f.ExtractButClick(); }},
        {&TActions::Execute1, "Execute1", "Execute", "F9", "Executes the Selected File",
         [](F& f) { f.StringGrid1DblClick(); }},
        {&TActions::Edit1, "Edit1", "Edit", "F7", "Edit File Using an Internal TextEditor", [](F& f) { f.Edit1Click(); }},
        {&TActions::ViewImage1, "ViewImage1", "View Image", "F5", "View Image", [](F& f) { f.ViewImage1Click(); }},
        {&TActions::VirusScan1, "VirusScan1", "Virus Scan", "Ctrl+V", "Virus Scan ZIP File",
         [](F& f) { f.VirusScan1Click(); }},
        {&TActions::UUEncode1, "UUEncode1", "UUEncode", "Ctrl+U", "UUEncode ZIP File", [](F& f) { f.UUEncode1Click(); }},
        {&TActions::SelectAll1, "SelectAll1", "Select All", "", "", [](F& f) { f.LMDListBox1->SelectAll(); }},
        {&TActions::SelectNone1, "SelectNone1", "Select None", "", "", [](F& f) { f.LMDListBox1->SelectNone(); }},
        {&TActions::InvertSelection1, "InvertSelection1", "Invert Selection", "", "",
         [](F& f) { f.LMDListBox1->InvertSelection(); }},
        {&TActions::MakeEXEFile1, "MakeEXEFile1", "Make EXE File", "Ctrl+K", "Convert ZIP file to EXE",
         [](F& f) { f.MakeEXEFile1Click(); }},
        {&TActions::ZIPComment1, "ZIPComment1", "ZIP Comment", "Ctrl+Z", "Edit ZIP Comment",
         [](F& f) { f.ZipCommentClick(); }},
        // Tools
        {&TActions::LargeIcons1, "LargeIcons1", "Lar&ge Icons", "", "", [](F& f) { f.SetViewStyleClick(0); }},
        {&TActions::SmallIcons1, "SmallIcons1", "S&mall Icons", "", "", [](F& f) { f.SetViewStyleClick(1); }},
        {&TActions::List1, "List1", "&List", "", "", [](F& f) { f.SetViewStyleClick(2); }},
        {&TActions::Details1, "Details1", "&Details", "", "", [](F& f) { f.SetViewStyleClick(3); }},
        {&TActions::ViewToolbar1, "ViewToolbar1", "View Toolbar", "", "View Toolbar", nullptr},  // toggled below
        {&TActions::Font1, "Font1", "Font...", "", "Configure the Font...", [](F& f) { f.FontClick(); }},
        {&TActions::ViewLastOutput1, "ViewLastOutput1", "View Last Output...", "", "View Last ZIP-UNZIP Output",
         [](F& f) { f.ViewLastOutputClick(); }},
        {&TActions::Options1, "Options1", "Options...", "", "Options", [](F& f) { f.OptionsClick(); }},
        // Help
        {&TActions::UsingMovrel1, "UsingMovrel1", "Using Movrel...", "F1", "Using Movrel",
         [](F& f) { f.ShowHelp(kHelpContents); }},
        {&TActions::Tutorial1, "Tutorial1", "Tutorial...", "", "Tutorial...", [](F& f) { f.ShowHelp(kHelpTutorial); }},
        {&TActions::MovrelHomePage1, "MovrelHomePage1", "Movrel Home Page", "", "Movrel Home Page...",
         [](F& f) { f.HomePageClick(); }},
        {&TActions::AboutMovrel1, "AboutMovrel1", "About Movrel...", "", "About Movrel", [](F& f) { f.AboutClick(); }},
        // the list's context menu: its own items, whose shortcuts act while it is open
        {&TActions::Execute2, "Execute2", "Execute", "F9", "", [](F& f) { f.A.Execute1->trigger(); }},
        {&TActions::AddFiles2, "AddFiles2", "Add Files...", "Ctrl+A", "", [](F& f) { f.AddButClick(); }},
        {&TActions::RemoveFiles2, "RemoveFiles2", "Remove Files...", "Del", "", [](F& f) { f.DeleteButClick(); }},
        {&TActions::ExtractFiles2, "ExtractFiles2", "Extract Files...", "Ctrl+E", "", [](F& f) { f.ExtractButClick(); }},
        {&TActions::ViewImage2, "ViewImage2", "View Image", "F5", "", [](F& f) { f.ViewImage1Click(); }},
        {&TActions::Edit2, "Edit2", "Edit", "F7", "", [](F& f) { f.Edit1Click(); }},
        {&TActions::SelectAll2, "SelectAll2", "Select All", "", "", [](F& f) { f.LMDListBox1->SelectAll(); }},
        {&TActions::SelectNone2, "SelectNone2", "Select None", "", "", [](F& f) { f.LMDListBox1->SelectNone(); }},
        {&TActions::InvertSelection2, "InvertSelection2", "Invert Selection", "", "",
         [](F& f) { f.LMDListBox1->InvertSelection(); }},
        // toolbar buttons (their hint is also their tooltip)
        {&TActions::NewBut, "NewBut", "New", "", "New ZIP File...", [](F& f) { f.NewClick(); }},
        {&TActions::OpenBut, "OpenBut", "Open", "", "Open Existing ZIP File...", [](F& f) { f.OpenClick(); }},
        {&TActions::ExtractBut, "ExtractBut", "Extract", "", "Extract Files from ZIP", [](F& f) { f.ExtractButClick(); }},
        {&TActions::AddBut, "AddBut", "Add", "", "Add Files to ZIP", [](F& f) { f.AddButClick(); }},
        {&TActions::EditBut, "EditBut", "Edit", "", "Edit File Using an Internal Text Viewer",
         [](F& f) { f.Edit1Click(); }},
        {&TActions::ExecuteBut, "ExecuteBut", "Execute", "", "Execute File Using its Windows Association",
         [](F& f) { f.StringGrid1DblClick(); }},
    };
    for (const TRow& r : rows) {
        std::function<void()> handler;
        if (r.run)
            handler = [this, run = r.run] { run(*this); };
        A.*r.slot = MakeAction(r.name, QString::fromUtf8(r.caption), QKeySequence(QString::fromLatin1(r.keys)),
                               QString::fromUtf8(r.hint), std::move(handler));
    }

    CreateRecentActions();
    A.ViewStyles = new QActionGroup(this);
    for (QAction* a : {A.LargeIcons1, A.SmallIcons1, A.List1, A.Details1}) {
        a->setCheckable(true);
        A.ViewStyles->addAction(a);
    }
    A.ViewToolbar1->setCheckable(true);
    connect(A.ViewToolbar1, &QAction::triggered, this, [this](bool on) { ViewToolbarClick(on); });
    for (QAction* a : {A.Execute2, A.AddFiles2, A.RemoveFiles2, A.ExtractFiles2, A.ViewImage2, A.Edit2})
        a->setShortcutContext(Qt::WidgetShortcut);
    SetToolbarIcons();
}

void TMainform::CreateRecentActions()
{
    A.RecentSep = new QAction(this);
    A.RecentSep->setObjectName(QStringLiteral("RecentSep"));
    A.RecentSep->setSeparator(true);
    for (int k = 0; k < kRecentCount; ++k) {
        QByteArray name = "Recent" + QByteArray::number(k + 1);
        A.Recent[k] = MakeAction(name.constData(), QString(), {}, QString(), [this, k] { RecentClick(k); });
        QByteArray drop = "DropRecent" + QByteArray::number(k + 1);
        A.DropRecent[k] = MakeAction(drop.constData(), QString(), {}, QString(), [this, k] { RecentClick(k); });
    }
}

void TMainform::SetToolbarIcons()
{
    A.NewBut->setIcon(ThemeIcon({"document-new"}, QStyle::SP_FileIcon));
    A.OpenBut->setIcon(ThemeIcon({"document-open"}, QStyle::SP_DialogOpenButton));
    A.ExtractBut->setIcon(ThemeIcon({"archive-extract", "extract-archive", "document-save"}, QStyle::SP_ArrowUp));
    A.AddBut->setIcon(ThemeIcon({"archive-insert", "list-add"}, QStyle::SP_ArrowDown));
    A.EditBut->setIcon(ThemeIcon({"document-edit", "accessories-text-editor", "text-editor"}, QStyle::SP_FileDialogContentsView));
    A.ExecuteBut->setIcon(ThemeIcon({"system-run", "application-x-executable"}, QStyle::SP_MediaPlay));
    for (QAction* a : {A.NewBut, A.OpenBut, A.ExtractBut, A.AddBut, A.EditBut, A.ExecuteBut})
        a->setToolTip(a->statusTip());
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
    connect(ToolsMenu, &QMenu::aboutToShow, this, [this] { A.ViewToolbar1->setChecked(Toolbar971->isVisibleTo(this)); });

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenu->addActions({A.UsingMovrel1, A.Tutorial1, A.MovrelHomePage1});
    HelpMenu->addSeparator();
    HelpMenu->addAction(A.AboutMovrel1);

    ListPopup = new QMenu(this);
    ListPopup->setObjectName(QStringLiteral("ListPopup"));
    ListPopup->addAction(A.Execute2);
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
    if (e->type() == QEvent::StatusTip) {
        DisplayHint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

void TMainform::closeEvent(QCloseEvent* e)
{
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
