// The main window's listing: OpenIT, the total size, the comment
// indicator, and the enabled state of every command.
#include "mainunit.h"

#include "EndCentral.h"
#include "EngineErrors.h"
#include "EnterPassw.h"
#include "EntryList.h"
#include "EntryModel.h"
#include "QtEngineUi.h"
#include "RecentList.h"
#include "Settings.h"
#include "StatusPanes.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QToolButton>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

namespace movrel {

namespace {

bool IsExistingFile(const QString& path)
{
    QFileInfo info(path);
    return info.exists() && !info.isDir();
}

}  // namespace

void TMainform::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void TMainform::OpenIT()
{
    DragInProgress = false;
    if (!CurrentArchive.isEmpty()) {
        ChangeAll(true);
        SetCaption("Movrel - [" + CurrentArchive + "]");
        if (!IsExistingFile(CurrentArchive)) {
            auto answer = QMessageBox::question(this, QStringLiteral("Create New ZIP"),
                                                QStringLiteral("The specified file does not exist do you wish to create it?"),
                                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            QString name = CurrentArchive;
            CloseArchive();
            if (answer != QMessageBox::Yes) {
                CalcTotSize();
                return;
            }
            // Kept: listed empty; the first add creates the file.
            CurrentArchive = name;
            try {
                KestroZip1.SetZipName(name.toStdString());
            } catch (...) {
            }
            ChangeAll(true);
            SetCaption("Movrel - [" + CurrentArchive + "]");
        }
        UpdateRecent(recent_, CurrentArchive);
        WriteRecent();
    }
    ShowRecentItems();
    if (CurrentArchive.isEmpty()) {
        CalcTotSize();
        return;
    }
    QDir::setCurrent(QFileInfo(CurrentArchive).absolutePath());  // failures ignored

    bool incomplete = false;
    try {
        TEngineRun run(*this);
        warnings_.clear();
        KestroZip1.ClearDirectory();  // read afresh, also when the file was replaced
        KestroZip1.SetZipName(CurrentArchive.toStdString());
        if (IsExistingFile(CurrentArchive))
            KestroZip1.ReadDirectory();
    } catch (const EIncompleteZip&) {
        incomplete = true;  // listed from whatever the engine holds
    } catch (const std::exception& e) {
        // The rows of another archive must not stay under this one's name.
        LMDListBox1->Model()->Clear();
        ShowCommentIndicator();
        ShowError(QString::fromUtf8(e.what()));
        CalcTotSize();
        return;
    }
    FillList();
    ShowCommentIndicator();
    CalcTotSize();
    ReportUnreadParts(incomplete);
}

void TMainform::ReportUnreadParts(bool incomplete)
{
    QStringList lost = warnings_;
    warnings_.clear();
    const QFileInfo file(CurrentArchive);
    const int64_t read = KestroZip1.EntryCount();
    const TEndCentral& end = KestroZip1.EndCentral();
    if (lost.isEmpty() && file.isFile() && file.size() > 0) {
        if (end.RecordOffset >= 0 && uint64_t(read) < uint64_t(end.TotalEntries))
            lost << "The archive counts " + QString::number(end.TotalEntries) + " entries, but only " +
                        QString::number(read) + " could be read.";
        else if (end.RecordOffset < 0 && read == 0 && !incomplete)
            lost << QStringLiteral("The file has no directory (no end record), and no entry was found in it.");
    }
    if (lost.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Movrel"),
                    "Not all of " + CurrentArchive + " could be read; the list shows what could.\n\n" +
                        lost.join('\n'),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("UnreadParts"));
    ExecNormalCursor(box);
}

void TMainform::FillList()
{
    QList<TEntryRow> rows;
    int count = KestroZip1.EntryCount();
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows << MakeEntryRow(QString::fromStdString(KestroZip1.EntryFileName(i)),
                             QString::fromStdString(KestroZip1.EntryPath(i)), KestroZip1.EntryDateTime(i),
                             KestroZip1.EntryCompressedSize(i), KestroZip1.EntryUncompressedSize(i),
                             KestroZip1.EntryEncrypted(i));
    // One reset: the list sorts once, by its current column and direction.
    LMDListBox1->Model()->SetRows(std::move(rows));
}

void TMainform::ShowCommentIndicator()
{
    bool comment = false;
    try {
        comment = KestroZip1.HasArchiveComment() && !KestroZip1.ArchiveComment().empty();
    } catch (...) {
    }
    StatusBar1->ShowCommentIndicator(comment);
}

void TMainform::CalcTotSize()
{
    int64_t total = 0;
    for (int i = 0; i < KestroZip1.EntryCount(); ++i)
        total += KestroZip1.EntryUncompressedSize(i);
    StatusBar1->SizePane->setText("Total Unzipped Size: " + QString::number(total / 1024) + " KB");
}

void TMainform::CloseArchive()
{
    StatusBar1->SizePane->setText(QStringLiteral("Total Unzipped Size:"));
    SetCaption(QStringLiteral("Movrel"));
    CurrentArchive.clear();
    LMDListBox1->Model()->Clear();
    ChangeAll(false);
    KestroZip1.ClearDirectory();
    StatusBar1->ShowCommentIndicator(false);
    // the password belongs to the archive it was typed for
    KestroZip1.Password.clear();
    EnterPwd->Edit1->clear();
}

void TMainform::ChangeAll(bool enabled)
{
    // an archive shown or no longer shown: nothing noticed, no menu opened
    enableMemory_ = TEnableMemory{};
    enableMemory_.archiveShown = enabled;
    UpdateEnabled();
}

void TMainform::Timer1Timer()
{
    // what the timer notices: an open archive without entries (not while
    // an operation runs: the list shows the archive again only after it)
    if (enableMemory_.emptyNoticed || CurrentArchive.isEmpty() || LMDListBox1->RowCount() > 0 || EngineBusy())
        return;
    enableMemory_.emptyNoticed = true;
    UpdateEnabled();
}

bool TMainform::LastSelectedIsImage() const
{
    QList<int> rows = LMDListBox1->SelectedViewRows();
    if (rows.isEmpty())
        return false;
    QString caption = LMDListBox1->CaptionAt(rows.last()).toUpper();
    for (const char* ext : {".JPG", ".GIF", ".BMP", ".TGA", ".PCX", ".PNG", ".TIF"})
        if (caption.contains(QLatin1String(ext)))
            return true;
    return false;
}

void TMainform::UpdateEnabled()
{
    const TEnableMemory& m = enableMemory_;
    const bool idle = !EngineBusy();
    const bool rows = LMDListBox1->RowCount() > 0;
    // an archive is shown and no operation runs
    const bool archive = m.archiveShown && idle;
    // ... and its entries may be acted on: it has some, or the timer has
    // not yet found it without
    const bool entries = archive && (rows || !m.emptyNoticed);
    // comment and self-extractor: not for an archive that already is a program
    const bool zipOnly = archive && !QFileInfo(CurrentArchive).suffix().toUpper().contains(QLatin1String("EXE"));
    // View Image, once its menu has opened: the last selected row must be a
    // picture (the Actions menu's keeps its state while the list is empty)
    const bool menuImage = entries && (!m.actionsMenuOpened || !rows || LastSelectedIsImage());
    const bool popupImage = entries && (!m.listMenuOpened || (rows && LastSelectedIsImage()));

    const QList<QPair<QList<QAction*>, bool>> rules = {
        // what starts an operation or opens another archive waits for the running one
        {{A.New1, A.Open1, A.Options1, A.NewBut, A.OpenBut}, idle},
        {{A.Close1, A.SaveAs1, A.CopyZIPFile1, A.MoveZIPFile1, A.DeleteZIPFile1, A.FixZIP1, A.MailZIP1, A.VirusScan1,
          A.UUEncode1, A.AddFiles1, A.AddFiles2, A.AddBut},
         archive},
        {{A.ZIPInformation1, A.RemoveFiles1, A.RemoveFiles2, A.ExtractFiles1, A.ExtractFiles2, A.ExtractBut, A.Execute1,
          A.Execute2, A.ExecuteBut, A.Edit1, A.Edit2, A.EditBut},
         entries},
        {{A.MakeEXEFile1, A.ZIPComment1}, zipOnly},
        {{A.ViewImage1}, menuImage},
        {{A.ViewImage2}, popupImage},
        // the selection commands while the list has rows: the main menu's
        // also until it opens, the context menu's only once it has opened
        {{A.SelectAll1, A.SelectNone1, A.InvertSelection1}, rows || !m.actionsMenuOpened},
        {{A.SelectAll2, A.SelectNone2, A.InvertSelection2}, rows && m.listMenuOpened},
    };
    for (const auto& [actions, on] : rules)
        for (QAction* a : actions)
            a->setEnabled(on);
    StatusBar1->CommentButton->setEnabled(idle);
}

}  // namespace movrel
