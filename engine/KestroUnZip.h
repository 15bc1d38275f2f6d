// TKestroUnZip: the reading engine. Names one archive (ZipName), reads its
// directory (also with a program in front, damaged, or spread over volumes),
// answers questions about its entries, and extracts them.
#pragma once

#include "DosDateTime.h"
#include "EndCentral.h"
#include "EngineUi.h"
#include "FileIdentity.h"
#include "ObjectLists.h"
#include "ZipHeaderInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace movrel {

class TLFNFileStream;
struct TExtractRun;

enum TUZOverwriteMode { Prompt, Always, Never };
enum TIncompleteZipMode { izAssumeMulti, izAssumeBad };
enum TSkipReason { srBadPassword = 0, srNoOverwrite = 1 };
enum TMultiMode { mmNone, mmSpan, mmBlocks };

class TKestroUnZip {
public:
    using TObjectRef = TKestroUnZip*;
    // Events; the first parameter is the sending component, references are in-out.
    using TIncompleteZip = std::function<void(TObjectRef, TIncompleteZipMode&)>;
    using TGetNextDisk = std::function<void(TObjectRef, int nextDisk, std::string& fname)>;
    using TStartUnzipInfo = std::function<void(TObjectRef, int numFiles, int64_t totalBytes, bool& stopNow)>;
    using TStartUnZipEvent = std::function<void(TObjectRef, int fileIndex, const std::string& fname, bool& skip)>;
    using TFilePercentDone = std::function<void(TObjectRef, int percent)>;
    using TTotalPercentDone = std::function<void(TObjectRef, int percent)>;
    using TEndUnZipEvent = std::function<void(TObjectRef, int fileIndex, const std::string& fname)>;
    using TPromptForOverwrite = std::function<void(TObjectRef, bool& overwriteIt, int fileIndex, std::string& fname)>;
    using TSkippingFile = std::function<void(TObjectRef, TSkipReason reason, int fileIndex)>;
    using TBadPassword = std::function<void(TObjectRef, int fileIndex, std::string& newPassword)>;
    using TBadCRC = std::function<void(TObjectRef, uint32_t calcCrc, uint32_t storedCrc, int fileIndex)>;
    // An entry that failed for a reason the other events do not carry (a
    // refused write, damaged data with the decoder's reason, a name that
    // cannot be placed); its message says which.
    using TEntryError = std::function<void(TObjectRef, int fileIndex, const std::string& message)>;
    // Something about the archive a person should know although the
    // operation goes on (an end record that
    // counts more entries than the directory holds).
    using TWarning = std::function<void(TObjectRef, const std::string& message)>;

    explicit TKestroUnZip(TEngineUi* ui = nullptr);
    virtual ~TKestroUnZip();
    TKestroUnZip(const TKestroUnZip&) = delete;
    TKestroUnZip& operator=(const TKestroUnZip&) = delete;

    // ---- published properties ----
    int ThisVersion() const { return 214; }
    const std::string& ZipName() const { return zipName_; }
    void SetZipName(const std::string& value);
    const std::string& DestDir() const { return destDir_; }
    void SetDestDir(const std::string& value);
    const std::string& RootDir() const { return rootDir_; }
    void SetRootDir(const std::string& value);
    TZipSortMode SortMode = ByNone;
    bool RecreateDirs = false;
    TUZOverwriteMode OverwriteMode = Prompt;
    std::vector<std::string> FilesList;
    bool DoAll = false;
    TIncompleteZipMode IncompleteZipMode = izAssumeMulti;
    bool KeepZipOpen = false;
    bool DoProcessMessages = true;
    bool RetainAttributes = true;
    // Worker threads an operation may use to compress or decode entries at
    // once: 0 for one per core, 1 for the calling thread alone. Events are
    // raised on the calling thread, in the same order, either way.
    unsigned Threads = 0;
    // Threads resolved: 0 becomes the number of cores, and no value exceeds it.
    unsigned WorkerThreads() const;

    // ---- public state ----
    std::string Password;
    virtual TMultiMode MultiMode() const { return multiMode_; }
    virtual void SetMultiMode(TMultiMode m) { multiMode_ = m; }
    virtual bool CheckDiskLabels() const { return checkDiskLabels_; }
    virtual void SetCheckDiskLabels(bool v) { checkDiskLabels_ = v; }
    int DiskCount = 1;
    bool ForceLocalScan = false;
    bool RebuiltFromLocal() const { return rebuiltFromLocal_; }
    const TEndCentral& EndCentral() const { return endCentral_; }
    int CurrentDisk() const { return currentDisk_; }
    // Bytes of another program in front of the archive that its offsets do
    // not count (0 when the offsets are positions in the file).
    int64_t ArchiveStart() const { return archiveStart_; }

    // ---- events ----
    TIncompleteZip OnInCompleteZip;
    TGetNextDisk OnGetNextDisk;
    TStartUnzipInfo OnStartUnZipInfo;
    TStartUnZipEvent OnStartUnZip;
    TFilePercentDone OnFilePercentDone;
    TTotalPercentDone OnTotalPercentDone;
    TEndUnZipEvent OnEndUnZip;
    TPromptForOverwrite OnPromptForOverwrite;
    TSkippingFile OnSkippingFile;
    TBadPassword OnBadPassword;
    TBadCRC OnBadCRC;
    TEntryError OnEntryError;
    TWarning OnWarning;

    // ---- operations ----
    void ReadDirectory();
    void OpenArchive();
    void CloseArchive();
    void ClearDirectory();
    void SortEntries(TZipSortMode mode);
    int EntryCount() const;
    void CancelOperation() { CancelRequested = true; }
    void LoadDisk(int n);
    // Extracts the selected entries below DestDir; answers how many
    // succeeded. With testOnly nothing is written: every entry is decoded
    // and its CRC checked.
    int ExtractFiles();
    int TestFiles();

