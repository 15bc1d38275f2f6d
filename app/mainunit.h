// TMainform (Mainform): Movrel's main window. It owns the engine object
// KestroZip1, lists the open archive (OpenIT), keeps the recent archives,
// the toolbar, the status bar and every command's enabled state, and keeps
// its settings between runs (Settings.h, TIniOut).
#pragma once

#include "KestroZip.h"
#include "QtEngineUi.h"

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QActionGroup;
class QMenu;
class QTimer;
class QToolBar;

namespace movrel {

// How the main window's engine writes a new archive: spanned, asking for
// the next disk when the target's file system is full.
inline constexpr TMultiMode kMainMultiMode = mmSpan;

class TAddForm;
struct TAddRequest;
class TEnterPwd;
class TEntryList;
class TExtract;
class THelpWindow;
class TMsgform;
class TOptionsForm;
class TFileDialogState;
class TIniOut;
class TStatusPanes;
class TListDragDrop;

class TMainform : public QMainWindow {
    Q_OBJECT
    Q_PROPERTY(bool UseTextures READ UseTextures WRITE SetUseTextures)

public:
    explicit TMainform(QWidget* parent = nullptr);
    ~TMainform() override;

    // ---- state read by other windows ----
    QString CurrentArchive;  // full path of the listed archive; empty: none
    QString ExpDir;          // the work folder, with its trailing "/"
    bool ShowOutput = true;
    bool AddDocs2StartMenu = true;
    bool DragInProgress = false;
    // How extraction treats existing files (set by Extract): the answer
    // KestroZip1PromptForOverwrite gives. None keeps them.
    enum class TOverwriteChoice { None, No, Yes, Prompt };
    TOverwriteChoice OverwriteChoice = TOverwriteChoice::None;

    TQtEngineUi EngineUi;
    TKestroZip KestroZip1;

    // The program that the ".zip" association must name (the running one).
    QString ProgramPath;
    // The program's arguments; at the first showing they name one archive.
    void SetCommandLine(const QStringList& args) { args_ = args; }

    // ---- operations ----
    void LoadSettings();
    void OpenIT();
    void CalcTotSize();
    void ChangeAll(bool enabled);
    void CloseArchive();  // "Close..."
    void DisplayHint(const QString& hint);
    void Timer1Timer();
    // The status bar's progress bar in place of the total-size pane, or back.
    void ShowProgress(bool show);

    // ---- the everyday commands ----
    void AddButClick();
    void ExtractButClick();
    void DeleteButClick();
    void NewClick();
    void SaveAsClick();
    void CopyZipFileClick();
    void MoveZipFileClick();
    void DeleteZipFileClick();
    void FixZipClick();
    void ZipCommentClick();
    void ViewLastOutputClick();
    // Opening the last selected entry (mainopen.cpp): Execute hands it to
    // the desktop's application for its type, Edit to the text editor,
    // View Image to the image viewer, each after extracting it into ExpDir.
    void StringGrid1DblClick();
    void Edit1Click();
    void ViewImage1Click();
    // "Options..." on one of its pages (TOptionsForm::TPage).
    void OptionsClick(int page = 0);

    // True while an engine operation runs; the commands that start one or
    // change the archive are disabled meanwhile.
    bool EngineBusy() const { return engineDepth_ > 0; }

    // The five recent archives, most recent first.
    QStringList RecentArchives() const { return recent_; }

    // Sets every command's enabled state from the facts as they are now
    // (archive shown, rows, selection, a running operation) and the few
    // that the window remembers (TEnableMemory). Called wherever one of
    // them changes.
    void UpdateEnabled();

    bool UseTextures() const { return useTextures_; }
    void SetUseTextures(bool on);

    // ---- windows and controls ----
    TEntryList* LMDListBox1;
    QToolBar* Toolbar971;
    TStatusPanes* StatusBar1;
    QTimer* Timer1;
    TIniOut* IniOut1;
    TEnterPwd* EnterPwd;  // lives for the whole run
    TOptionsForm* OptionsForm;  // the windows below too
    TMsgform* Msgform;
    TExtract* Extract;
    TAddForm* AddForm;
    TFileDialogState* NewDialog;
    TFileDialogState* SaveDialog1;
    QMenu* FileMenu;
    QMenu* ActionsMenu;
    QMenu* ToolsMenu;
    QMenu* HelpMenu;
    QMenu* ListPopup;  // the list's context menu
    QMenu* OpenPopup;  // the Open button's drop-down
    QPointer<THelpWindow> HelpWindow;  // made on first use

