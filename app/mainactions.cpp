// The main window's commands: one row per menu item, toolbar button and
// context-menu item, and CreateActions, which makes them from the rows.
#include "mainunit.h"

#include "EntryList.h"
#include "HelpWindow.h"
#include "RecentList.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QStyle>

namespace movrel {

namespace {

using F = TMainform;

// The first icon of the desktop's theme among names, else the style's.
QIcon ThemeIcon(std::initializer_list<const char*> names, QStyle::StandardPixmap fallback)
{
    // QIcon::fromTheme gives a null icon for a name the theme lacks, so the names are tried in
    // order and the first one found wins; when none is found, the current style's standard pixmap
    // is used.
    for (const char* name : names) {
        QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon;
    }
    return QApplication::style()->standardIcon(fallback);
}

}  // namespace

// Each row gives the TActions field it fills, the object name, caption, shortcut text, status-bar
// hint and the handler run on the form; a null handler connects nothing. Shortcuts repeat between
// the menu rows and the context-menu rows (F9, Ctrl+A, Del, Ctrl+E, F5, F7), which CreateActions
// settles by giving the context-menu rows a widget-only context. Execute2 triggers Execute1
// instead of calling the handler, so both reach the same connection.
const TMainform::TActionRow TMainform::kActionRows[] = {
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

void TMainform::CreateActions()
{
    // A.*r.Slot stores the new action in whichever member of A the row points at, so a new command
    // needs both a TActions field and a row. The lambda captures the row's function, not the row
    // itself.
    for (const TActionRow& r : kActionRows) {
        std::function<void()> handler;
        if (r.Run)
            handler = [this, run = r.Run] { run(*this); };
        // An empty key string gives an empty QKeySequence, that is, no shortcut.
        A.*r.Slot = MakeAction(r.Name, QString::fromUtf8(r.Caption), QKeySequence(QString::fromLatin1(r.Keys)),
                               QString::fromUtf8(r.Hint), std::move(handler));
    }
    CreateRecentActions();
    // A QActionGroup is exclusive by default, so checking one view style unchecks the other three;
    // their rows pass 0 to 3 to SetViewStyleClick in this same order.
    A.ViewStyles = new QActionGroup(this);
    for (QAction* a : {A.LargeIcons1, A.SmallIcons1, A.List1, A.Details1}) {
        a->setCheckable(true);
        A.ViewStyles->addAction(a);
    }
    A.ViewToolbar1->setCheckable(true);
    // Wired here instead of in its row because the handler needs the new checked state, which
    // triggered(bool) carries once the action is checkable.
    connect(A.ViewToolbar1, &QAction::triggered, this, [this](bool on) { ViewToolbarClick(on); });
    // In the default window-wide context the duplicate shortcuts would be ambiguous and Qt would
    // trigger neither; WidgetShortcut limits these six to the widget they are added to, so the
    // menu copies stay active elsewhere.
    for (QAction* a : {A.Execute2, A.AddFiles2, A.RemoveFiles2, A.ExtractFiles2, A.ViewImage2, A.Edit2})
        a->setShortcutContext(Qt::WidgetShortcut);
    // Needs the toolbar actions that the rows above created.
    SetToolbarIcons();
}

QAction* TMainform::MakeAction(const char* name, const QString& caption, const QKeySequence& shortcut,
                               const QString& hint, std::function<void()> handler)
{
    // Parented to the form, so the action lives as long as the window.
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    action->setStatusTip(hint);
    // Every handler runs through Guarded, and the connection holds its own copy of the handler;
    // without a handler the action comes back unconnected, for the caller to wire.
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { Guarded(handler); });
    return action;
}

void TMainform::CreateRecentActions()
{
    // One separator and kRecentCount pairs of actions for the recent list; both actions of a pair
    // call RecentClick with the same index.
    A.RecentSep = new QAction(this);
    A.RecentSep->setObjectName(QStringLiteral("RecentSep"));
    A.RecentSep->setSeparator(true);
    for (int k = 0; k < kRecentCount; ++k) {
        // Object names count from 1 while k counts from 0: k = 0 gives Recent1 and DropRecent1.
        QByteArray name = "Recent" + QByteArray::number(k + 1);
        // Created with no caption, shortcut or hint; only the handler is fixed here.
        A.Recent[k] = MakeAction(name.constData(), QString(), {}, QString(), [this, k] { RecentClick(k); });
        QByteArray drop = "DropRecent" + QByteArray::number(k + 1);
        A.DropRecent[k] = MakeAction(drop.constData(), QString(), {}, QString(), [this, k] { RecentClick(k); });
    }
}

void TMainform::SetToolbarIcons()
{
    A.NewBut->setIcon(ThemeIcon({"document-new"}, QStyle::SP_FileIcon));
    A.OpenBut->setIcon(ThemeIcon({"document-open"}, QStyle::SP_DialogOpenButton));
    // Archive-specific theme names are tried before general ones such as document-save, and only
    // then the style's arrow.
    A.ExtractBut->setIcon(ThemeIcon({"archive-extract", "extract-archive", "document-save"}, QStyle::SP_ArrowUp));
    A.AddBut->setIcon(ThemeIcon({"archive-insert", "list-add"}, QStyle::SP_ArrowDown));
    A.EditBut->setIcon(ThemeIcon({"document-edit", "accessories-text-editor", "text-editor"}, QStyle::SP_FileDialogContentsView));
    A.ExecuteBut->setIcon(ThemeIcon({"system-run", "application-x-executable"}, QStyle::SP_MediaPlay));
    // Copied from the status tip that MakeAction set from the row's hint, so this must run after
    // the rows have been turned into actions.
    for (QAction* a : {A.NewBut, A.OpenBut, A.ExtractBut, A.AddBut, A.EditBut, A.ExecuteBut})
        a->setToolTip(a->statusTip());
}

}  // namespace movrel
