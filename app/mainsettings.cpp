// The main window's settings: LoadSettings, the first showing (association
// check, command line), the recent archives, and what is kept at exit.
#include "mainunit.h"

#include "Assoc.h"
#include "EnterPassw.h"
#include "EntryList.h"
#include "EntryModel.h"
#include "IniOut.h"
#include "OptFrm.h"
#include "RecentList.h"
#include "Settings.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>

namespace movrel {

namespace {

// One settings key per recent slot: slot k is read from and written to kLast[k].
const char* const kLast[kRecentCount] = {"last1", "last2", "last3", "last4", "last5"};

bool IsExistingFile(const QString& path)
{
    QFileInfo info(path);
    // An empty path, a missing path or a folder all give false.
    return !path.isEmpty() && info.exists() && !info.isDir();
}

// A recent item's caption shows the name as it is: "&" is no mnemonic.
QString MenuText(const QString& name)
{
    // e.g. R&D.zip becomes R&&D.zip, which the menu shows as R&D.
    return QString(name).replace('&', QStringLiteral("&&"));
}

}  // namespace

void TMainform::RestorePlacement()
{
    // Saved geometry wins. Without it the window gets the default size, with the menu's height
    // added, centred on the primary screen's available area.
    if (restoreGeometry(ReadBytes("Mainform")))
        return;
    resize(577, 434 + menuBar()->sizeHint().height());  // the client area below the menu
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TMainform::LoadSettings()
{
    // Dock positions first: the toolbar's visibility then comes from its
    // persisted property ("OfficeTb").
    restoreState(ReadBytes("State"));
    IniOut1->Load();

    switch (LMDListBox1->ViewStyle()) {
    case TEntryList::vsIcon: A.LargeIcons1->setChecked(true); break;
    case TEntryList::vsSmallIcon: A.SmallIcons1->setChecked(true); break;
    case TEntryList::vsList: A.List1->setChecked(true); break;
    case TEntryList::vsReport: A.Details1->setChecked(true); break;
    }

    // ReadSettingsBlock(true) is false when any of the three switches is missing. The defaults
    // written then also empty all five recent slots, and the second read skips the list settings
    // already applied.
    if (!ReadSettingsBlock(true)) {
        // first start, or a value missing: the defaults, then read again
        WriteBool("ShowOutput", true);
        WriteBool("AddDocs2StartMenu", true);
        WriteString("ExpDir", DefaultText(Setting("ExpDir")));
        for (const char* name : kLast)
            WriteString(name, QString());
        WriteBool("ShowToolbars", true);
        ReadSettingsBlock(false);
    }
    // e.g. an ExpDir of /home/u/work gives the engine the temp path /home/u/work/.
    QString temp = ExpDir;
    if (!temp.endsWith('/'))
        temp += '/';
    KestroZip1.TempPath = temp.toStdString();
    KestroZip1.Threads = TOptionsForm::StoredThreads();
}

// Column sizes, order and sort apply only when withList is set, with the sort defaulting to column
// 0 ascending. Each switch changes only when its value is stored, and the result is true only when
// all three are.
bool TMainform::ReadSettingsBlock(bool withList)
{
    if (withList) {
        LMDListBox1->SetColumnSizes(ReadInts("Sizes"));
        LMDListBox1->SetColumnOrder(ReadInts("Order"));
        LMDListBox1->SetSort(ReadInteger("SortCol").value_or(0), ReadBool("Ascending").value_or(true));
    }
    recent_.clear();
    for (int k = 0; k < kRecentCount; ++k) {
        recent_ << ReadString(kLast[k]);
        A.Recent[k]->setText(MenuText(recent_[k]));
    }
    ExpDir = ReadString("ExpDir");
    std::optional<bool> toolbars = ReadBool("ShowToolbars");
    std::optional<bool> output = ReadBool("ShowOutput");
    std::optional<bool> docs = ReadBool("AddDocs2StartMenu");
    if (toolbars)
        A.ViewToolbar1->setChecked(*toolbars);
    if (output)
        ShowOutput = *output;
    if (docs)
        AddDocs2StartMenu = *docs;
    return toolbars && output && docs;
}

void TMainform::FormShow()
{
    CheckZipAssociation(this, ProgramPath);
    RunCommandLine();
    ShowRecentItems();
}

void TMainform::RunCommandLine()
{
    if (!CurrentArchive.isEmpty() || args_.isEmpty())
        return;
    // Arguments are joined with spaces, so a path split into My and Archive.zip becomes My
    // Archive.zip. A relative path is resolved against the current folder.
    QString joined = args_.join(' ').trimmed();
    if (joined.isEmpty())
        return;
    // A full path: OpenIT makes the archive's folder the current one.
    CurrentArchive = QFileInfo(joined).absoluteFilePath();
    Guarded([this] { OpenIT(); });
}

void TMainform::WriteRecent()
{
    for (int k = 0; k < kRecentCount; ++k) {
        A.Recent[k]->setText(MenuText(recent_[k]));
        WriteString(kLast[k], recent_[k]);
    }
}

void TMainform::ShowRecentItems()
{
    for (int k = 0; k < kRecentCount; ++k)
        A.Recent[k]->setVisible(!recent_.value(k).isEmpty());
    // The separator shows when the first slot holds a name; value(k) gives an empty string for a
    // slot past the list's end.
    A.RecentSep->setVisible(!recent_.value(0).isEmpty());
}

void TMainform::FileMenuPopup()
{
    // an archive deleted meanwhile keeps its place but is not offered
    for (int k = 0; k < kRecentCount; ++k)
        A.Recent[k]->setVisible(IsExistingFile(recent_.value(k)));
}

void TMainform::OpenPopupShow()
{
    for (int k = 0; k < kRecentCount; ++k) {
        A.DropRecent[k]->setText(MenuText(recent_.value(k)));
        A.DropRecent[k]->setVisible(IsExistingFile(recent_.value(k)));
    }
}

void TMainform::RecentClick(int k)
{
    // Ignored while an engine operation runs. The password is cleared so the previous archive's
    // password is not tried on this one.
    if (EngineBusy())
        return;
    CurrentArchive = RecentName(recent_.value(k));
    KestroZip1.Password.clear();
    EnterPwd->Edit1->clear();
    OpenIT();
}

void TMainform::FormDestroy()
{
    // Runs at most once; the list's model is cleared before the column, sort and window settings
    // are saved.
    if (destroyed_)
        return;
    destroyed_ = true;
    LMDListBox1->Model()->Clear();
    IniOut1->Save();
    WriteInts("Sizes", LMDListBox1->ColumnSizes());
    WriteInts("Order", LMDListBox1->ColumnOrder());
    WriteBool("Ascending", LMDListBox1->SortAscending());
    WriteInteger("SortCol", LMDListBox1->SortColumn());
    WriteBytes("State", saveState());
    WriteBytes("Mainform", saveGeometry());
}

}  // namespace movrel
