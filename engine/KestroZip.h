// TKestroZip: the writing engine. Adds, replaces, updates and freshens
// entries, encrypts, deletes entries, saves changed comments and repairs
// damaged archives. Every write goes through one driver, ProcessArchive,
// which writes a complete new archive into a temporary file (unchanged
// entries copied byte for byte, new ones compressed) and replaces the
// archive only when all of it succeeded: whatever fails, an existing
// archive stays as it was and no temporary file remains.
#pragma once

#include "KestroUnZip.h"
#include "MultiZipInfo.h"
#include "ZipCrypt.h"
#include "ZipRun.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace movrel {

class TAesEntryCipher;
class TEntryPacker;
struct TPackedFile;
struct TZipSource;
class TDeflater;
class TZipOutputFile;
struct TDeflateResult;

enum TZipAction { zaUpdate, zaReplace, zaFreshen };

// How new entries are encrypted when a password is set: the traditional
// cipher (read by every unzipper), or AES (AE-2) with 128- or 256-bit keys.
enum TZipEncryption { zeTraditional, zeAes128, zeAes256 };

class TKestroZip : public TKestroUnZip {
public:
    using TZipRef = TKestroZip*;
    using TStartZipInfo =
        std::function<void(TZipRef, int numFiles, int64_t totalBytes, TEndCentral& endCentralRecord, bool& stopNow)>;
    using TStartZipEvent = std::function<void(TZipRef, const std::string& fname, TZipHeaderInfo& zipHeader, bool& skip)>;
    using TEndZipFileEvent = std::function<void(TZipRef, const std::string& fname, uint64_t uncompressedSize,
                                                uint64_t compressedSize, int64_t currentZipSize)>;
    using TDisposeEvent = std::function<void(TZipRef, const std::string& fname, bool& skip)>;
    using TDeleteEvent = std::function<void(TZipRef, const std::string& fname, bool& skip)>;
    using TNoSuchFileEvent = std::function<void(TZipRef, const std::string& fname)>;
    // A file left out because it
    // could not be opened or read, or kept changing while it was read.
    using TFileError = std::function<void(TZipRef, const std::string& fname, const std::string& message)>;
    // Something the user should know that is no error: where the old file
    // of a rebuilt archive was kept, a name stored without the folders
    // above its "..".
    using TNoticeEvent = std::function<void(TZipRef, const std::string& text)>;

    // The limits with ZIP64: sizes and offsets as large as a file here can
    // be, as many entries as a list holds. Values past the classic 32-bit
    // sizes and offsets and 16-bit counts are written in ZIP64 form.
    static constexpr uint64_t kMaxFormatSize = uint64_t(INT64_MAX);
    static constexpr int kMaxEntries = TObjectList::kMaxCapacity - 14;

    explicit TKestroZip(TEngineUi* ui = nullptr);
    ~TKestroZip() override;

    // ---- published properties ----
    int PackLevel = 6;  // 0-9; another value fails the add before anything is written
    bool StoreOnly = false;  // new entries are stored as they are, not deflated (PackLevel unused)
    bool Recurse = false;
    bool Dispose = false;
    TZipAction ZipAction = zaUpdate;
    bool Store83Names = false;  // short names do not exist here: no effect
    std::string TempPath;
    // Every file counts as having its archive bit set, so no file is left
    // out by SkipIfArchiveBitNotSet and resetting the bit does nothing.
    bool SkipIfArchiveBitNotSet = false;
    bool ResetArchiveBitOnZip = false;
    // Symbolic links are stored as links (their target as data, the link
    // mode in the external attributes) instead of the files they lead to.
    bool StoreLinks = false;
    // The cipher of new entries when Password is set; entries copied from
    // the archive keep theirs.
    TZipEncryption Encryption = zeTraditional;