    // Help (mainhelp.cpp): the help window at the page of a context number;
    // the project's page through xdg-open, started by StartProgram when set.
    void ShowHelp(int context);
    void HomePageClick();
    std::function<bool(const QString&, const QStringList&)> StartProgram;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // While the engine works, closing asks it to stop and closes afterwards.
    void closeEvent(QCloseEvent* e) override;

private:
    // the commands (mainactions.cpp)
    QAction* MakeAction(const char* name, const QString& caption, const QKeySequence& shortcut, const QString& hint,
                        std::function<void()> handler);
    void CreateActions();
    void CreateRecentActions();
    void SetToolbarIcons();
    // construction (mainunit.cpp)
    void CreateMenus();
    void CreateToolbar();
    void ConnectEngine();
    void CreateWindows();

    // one engine operation (mainops.cpp): commands off while it runs
    class TEngineRun {
    public:
        explicit TEngineRun(TMainform& form) : form_(form) { form_.BeginEngine(); }
        ~TEngineRun() { form_.EndEngine(); }
        TEngineRun(const TEngineRun&) = delete;
        TEngineRun& operator=(const TEngineRun&) = delete;

    private:
        TMainform& form_;
    };
    void BeginEngine();
    void EndEngine();
    QStringList SelectedEntryNames() const;
    // Adds the selected entries to the engine's FilesList; when none is
    // selected, says so and answers false.
    bool ListSelectedEntries();
    // Add Files in steps: the dialog from its starting folder (false: not
    // confirmed), the options into the engine, the writer's run (the files
    // added; failure receives why it ended), the report and the new list.
    bool AskAddRequest();
    void ApplyAddOptions(const TAddRequest& request);
    int RunAddFiles(const TAddRequest& request, QString& failure);
    void FinishAdd(int added, const QString& failure);
    void MessageBoxText(const QString& text, bool error);

    // engine events (mainevents.cpp)
    void KestroZip1StartUnZipInfo(int numFiles, int64_t totalBytes);
    void KestroZip1StartZipInfo(int numFiles, int64_t totalBytes);
    void KestroZip1StartUnZip(const std::string& fname);
    void KestroZipStartDoZip(const std::string& fname);
    void KestroOnUnzip(int fileIndex);
    void KestroOnZip(const std::string& fname);
    void KestroZip1DisposeFile(const std::string& fname);
    void KestroZip1TotalPercentDone(int percent);
    void KestroZip1PromptForOverwrite(bool& overwriteIt, int fileIndex);
    void KestroZip1BadPassword(int fileIndex, std::string& newPassword);
    void KestroZip1GetNextDisk(int nextDisk, std::string& fname);

    // archive file commands (mainfile.cpp)
    bool CopyArchiveTo(const QString& target, bool askReplace, bool move = false);
    bool IsArchiveFolder(const QString& folder);
    QString ChooseFolderForCopy();

    // opening entries (mainopen.cpp)
    enum class TOpenCommand { Execute, Edit, View };
    // Extracts the last selected entry into ExpDir; answers the file
    // written ("" when nothing was) and the entry's stored name.
    QString ExtractForOpening(TOpenCommand command, std::string& storedName);
    // Puts the edited file back as the entry storedName; "" or why not.
    QString PutBackEdited(const QString& path, const std::string& storedName);

    // settings (mainsettings.cpp)
    void FormShow();
    void FormDestroy();
    void RestorePlacement();
    bool ReadSettingsBlock(bool withList);
    void WriteRecent();
    void ShowRecentItems();
    void FileMenuPopup();
    void OpenPopupShow();
    void RecentClick(int k);
    void RunCommandLine();

    // commands (maincommands.cpp)
    void OpenClick();
    void ZipInformationClick();
    void AboutClick();
    void FontClick();
    void SetViewStyleClick(int style);
    void ViewToolbarClick(bool checked);
    void ShowError(const QString& text);
    void KestroZip1InCompleteZip(TIncompleteZipMode& mode);
    void Guarded(const std::function<void()>& f);

