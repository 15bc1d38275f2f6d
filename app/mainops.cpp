// The main window's three archive operations: Add (AddButClick), Extract
// (ExtractButClick) and Remove (DeleteButClick), and the one guard every
// engine operation runs under: while the engine works it lets window
// messages through between buffers, so the commands that would start a
// second operation or change the archive are disabled until it ends.
#include "mainunit.h"

#include "Addunit.h"
#include "EngineErrors.h"
#include "EntryList.h"
#include "FolderRules.h"
#include "OptFrm.h"
#include "RecentCombo.h"
#include "Settings.h"
#include "StatusPanes.h"
#include "extrunit.h"
#include "msgunit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace movrel {

// Calls nest. engineDepth_ counts them, and only the outermost call (depth 0 to 1) resets the
// write flag and the cancel request and refreshes which commands are enabled. An inner call only
// raises the count.
void TMainform::BeginEngine()
{
    if (engineDepth_++ > 0)
        return;
    writingArchive_ = false;
    KestroZip1.CancelRequested = false;  // a Cancel pressed while nothing ran is no answer to this one
    UpdateEnabled();
}

// Counterpart of BeginEngine: after two Begins, one End leaves the depth at 1 and changes nothing.
// Only the call that brings it back to 0 re-enables the commands, clears a per-file hint and
// carries out a close asked for meanwhile.
void TMainform::EndEngine()
{
    if (--engineDepth_ > 0)
        return;
    UpdateEnabled();
    // the last file's "Zipping: ..." or "Unzipping: ..." does not outlive the operation
    const QString hint = StatusBar1->HintPane->text();
    if (hint.startsWith(QLatin1String("Zipping: ")) || hint.startsWith(QLatin1String("Unzipping: ")))
        DisplayHint(QString());
    if (closeWhenIdle_) {
        closeWhenIdle_ = false;
        // The close waits for the event loop, so it runs after the code that ended the operation
        // has returned, not inside it.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void TMainform::MessageBoxText(const QString& text, bool error)
{
    // The box belongs to whatever window is active, such as an open dialog, so it appears above
    // it; with none active it belongs to the main window.
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, QStringLiteral("Movrel"), text,
                    QMessageBox::Ok, owner);
    ExecNormalCursor(box);
}

QStringList TMainform::SelectedEntryNames() const
{
    // the stored folder and name of each selected row, in list order (the
    // engine's own name: the row's Path column and its caption without the mark)
    QStringList names;
    for (int row : LMDListBox1->SelectedViewRows()) {
        int i = LMDListBox1->EngineIndexAt(row);
        if (i >= 0 && i < KestroZip1.EntryCount())
            names << QString::fromStdString(KestroZip1.EntryPath(i) + KestroZip1.EntryFileName(i));
    }
    return names;
}

// Appends to FilesList without clearing it, so each caller clears the list first. Returns false,
// after an error box, when the list is still empty, that is when no selected row maps to an entry.
bool TMainform::ListSelectedEntries()
{
    for (const QString& name : SelectedEntryNames())
        KestroZip1.FilesList.push_back(name.toStdString());
    if (KestroZip1.FilesList.empty()) {
        MessageBoxText(QStringLiteral("Error - no files selected"), true);
        return false;
    }
    return true;
}

void TMainform::AddButClick()
{
    KestroZip1.FilesList.clear();
    if (CurrentArchive.isEmpty()) {
        MessageBoxText(QStringLiteral("Error - open a zip file first"), true);
        return;
    }
    if (!AskAddRequest())
        return;
    const TAddRequest request = AddForm->Request();
    // The dialog's options reach the engine before the empty check, so they are in place even when
    // nothing is added.
    ApplyAddOptions(request);
    if (request.Entries.isEmpty()) {
        MessageBoxText(QStringLiteral("No files selected"), true);
        return;
    }
    if (ShowOutput)
        Msgform->OpenForOperation(this);
    QString failure;
    const int added = RunAddFiles(request, failure);
    ShowProgress(false);
    FinishAdd(added, failure);
}

// Confirmed is reset first, so a dialog closed without confirming yields false. Unless the Options
// ask for the last folder, the tree starts at the stored AddDir, or at FallbackFolder when that is
// empty after trimming.
bool TMainform::AskAddRequest()
{
    AddForm->Confirmed = false;
    if (!OptionsForm->AddUseLast()) {  // the Options' Add folder: where every Add starts
        QString dir = TrimControls(ReadString("AddDir"));
        AddForm->MoveTree(dir.isEmpty() ? FallbackFolder() : dir);
    }
    // A start folder that cannot be made current, such as one deleted since, sends the tree to
    // FallbackFolder.
    if (!QDir::setCurrent(AddForm->CurrentFolder()))
        AddForm->MoveTree(FallbackFolder());
    AddForm->exec();
    return AddForm->Confirmed;
}

void TMainform::ApplyAddOptions(const TAddRequest& request)
{
    using A = TAddRequest::TAction;
    KestroZip1.PackLevel = request.Level;
    KestroZip1.SetRootDir(request.RootDir.toStdString());
    KestroZip1.SetStoreVolumes(request.StoreVolumes);
    KestroZip1.Store83Names = request.Store83Names;
    KestroZip1.Encryption = request.Cipher == TAddRequest::TCipher::Aes256 ? zeAes256 : zeTraditional;
    // Replace maps to zaReplace, Freshen to zaFreshen and any other action to zaUpdate; likewise
    // any cipher but Aes256 gives zeTraditional.
    KestroZip1.ZipAction = request.Action == A::Replace ? zaReplace : request.Action == A::Freshen ? zaFreshen : zaUpdate;
}

// Returns AddFiles' count. An incomplete archive gives 0 with failure left empty, so FinishAdd
// reports it as finished with 0 files; any other std::exception gives 0 with its text in failure.
int TMainform::RunAddFiles(const TAddRequest& request, QString& failure)
{
    TBusyCursor busy;
    TEngineRun run(*this);
    try {
        KestroZip1.SetZipName(CurrentArchive.toStdString());
        KestroZip1.FilesList.clear();
        for (const QString& e : request.Entries)
            KestroZip1.FilesList.push_back(e.toStdString());
        KestroZip1.SetStorePaths(request.StorePaths);
        KestroZip1.Recurse = request.Recurse;
        return KestroZip1.AddFiles();
    } catch (const EIncompleteZip&) {
        return 0;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    return 0;
}

// On success a count box appears only when the output window is not shown, e.g. 1 gives "1 file
// was added" and 3 gives "3 files were added". The list is reread through OpenIT unless the
// failure left no archive file.
void TMainform::FinishAdd(int added, const QString& failure)
{
    if (failure.isEmpty()) {
        Msgform->Finish(QStringLiteral("Finished adding files"), ShowOutput);
        if (!ShowOutput)
            MessageBoxText(QString::number(added) + (added == 1 ? " file was added" : " files were added"), false);
    }
    CalcTotSize();
    AddForm->ClearEntries();
    if (!failure.isEmpty() && !QFileInfo::exists(CurrentArchive)) {
        ShowError(failure);  // a new archive that was never made stays as New left it: nothing to ask
        return;
    }
    OpenIT();
    if (!failure.isEmpty())
        ShowError(failure);
}

void TMainform::ExtractButClick()
{
    KestroZip1.SetZipName(CurrentArchive.toStdString());
    KestroZip1.FilesList.clear();
    if (!QFileInfo(CurrentArchive).isFile()) {
        MessageBoxText("Error: file not found: " + CurrentArchive, true);
        return;
    }
    if (!OptionsForm->ExtractUseLast()) {  // the Options' Extract folder: where every Extract goes
        QString dir = TrimControls(ReadString("ExtDir"));
        if (dir.isEmpty())
            dir = FallbackFolder();
        Extract->MoveTree(dir);
        Extract->Edit1->SetText(dir);
    }
    if (!QDir::setCurrent(Extract->TreeFolder()))
        Extract->MoveTree(FallbackFolder());
    Extract->Confirmed = false;
    Extract->exec();
    // A cancelled dialog or an empty destination ends the command before any of the dialog's
    // options reach the engine.
    if (!Extract->Confirmed || Extract->Destination.isEmpty())
        return;

    KestroZip1.RetainAttributes = Extract->RetainAttributes();
    // The relative root names stored folders: "/" as typed or chosen
    // becomes the stored "\", and a leading separator goes (stored
    // folders never begin with one).
    QString root = Extract->RootDir().replace('/', '\\');
    // Traced: a root of /docs/old becomes \docs\old, then docs\old.
    while (root.startsWith('\\'))
        root.remove(0, 1);
    KestroZip1.SetRootDir(root.toStdString());
    KestroZip1.FilesList.clear();
    if (Extract->AllFiles()) {
        KestroZip1.DoAll = true;
    } else {
        // With no row selected this returns after an error box, before the output window opens and
        // before DoAll could be set.
        if (!ListSelectedEntries())
            return;
    }
    if (ShowOutput)
        Msgform->OpenForOperation(this);

    int extracted = 0;
    QString failure;
    {
        TBusyCursor busy;
        TEngineRun run(*this);
        try {
            KestroZip1.SetDestDir(Extract->Destination.toStdString());
            KestroZip1.RecreateDirs = Extract->RecreateDirs();
            // Maps the dialog's No, Yes or Prompt onto the OverwriteChoice of the same name.
            switch (Extract->Overwrite()) {
            case TExtract::TOverwrite::No: OverwriteChoice = TOverwriteChoice::No; break;
            case TExtract::TOverwrite::Yes: OverwriteChoice = TOverwriteChoice::Yes; break;
            case TExtract::TOverwrite::Prompt: OverwriteChoice = TOverwriteChoice::Prompt; break;
            }
            KestroZip1.OverwriteMode = Prompt;  // every existing file is decided by OverwriteChoice
            try {
                // An incomplete archive at this point is not fatal: extraction is still attempted,
                // and exceptions from ExtractFiles go to failure.
                KestroZip1.SetZipName(CurrentArchive.toStdString());
            } catch (const EIncompleteZip&) {
            }
            extracted = KestroZip1.ExtractFiles();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        // These are reset whether extraction succeeded or threw, so the next Extract of selected
        // entries does not take all of them and the overwrite mode is Always again.
        KestroZip1.DoAll = false;
        KestroZip1.OverwriteMode = Always;
    }
    ShowProgress(false);
    if (!failure.isEmpty()) {
        ShowError(failure);
        return;
    }
    Msgform->Finish(QStringLiteral("Finished extracting files"), ShowOutput);
    // Only without the output window does a box give the count, e.g. 2 gives "2 files were
    // extracted".
    if (!ShowOutput)
        MessageBoxText(QString::number(extracted) + (extracted == 1 ? " file was extracted" : " files were extracted"),
                       false);
}

void TMainform::DeleteButClick()
{
    KestroZip1.SetZipName(CurrentArchive.toStdString());
    // Only an empty list is refused here. A list with no selection passes, and after the
    // confirmation ListSelectedEntries reports that nothing is selected.
    if (LMDListBox1->RowCount() == 0) {
        MessageBoxText(QStringLiteral("Error - no files to delete"), true);
        return;
    }
    QMessageBox confirm(QMessageBox::Question, QStringLiteral("Confirm"),
                        "Delete selected files from: " + CurrentArchive + "?", QMessageBox::Yes | QMessageBox::No, this);
    if (ExecNormalCursor(confirm) != QMessageBox::Yes)
        return;
    KestroZip1.FilesList.clear();
    if (!ListSelectedEntries())
        return;
    if (ShowOutput)
        Msgform->OpenForOperation(this);

    QString failure;
    {
        TBusyCursor busy;
        TEngineRun run(*this);
        try {
            try {
                KestroZip1.DeleteFiles();
            } catch (const EIncompleteZip&) {
            }
            Msgform->Done(ShowOutput);
            CalcTotSize();
            // Saved after the totals are recalculated. Any exception from these steps becomes
            // failure, which is shown without rereading the list; success rereads it through
            // OpenIT.
            KestroZip1.SaveModifiedArchive();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    ShowProgress(false);
    if (!failure.isEmpty()) {
        ShowError(failure);
        return;
    }
    OpenIT();
}

}  // namespace movrel