    bool StorePaths() const { return storePaths_; }
    bool RelativePaths() const { return relativePaths_; }
    bool StoreVolumes() const { return storeVolumes_; }
    // Interlocked: StorePaths false clears the other two; StoreVolumes true
    // sets StorePaths; RelativePaths true sets StorePaths and Recurse.
    void SetStorePaths(bool value);
    void SetRelativePaths(bool value);
    void SetStoreVolumes(bool value);

    TMultiZipInfo& MultiZipInfo() { return multiZipInfo_; }
    void SetMultiZipInfo(const TMultiZipInfo& value) { multiZipInfo_.Assign(value); }
    TMultiMode MultiMode() const override { return multiZipInfo_.MultiMode; }
    void SetMultiMode(TMultiMode m) override;
    bool CheckDiskLabels() const override { return multiZipInfo_.CheckDiskLabels; }
    void SetCheckDiskLabels(bool v) override;
    // After stored settings were loaded: MultiMode and CheckDiskLabels from MultiZipInfo.
    void Loaded();

    // Saves changed comments of the current archive (SaveModifiedArchive)
    // before it names another one; then as the reader's setter.
    void SetZipName(const std::string& value);

    // ---- events ----
    TStartZipInfo OnStartZipInfo;
    TStartZipEvent OnStartZip;
    TEndZipFileEvent OnEndZip;
    TDisposeEvent OnDisposeFile;
    TDeleteEvent OnDeleteEntry;
    TNoSuchFileEvent OnNoSuchFile;
    TFileError OnFileError;
    TNoticeEvent OnNotice;

    // ---- operations ----
    // Adds, replaces, updates or freshens the files of FilesList (paths,
    // folders are passed over, and patterns: "|" searches one folder, ">"
    // its subfolders too, others as Recurse says). Answers the number of
    // files written (new and replacing entries). FilesList is left holding
    // the files that were not matched to existing entries.
    int AddFiles();
    // Drops the entries FilesList names (stored paths with "\" or patterns);
    // answers how many.
    int DeleteFiles();
    // Rewrites the archive when a comment was changed in memory.
    void SaveModifiedArchive();
    // Copies every entry that can be found in a damaged archive into
    // outputName; the damaged file is never changed. Empty names are asked
    // for through the user interface (cancel answers 0). Answers the number
    // of entries recovered.
    int RepairArchive(const std::string& inputName = {}, const std::string& outputName = {});
    // The one rewriting driver (add or delete mode).
    int ProcessArchive();

    // The stored directory of a file path as written (with "\" separators
    // and a trailing "\", or empty), following StorePaths, RelativePaths
    // and RootDir.
    // outside (when given) tells whether the name lies outside RootDir (or
    // the current folder) and was stored from the first folder after its
    // last "..".
    std::string StoredDirectoryOf(const std::string& fileName, bool* outside = nullptr) const;
    // The directory for temporary archives: TempPath when it names an
    // existing directory, else the system's.
    std::string TempDirectory() const;

protected:

    void ExpandFileList();
    void ProcessExistingEntries(const std::vector<int>& replacing);
    // Compresses items_[itemIndex] into the output; the finished entry
    // waits in pending_ for AcceptEntry. False when the file was left out.
    bool ZipOneFile(int itemIndex);
    // The steps of ZipOneFile: the entry a file gets, the duplicate check
    // and OnStartZip, the data compressed here (with retries) or by the
    // workers, the headers around them.
    std::unique_ptr<TZipHeaderInfo> NewEntryHeader(const std::string& name, const TZipSource& source);
    bool RefuseDuplicate(const TZipHeaderInfo& work, int64_t size);
    bool ConfirmEntry(TZipHeaderInfo& work, const std::string& name, int64_t size);
    bool WriteFileData(int fd, TZipHeaderInfo& work, int64_t size);
    bool WriteEntryData(int fd, TZipHeaderInfo& entry, int64_t fileSize);
    TPackedFile AwaitPacked(TEntryPacker& packer, int64_t fileSize);
    void WritePackedData(TZipHeaderInfo& entry, TPackedFile& packed);
    void WritePackedOnce(TZipHeaderInfo& entry, TPackedFile& packed);
    void BeginFileEntry(TZipHeaderInfo& entry);
    void EndFileData();
    void FinishFileEntry(TZipHeaderInfo& entry, const TDeflateResult& r, uint32_t crc, uint64_t size,
                         int64_t headerAt);
    // Which item replaces each loaded entry (-1: copied), decided before
    // anything is written; items matched to an entry are no longer alive.
    std::vector<int> PlanReplacements();
    // With more than one thread: the workers start on the files, in the
    // order replacing (by entry) and then the alive items take them.
    void StartPacking(const std::vector<int>& replacing);
    void WriteStoredData(TZipHeaderInfo& entry, const std::string& data);
    void RewriteLocalHeader(TZipHeaderInfo& entry, int64_t headerAt);
    // nextLocal: where the next entry's local header begins (-1: none).
    bool CopyEntry(TZipHeaderInfo& entry, int64_t nextLocal);
    bool FindEntryEnd(TZipHeaderInfo& entry, const uint8_t* local, int64_t dataStart, int64_t nextLocal,
                      int64_t& dataSize, int64_t& descriptor);
    // The descriptor behind data whose sizes no header tells, looked for
    // up to nextLocal: its size field equals the distance from dataStart.
    bool SearchDescriptor(TZipHeaderInfo& entry, int64_t dataStart, int64_t nextLocal, int64_t& dataSize,
                          int64_t& descriptor);
    void AcceptEntry(int itemIndex);
    void WriteCentralDirectory();
    void WriteEncryptionHeader(uint32_t crc);
    // AES: whether new entries get it, the salt and verifier in front of
    // an entry's data, the authentication code behind them, and the
    // headers' marks (method 99, the 0x9901 field with the data's method,
    // CRC 0 as AE-2 has it).
    bool UsesAes() const;
    void PrepareAesEntry(TZipHeaderInfo& entry);
    void WriteAesHeader();
    void WriteAesAuthCode();
    void MarkAesEntry(TZipHeaderInfo& entry);
    void write_out(const uint8_t* data, size_t count);
    void CommitOutput();
    // Lays the finished archive out over blocks or spanned volumes.
    void WriteVolumes(TMultiMode mode);
    void DisposeFiles();
    bool EntryMatchesDeleteItem(const TZipListItem& item, const TZipHeaderInfo& entry) const;
    std::string ItemKey(const std::string& fileName) const;
    void AddNewEntry(std::unique_ptr<TZipHeaderInfo> entry);
    bool IsDuplicate(const TZipHeaderInfo& entry, int& position) const;
    void LoadHeldComments(TZipHeaderInfo& copy, const TZipHeaderInfo& original);
    // Throws ELimitError when bytes more would take the archive past its limit.
    void CheckRoom(uint64_t bytes) const;
    void Rewind(int64_t position);
    void CopyProgramInFront();
    // Repair: drops the loaded entries whose data are not whole or do not verify.
    void LeaveOutDamagedEntries();

    // Limits enforced before anything is replaced; tests may lower them.
    uint64_t maxArchiveSize_ = kMaxFormatSize;
    int maxEntries_ = kMaxEntries;

private:
    void RunDriver();
    // RunDriver's steps: the request checked; the items and the run's
    // lists made; an existing archive read and its entries copied (false:
    // nothing to delete, nothing is written); the new files added.
    void CheckRequest(TMultiMode multi);
    void PrepareRun();
    bool StartFromArchive();
    void ZipNewFiles(int alive);
    bool AnyEntryToDelete() const;
    void FinishSuccess();

    bool storePaths_ = false;
    bool relativePaths_ = false;
    bool storeVolumes_ = false;
    TMultiZipInfo multiZipInfo_;

    // what one run builds and holds (see TZipRun); null between runs
    std::unique_ptr<TZipRun> run_;
    bool deleting_ = false;
    bool repairing_ = false;
    std::string repairOutputName_;
    size_t lastWrittenCount_ = 0;  // entries in the archive last written
};

}  // namespace movrel