    // listing (mainlisting.cpp)
    void SetCaption(const QString& caption);
    void FillList();
    // Says in a box what of the archive the reader could not read, if anything.
    void ReportUnreadParts(bool incomplete);
    void ShowCommentIndicator();
    bool LastSelectedIsImage() const;

    QStringList args_;
    QStringList recent_;
    bool shown_ = false;
    bool destroyed_ = false;
    bool useTextures_ = false;
    int engineDepth_ = 0;
    bool closeWhenIdle_ = false;
    // The operation has begun writing (OnStartZipInfo): a next disk it asks
    // for is a new volume to write, not one of a set to find.
    bool writingArchive_ = false;
    // What the engine's OnWarning said since the last directory read.
    QStringList warnings_;
    // What the enabled states depend on that the window cannot read off
    // its controls. ChangeAll starts it afresh.
    struct TEnableMemory {
        // The window shows an archive (ChangeAll). After Delete ZIP File
        // CurrentArchive keeps the deleted name, but nothing is shown.
        bool archiveShown = false;
        // The 500 ms timer found the archive without entries: the entry
        // commands are off until an archive is shown again.
        bool emptyNoticed = false;
        // The Actions menu, the list's context menu has opened: from then
        // on their selection commands follow the rows, and View Image the
        // last selected row.
        bool actionsMenuOpened = false;
        bool listMenuOpened = false;
    } enableMemory_;

public:
    // tools (maintools.cpp): Virus Scan, UUEncode, Mail ZIP, Make EXE File
    void VirusScan1Click();
    void UUEncode1Click();
    void MailZIP1Click();
    void MakeEXEFile1Click();
    // A free folder for scanning archive below ExpDir: ExpDir + its file
    // name, with ".1", ".2", ... added when that name is taken.
    QString ScanFolderFor(const QString& archive) const;
    // drag and drop (maindragdrop.cpp): files dropped on the list, in drop
    // order; ask shows the drop dialog even when its choice is to be taken
    // without asking.
    void DropFiles(const QStringList& names, bool ask = false);
    TListDragDrop* DragDrop1;

private:
    // The engine lets go of the archive file, and reads it again.
    void ReleaseArchive();
    void RereadArchive();

public:
    // Menu items, toolbar buttons and context-menu items (objectName as named).
    struct TActions {
        QAction *New1, *Open1, *Close1, *SaveAs1, *CopyZIPFile1, *MoveZIPFile1, *DeleteZIPFile1, *ZIPInformation1,
            *FixZIP1, *MailZIP1, *RecentSep, *Recent[5], *Exit1;
        QAction *AddFiles1, *RemoveFiles1, *ExtractFiles1, *Execute1, *Edit1, *ViewImage1, *VirusScan1, *UUEncode1,
            *SelectAll1, *SelectNone1, *InvertSelection1, *MakeEXEFile1, *ZIPComment1;
        QAction *LargeIcons1, *SmallIcons1, *List1, *Details1, *ViewToolbar1, *Font1, *ViewLastOutput1, *Options1;
        QAction *UsingMovrel1, *Tutorial1, *MovrelHomePage1, *AboutMovrel1;
        QAction *Execute2, *AddFiles2, *RemoveFiles2, *ExtractFiles2, *ViewImage2, *Edit2, *SelectAll2,
            *SelectNone2, *InvertSelection2;
        QAction* DropRecent[5];
        QAction *NewBut, *OpenBut, *ExtractBut, *AddBut, *EditBut, *ExecuteBut;
        QActionGroup* ViewStyles;
    } A{};

private:
    // One command (mainactions.cpp): the member of A it lands in,
    // objectName, caption, shortcut, hint (also the status-bar text) and
    // what it runs (null: connected by hand).
    struct TActionRow {
        QAction* TActions::*Slot;
        const char* Name;
        const char* Caption;
        const char* Keys;
        const char* Hint;
        void (*Run)(TMainform&);
    };
    static const TActionRow kActionRows[];
};

}  // namespace movrel