    // ---- per-entry accessors (index into the current view) ----
    const TZipHeaderInfo& Entry(int index) const;
    std::string EntryFileName(int index) const { return Entry(index).FileName(); }
    std::string EntryPath(int index) const { return Entry(index).Directory(); }
    TCalendar EntryDateTime(int index) const;
    int64_t EntryCompressedSize(int index) const { return Entry(index).CompressedSize; }
    uint64_t EntryUncompressedSize(int index) const { return Entry(index).UncompressedSize; }
    bool EntryEncrypted(int index) const { return Entry(index).IsEncrypted(); }
    std::string EntryComment(int index);
    void SetEntryComment(int index, const std::string& text);

    bool HasArchiveComment() const { return endCentral_.HasComment(); }
    std::string ArchiveComment();
    void SetArchiveComment(const std::string& text);

    TEngineUi& Ui() const { return *ui_; }
    void SetUi(TEngineUi* ui) { ui_ = ui ? ui : &DefaultEngineUi(); }

    // Set by CancelOperation, which a handler or another thread may call
    // while an operation runs.
    std::atomic<bool> CancelRequested = false;

protected:
    // startHint: where the archive behind a program begins, when the end
    // record tells it (-1: unknown).
    bool LocalHeaderScan(int64_t startHint = -1);
    void ForgetArchive();
    // Opens name as the archive stream and notes which file it is.
    void OpenStream(const std::string& name, bool firstVolume);
    void Warn(const std::string& message);
    // Let the UI run and raise EUserCanceled when a cancel came in.
    void CheckCancel();

    // For the writer, which replaces the archive it read.
    // The loaded entry at index in the order the directory holds them,
    // whatever the view's sort.
    const TZipHeaderInfo& DirectoryEntry(int index) const;
    // The file the loaded directory was read from.
    const TFileIdentity& DirectoryFile() const { return knownId_; }
    // The open archive (OpenArchive opened it).
    TLFNFileStream& ArchiveStream() const;
    // Closes the archive now, also while KeepZipOpen holds it: before the
    // file is replaced.
    void CloseArchiveNow();
    // Drops the loaded entries that keep refuses (asked in directory
    // order), then builds the view again, also when keep throws.
    void LeaveOutEntries(const std::function<bool(const TZipHeaderInfo&)>& keep);
    // While call runs, entries stand for the loaded directory and its view
    // (for an event that indexes them); afterwards, however call ends,
    // entries holds them again and the loaded directory is back.
    void WithEntriesShown(std::unique_ptr<TSortedZip>& entries, const std::function<void()>& call);
    // The archive just written becomes the loaded one: its entries (in
    // directory order, which is also the view until SortEntries), its end
    // record (no comment change pending), the bytes in front of it that its
    // offsets do not count; the current disk is its last.
    void AdoptDirectory(std::unique_ptr<TSortedZip> entries, const TEndCentral& end, int64_t archiveStart);
    // The set just written is named by its last volume.
    void NameWrittenSet(const std::string& lastVolume) { zipName_ = lastVolume; }

private:
    // Read the directory of the open stream (the work of OpenArchive).
    void ReadTheDirectory();
    // Its steps.
    void StartDirectoryRead();
    bool FindDirectory(int& scanned);
    int ReadCentralRecords(int scanned);
    void CompleteScannedEntry(const TZipHeaderInfo& central);
    void FinishDirectoryRead(int found);
    int64_t FindLocalSignature(int64_t from);
    // Where the central directory begins when the end record's offset does
    // not hold a central header: behind a program that the offsets do not
    // count. Sets archiveStart_; false when the end record does not fit
    // either way.
    bool FindShiftedCentral();
    // Makes the volume holding the end record the open one again.
    void ReturnToLastVolume();
    // The entry at index of the view, range-checked with the accessor message.
    TZipHeaderInfo& ViewEntry(int index) const;
    int RunExtraction(bool testOnly);

    TEngineUi* ui_;
    std::string zipName_;
    std::string destDir_;
    std::string rootDir_;
    TMultiMode multiMode_ = mmNone;
    bool checkDiskLabels_ = true;
    bool rebuiltFromLocal_ = false;

    std::unique_ptr<TSortedZip> entryList_;
    TSortedZip* sortedList_ = nullptr;  // entryList_ itself or separateView_
    std::unique_ptr<TSortedZip> separateView_;
    std::unique_ptr<TLFNFileStream> archiveStream_;
    TEndCentral endCentral_;
    int currentDisk_ = 0;
    int64_t archiveStart_ = 0;
    unsigned directoryReads_ = 0;  // counts directory reads: entries of an earlier read are gone
    // The file the open stream reads; the file ZipName named when its
    // directory (or volume) was read; the volume holding the end record.
    TFileIdentity streamId_, knownId_, lastVolumeId_;
    std::string lastVolumeName_;

    friend struct TExtractRun;
};

// Opens the archive for the life of a scope: OpenArchive now, CloseArchive
// when the scope ends, however it ends (CloseArchive leaves it open while
// KeepZipOpen is set).
class TArchiveOpenScope {
public:
    explicit TArchiveOpenScope(TKestroUnZip& zip) : zip_(zip) { zip_.OpenArchive(); }
    ~TArchiveOpenScope() { zip_.CloseArchive(); }
    TArchiveOpenScope(const TArchiveOpenScope&) = delete;
    TArchiveOpenScope& operator=(const TArchiveOpenScope&) = delete;

private:
    TKestroUnZip& zip_;
};

}  // namespace movrel
