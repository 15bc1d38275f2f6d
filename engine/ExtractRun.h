// The extraction driver's state and steps. Each selected entry goes through
// the same steps whether the run uses one thread or several:
//   Prepare  locate its data (the central record's checks, the local
//            header, the AES field), choose its destination, confirm (the
//            password, the overwrite rule) and open the file it goes to;
//   Turn     raise its events in entry order, decode its data (here or on
//            a worker) and give the verdict: put the file in place, or say
//            why not.
// One damaged entry fails alone, with its own message; the run goes on
// with the next.
#pragma once

#include "AesField.h"
#include "EntryDecoder.h"
#include "KestroUnZip.h"
#include "ZipCrypt.h"
#include "ZipHeaderInfo.h"

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace movrel {

class TAesEntryCipher;
class TDestFile;
class TDestTree;
class TLFNFileStream;
class TPendingPaths;

// An open descriptor closed with its owner.
struct TOwnedFd {
    int fd = -1;
    TOwnedFd() = default;
    TOwnedFd(const TOwnedFd&) = delete;
    TOwnedFd& operator=(const TOwnedFd&) = delete;
    ~TOwnedFd();
    void Reset(int newFd);
};

// One entry on its way: what Prepare found and decided, for its Turn.
struct TEntryPlan {
    enum TState {
        Fail,    // fails with `failure` (the central record, local header or destination)
        Skip,    // skipped for `skipReason`
        Folder,  // a folder entry, made
        Decode,  // data to decode
    };

    TEntryPlan();
    ~TEntryPlan();
    TEntryPlan(const TEntryPlan&) = delete;
    TEntryPlan& operator=(const TEntryPlan&) = delete;

    int index = -1;
    TZipHeaderInfo entry;
    TState state = Fail;
    std::string failure;
    bool unknownMethod = false;  // the failure shows the "unknown method" box first
    TSkipReason skipReason = srBadPassword;

    std::string rel;    // the folder below the destination ('/'-separated, ending in '/')
    std::string leaf;   // the name inside dirFd
    std::string fname;  // the name shown to handlers
    bool link = false;

    // the data
    std::optional<TAesField> aes;
    std::unique_ptr<TAesEntryCipher> aesCipher;  // keyed when aes is set
    TZipCrypt crypt;                             // keyed and past the header when encrypted without AES
    std::string password;                        // the password the check passed with
    int64_t dataOffset = 0;                      // the first stored byte after the encryption header
    TDecodeParams params;

    // the destination
    int dirFd = -1;                         // the folder the file goes to
    TOwnedFd ownDir;                        // dirFd when the plan owns it
    std::shared_ptr<const TOwnedFd> folder; // dirFd when plans of one folder share it
    std::unique_ptr<TDestFile> file;        // open, unnamed until placed
    bool openByWorker = false;              // the file is opened where the data are decoded
    std::string openFailure;                // why that failed
    bool stamped = false;                   // the file's time and mode are set
    std::string linkTarget;
    std::time_t mtime = -1;
    mode_t mode = 0;

    // The path below the destination that this entry makes: the file, or
    // the folder without its trailing '/'; empty when it makes none.
    std::string Path() const;
    // Empty when the decoded data make a sound entry, else what is wrong.
    std::string Problem(const TDecodeOutcome& o) const;
    bool CrcMatches(const TDecodeOutcome& o) const;
    // Puts the file or link in place under its name. Throws EFileError.
    void Place();
};

// On the thread that decodes a plan prepared ahead: opens its file (false,
// with openFailure set, when it cannot be made) ...
bool OpenPlanFile(TEntryPlan& plan);
// ... and, once the data are decoded and sound, sets the file's time and
// mode, so that only its name is left for its turn.
void StampWhenSound(TEntryPlan& plan, const TDecodeOutcome& o);

// Decodes the plan's data from in: sets up the decoder with the plan's
// keys and output.
TDecodeOutcome DecodePlan(TEntryPlan& plan, TEntryInput& in, TDecodeWatch& watch);

// State of one extraction (or test) run.
struct TExtractRun : TDecodeWatch {
    enum class TPrepared {
        Ready,      // the plan is complete
        AtItsTurn,  // a question is due, or an earlier entry must be placed first
    };

    TExtractRun(TKestroUnZip& zip, bool test);
    ~TExtractRun() override;

    TKestroUnZip& z;
    const bool testOnly;
    std::unique_ptr<TDestTree> tree;
    int64_t totalBytes = 0, bytesDone = 0;
    int result = 0;
    bool retry = false;  // the entry just done is to be done again (another password)
    mode_t umask;
    int64_t archiveSize = -1;  // a single-volume archive's length
    // Set while later entries are prepared before earlier ones are placed:
    // their paths, which a later entry must not touch before its turn.
    const TPendingPaths* pending = nullptr;

    // Folders whose mode and time are set once their contents are written.
    struct TFolderSetting {
        std::string rel;
        mode_t mode;  // 0: keep the mode they were made with
        std::time_t mtime;
    };
    std::vector<TFolderSetting> folders;

    std::vector<int> Select();
    TLFNFileStream& Archive();
    bool SingleVolume() const;
    void RefuseOverlaps();

    // Prepares the entry at index of the view. With ask, questions are
    // asked as they come; without, nothing is asked or raised and a plan
    // that needs a question answers AtItsTurn.
    TPrepared Prepare(TEntryPlan& p, bool ask);
    // Raises the plan's events and gives its verdict; decode answers the
    // decoded data.
    void Turn(TEntryPlan& p, const std::function<TDecodeOutcome()>& decode);
    // Prepare and Turn on this thread, again while a new password is given.
    void ExtractEntry(int index);
    void Failed(int index, const std::string& message);
    // Raises the progress of an entry decoded elsewhere: shown is what was
    // raised so far.
    void ShowProgress(const TEntryPlan& p, uint64_t written, uint64_t& shown);
    // Exactly len bytes from the archive's position on, volumes changed as
    // needed; throws EFatalUnzipError when they run out.
    void ReadArchive(uint8_t* buf, size_t len);

    void SetFolderAttributes() noexcept;

    // TDecodeWatch, for decoding on this thread
    void Advanced(uint64_t written, size_t piece) override;
    void CheckStop() override;

private:
    void Locate(TEntryPlan& p);
    TPrepared PrepareFolder(TEntryPlan& p, bool ask);
    TPrepared PrepareFile(TEntryPlan& p, bool ask);
    bool Destination(TEntryPlan& p);
    TPrepared Confirm(TEntryPlan& p, bool ask);
    TPrepared CheckPassword(TEntryPlan& p, bool ask);
    bool CheckAesPassword(TEntryPlan& p);
    bool CheckZipCryptoPassword(TEntryPlan& p);
    bool Clashes(const TEntryPlan& p, bool ask) const;
    TPrepared CheckOverwrite(TEntryPlan& p, bool ask);
    void OpenDestination(TEntryPlan& p, bool ask);
    bool OtherPasswordGiven(int index);
    void Verdict(TEntryPlan& p, const TDecodeOutcome& o);
    std::string RelativeFolder(const TZipHeaderInfo& e) const;
    mode_t FileMode(const TZipHeaderInfo& e) const;
    // Up to len of the entry's stored bytes not yet read (remaining),
    // volumes changed as needed.
    size_t ReadData(uint8_t* buf, size_t len);

    // The folders of the plans last prepared ahead, which they share, the
    // latest first: an archive's entries often go back to a folder. An
    // extraction never replaces a folder (a file or link is not renamed
    // over one), so a descriptor kept stays the folder at its path.
    struct TSharedFolder {
        std::string rel;
        std::shared_ptr<const TOwnedFd> fd;
    };
    std::vector<TSharedFolder> sharedFolders;
    std::shared_ptr<const TOwnedFd> SharedFolder(const std::string& rel);
    int64_t remaining = 0;  // the entry's stored bytes not yet read
    uint64_t fileSize = 0;  // of the entry decoded on this thread, for its progress
};

// Extracts the selected entries (indices into the view, in order) with
// several threads decoding at once; answers like the one-thread loop.
void ExtractOnWorkers(TExtractRun& run, const std::vector<int>& selected, unsigned threads);

}  // namespace movrel
