// The extraction driver: selection, destination paths, overwrite rules,
// the password check, times, attributes and the verdict on each entry.
#include "ExtractRun.h"

#include "AsciiCase.h"
#include "CompressionMethods.h"
#include "DestFile.h"
#include "DestTree.h"
#include "EngineErrors.h"
#include "FileUtils.h"
#include "LFNFileStream.h"
#include "LocalHeader.h"
#include "Percent.h"
#include "PendingPaths.h"
#include "RaiseEvent.h"
#include "TimeField.h"
#include "Wildcards.h"
#include "ZipFormat.h"
#include "crypto/AesCipher.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace movrel {

namespace {

// Longest link target restored (the system's PATH_MAX less its NUL).
constexpr uint32_t kMaxLinkTarget = 4095;
constexpr unsigned kHostUnix = 3;

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A stored directory as a relative path below the destination, each
// component followed by '/': empty, "." and ".." components are dropped,
// and so is a leading "X:" drive prefix, so nothing lands outside the
// destination. Any other colon is an ordinary character.
std::string SafeRelativeDir(const std::string& storedDir)
{
    std::string out;
    size_t start = storedDir.size() >= 2 && storedDir[1] == ':' && IsAsciiLetter(storedDir[0]) ? 2 : 0;
    while (start < storedDir.size()) {
        size_t end = storedDir.find('\\', start);
        if (end == std::string::npos)
            end = storedDir.size();
        size_t len = end - start;
        bool dots = (len == 1 && storedDir[start] == '.') ||
                    (len == 2 && storedDir[start] == '.' && storedDir[start + 1] == '.');
        if (len && !dots) {
            out.append(storedDir, start, len);
            out += '/';
        }
        start = end + 1;
    }
    return out;
}

// The Unix mode stored in the high half of the external attributes by an
// entry made on Unix; 0 when there is none.
mode_t StoredUnixMode(const TZipHeaderInfo& e)
{
    return (e.VersionMadeBy >> 8) == kHostUnix ? mode_t(e.ExternalAttributes >> 16) : 0;
}

bool IsSymbolicLink(const TZipHeaderInfo& e)
{
    return (StoredUnixMode(e) & S_IFMT) == S_IFLNK;
}

// "Unknown compression method 12 (BZip2)": a method this build does not decode.
std::string UnknownMethodText(uint16_t method)
{
    std::string text = "Unknown compression method " + std::to_string(method);
    if (const char* name = MethodInfo(method).name)
        text += std::string(" (") + name + ")";
    return text;
}

// What a failed decoder status means for the entry.
std::string DecodeProblem(int status)
{
    if (status == dsTooLarge)
        return "Refused: the data ask for more than 256 MiB of memory to decode (window or dictionary)";
    return std::string("Damaged: ") + DecodeStatusText(status);
}

// The entry's modification time: the extended timestamp when it has one
// (exact, in UTC), else its MS-DOS time taken as local time.
std::time_t EntryTime(const TZipHeaderInfo& e)
{
    if (std::optional<std::time_t> t = FindModificationTime(e.ExtraField))
        return *t;
    return DosToTime(e.DosDateTime);
}

// An AES entry's field, from its central header or else its local one;
// empty text when it is sound, else what is wrong.
std::string TakeAesField(const TZipHeaderInfo& e, const TLocalHeader& local, std::optional<TAesField>& aes)
{
    aes = FindAesField(e.ExtraField);
    if (!aes)
        aes = FindAesField(std::string_view(local.nameAndExtra).substr(local.NameLength()));
    if (!aes)
        return "an AES entry without a valid AES extra field (0x9901)";
    if (!e.IsEncrypted())
        return "an AES entry not marked as encrypted";
    if (e.CompressedSize < int64_t(AesOverhead(TAesStrength(aes->Strength))))
        return "the AES data are shorter than their salt, verifier and authentication code";
    return {};
}

// The entry's stored bytes read from the archive stream on this thread:
// volumes are changed as needed and a cancel is taken before every read.
class TStreamInput final : public TEntryInput {
public:
    explicit TStreamInput(TExtractRun& run) : run_(run) {}
    void Read(uint8_t* buf, size_t len) override
    {
        run_.CheckStop();
        run_.ReadArchive(buf, len);
    }

private:
    TExtractRun& run_;
};

}  // namespace

// ---- TOwnedFd, TEntryPlan ----

TOwnedFd::~TOwnedFd()
{
    Reset(-1);
}

void TOwnedFd::Reset(int newFd)
{
    if (fd >= 0)
        ::close(fd);
    fd = newFd;
}

TEntryPlan::TEntryPlan() = default;
TEntryPlan::~TEntryPlan() = default;

std::string TEntryPlan::Path() const
{
    if (state == Folder)
        return rel.empty() ? std::string() : rel.substr(0, rel.size() - 1);
    return state == Decode ? rel + leaf : std::string();
}

// An entry is good when the decoder ended cleanly, the decoded length is
// the declared size and the CRC matches.
std::string TEntryPlan::Problem(const TDecodeOutcome& o) const
{
    if (!o.authentic)
        return "Damaged: the AES authentication code does not match the data";
    if (o.tooBig)
        return "Damaged: the data decode to more than the declared " + std::to_string(entry.UncompressedSize) +
               " bytes";
    if (o.status != dsOk)
        return DecodeProblem(o.status);
    if (o.written != entry.UncompressedSize)
        return "Damaged: the data decode to " + std::to_string(o.written) + " bytes, the header declares " +
               std::to_string(entry.UncompressedSize);
    if (link && (linkTarget.empty() || linkTarget.find('\0') != std::string::npos))
        return "Damaged: the link target is empty or holds a NUL byte";
    return {};
}

bool TEntryPlan::CrcMatches(const TDecodeOutcome& o) const
{
    // AE-2 stores no CRC: the authentication code stands for it
    const bool crcChecked = !aes || aes->ChecksCrc();
    return !crcChecked || o.crc == entry.Crc32;
}

void TEntryPlan::Place()
{
    if (link && dirFd >= 0)
        TDestFile::PlaceLink(dirFd, leaf, linkTarget, mtime, fname);
    else if (file && stamped)
        file->PlaceUnderName();
    else if (file)
        file->Finish(mtime, mode);
}

bool OpenPlanFile(TEntryPlan& plan)
{
    if (!plan.openByWorker)
        return true;
    try {
        plan.file = std::make_unique<TDestFile>(plan.dirFd, plan.leaf, plan.fname);
        return true;
    } catch (const EFileError& e) {
        plan.openFailure = e.what();
        return false;
    }
}

void StampWhenSound(TEntryPlan& plan, const TDecodeOutcome& o)
{
    if (plan.file && plan.Problem(o).empty() && plan.CrcMatches(o)) {
        plan.file->SetTimeAndMode(plan.mtime, plan.mode);
        plan.stamped = true;
    }
}

TDecodeOutcome DecodePlan(TEntryPlan& plan, TEntryInput& in, TDecodeWatch& watch)
{
    TEntryDecoder decoder(in, watch, plan.params);
    if (plan.aes)
        decoder.SetAes(plan.aesCipher.get());
    else if (plan.entry.IsEncrypted())
        decoder.SetZipCrypto(plan.crypt);
    decoder.SetOutput(plan.file.get(), plan.link ? &plan.linkTarget : nullptr);
    return decoder.Run();
}

// ---- the run ----

TExtractRun::TExtractRun(TKestroUnZip& zip, bool test) : z(zip), testOnly(test), umask(CurrentUmask()) {}

TExtractRun::~TExtractRun() = default;

TLFNFileStream& TExtractRun::Archive()
{
    if (!z.archiveStream_)  // a volume that could not be opened
        throw EFatalUnzipError("The archive's volume is not open");
    return *z.archiveStream_;
}

bool TExtractRun::SingleVolume() const
{
    return z.endCentral_.ThisDisk == 0 && z.MultiMode() == mmNone;
}

void TExtractRun::ReadArchive(uint8_t* buf, size_t len)
{
    size_t got = Archive().Read(buf, len);
    if (got == len)
        return;
    if (z.endCentral_.ThisDisk == 0 || !z.OnGetNextDisk)
        throw EFatalUnzipError();
    while (got < len) {
        z.LoadDisk(z.currentDisk_ + 2);
        got += Archive().Read(buf + got, len - got);
    }
}

size_t TExtractRun::ReadData(uint8_t* buf, size_t len)
{
    if (remaining <= 0)
        return 0;
    z.CheckCancel();
    len = size_t(std::min<int64_t>(int64_t(len), remaining));
    remaining -= int64_t(len);
    ReadArchive(buf, len);
    return len;
}

void TExtractRun::Advanced(uint64_t written, size_t piece)
{
    Raise(z.OnFilePercentDone, &z, TotalPercent(int64_t(written), int64_t(fileSize)));
    bytesDone += int64_t(piece);
    Raise(z.OnTotalPercentDone, &z, TotalPercent(bytesDone, totalBytes));
}

void TExtractRun::CheckStop()
{
    z.CheckCancel();
}

void TExtractRun::ShowProgress(const TEntryPlan& p, uint64_t written, uint64_t& shown)
{
    if (written <= shown)
        return;
    Raise(z.OnFilePercentDone, &z, TotalPercent(int64_t(written), int64_t(p.params.size)));
    bytesDone += int64_t(written - shown);
    Raise(z.OnTotalPercentDone, &z, TotalPercent(bytesDone, totalBytes));
    shown = written;
}

void TExtractRun::Failed(int index, const std::string& message)
{
    --result;
    Raise(z.OnEntryError, &z, index, message);
}

// The folder below the destination where the entry's stored directory
// goes ('/'-separated, ending in '/'; empty for the destination).
std::string TExtractRun::RelativeFolder(const TZipHeaderInfo& e) const
{
    if (!z.RecreateDirs || e.Directory().empty())
        return {};
    std::string p = e.Directory();
    if (!z.rootDir_.empty() && StartsWithNoCase(p, z.rootDir_))
        p = p.substr(z.rootDir_.size());
    return SafeRelativeDir(p);
}

mode_t TExtractRun::FileMode(const TZipHeaderInfo& e) const
{
    mode_t mode = 0666;
    if (z.RetainAttributes) {
        mode_t stored = StoredUnixMode(e);
        if (stored & 0777)
            mode = stored & 0777;
        if (e.ExternalAttributes & 0x01)
            mode &= ~mode_t(0222);
    }
    return mode & ~umask;
}

// Overlapping entries are refused before anything is written. Each
// entry's data occupy at least its local header's fixed part, its name
// and its compressed bytes from its local header on; in a single-volume
// archive every entry lies in the one file, whatever its disk number
// says. An entry that runs past the end of the file is left to fail on
// its own.
void TExtractRun::RefuseOverlaps()
{
    if (!SingleVolume())
        return;
    archiveSize = Archive().Size();
    struct TSpan {
        int64_t start, end;
        const TZipHeaderInfo* entry;
    };
    std::vector<TSpan> spans;
    spans.reserve(size_t(z.EntryCount()));
    for (int i = 0; i < z.EntryCount(); ++i) {
        const TZipHeaderInfo& e = *z.sortedList_->Entry(i);
        int64_t start = int64_t(e.LocalHeaderOffset);
        int64_t end = start + kLocalSize + e.FileNameLength + e.CompressedSize;
        if (end <= archiveSize)
            spans.push_back({start, end, &e});
    }
    std::stable_sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.start < b.start; });
    const TSpan* reach = nullptr;  // the span that reaches furthest so far
    for (const TSpan& s : spans) {
        if (reach && s.start < reach->end)
            throw EOverlappingEntries(reach->entry->DisplayName(), s.entry->DisplayName());
        if (!reach || s.end > reach->end)
            reach = &s;
    }
}

// ---- Prepare ----

TExtractRun::TPrepared TExtractRun::Prepare(TEntryPlan& p, bool ask)
{
    p.entry.Assign(z.ViewEntry(p.index));
    try {
        return p.entry.FileName().empty() ? PrepareFolder(p, ask) : PrepareFile(p, ask);
    } catch (const EFileError& e) {
        p.failure = e.what();
    } catch (const EFatalUnzipError& e) {
        p.failure = e.what();
    } catch (const EStreamError& e) {
        p.failure = e.what();
    } catch (const EAesError& e) {
        p.failure = e.what();
    }
    p.state = TEntryPlan::Fail;
    p.file.reset();
    return TPrepared::Ready;
}

// Whether the plan's path touches a path an earlier entry not yet placed
// makes: then it waits for its turn, so that it finds what a run entry by
// entry finds (an existing file, a folder, a link in the way).
bool TExtractRun::Clashes(const TEntryPlan& p, bool ask) const
{
    return !ask && pending && !testOnly && pending->Clashes(p.Path());
}

TExtractRun::TPrepared TExtractRun::PrepareFolder(TEntryPlan& p, bool ask)
{
    const TZipHeaderInfo& e = p.entry;
    p.state = TEntryPlan::Fail;
    if (e.FullName().find('\0') != std::string::npos)
        p.failure = "Refused: the name holds a NUL byte";
    else if (e.CompressedSize > 0 || e.UncompressedSize > 0)
        p.failure = "A folder entry holding " + std::to_string(e.UncompressedSize) +
                    " bytes of data: the data cannot be placed";
    else if (e.IsEncrypted())
        p.failure = "Damaged: an encrypted folder entry";
    if (!p.failure.empty())
        return TPrepared::Ready;
    p.state = TEntryPlan::Folder;
    if (testOnly)
        return TPrepared::Ready;
    if (z.RecreateDirs) {
        p.rel = RelativeFolder(e);
        if (Clashes(p, ask))
            return TPrepared::AtItsTurn;
        tree->CheckLength(p.rel);
        tree->Folder(p.rel, true);
        if (!p.rel.empty()) {
            mode_t mode = z.RetainAttributes ? StoredUnixMode(e) : 0;
            if ((mode & S_IFMT) != S_IFDIR && (mode & S_IFMT) != 0)
                mode = 0;
            folders.push_back({p.rel, mode_t(mode & 07777), EntryTime(e)});
        }
    }
    p.fname = tree->Base() + p.rel;
    return TPrepared::Ready;
}

TExtractRun::TPrepared TExtractRun::PrepareFile(TEntryPlan& p, bool ask)
{
    Locate(p);
    if (p.state == TEntryPlan::Fail || !Destination(p))
        return TPrepared::Ready;
    if (Clashes(p, ask))
        return TPrepared::AtItsTurn;
    if (Confirm(p, ask) == TPrepared::AtItsTurn)
        return TPrepared::AtItsTurn;
    if (p.state == TEntryPlan::Decode)
        OpenDestination(p, ask);
    return TPrepared::Ready;
}

// What the central record and the local header show of the entry's data:
// the method, the sizes, the encryption, where the data begin.
void TExtractRun::Locate(TEntryPlan& p)
{
    const TZipHeaderInfo& e = p.entry;
    p.state = TEntryPlan::Fail;
    if (e.FullName().find('\0') != std::string::npos) {
        p.failure = "Refused: the name holds a NUL byte";
        return;
    }
    const bool aesEntry = e.CompressionMethod == kMethodAes && AesAvailable();
    if (!aesEntry && !KnownMethod(e.CompressionMethod)) {
        p.unknownMethod = true;
        p.failure = UnknownMethodText(e.CompressionMethod);
        return;
    }
    if (e.BadZip64) {
        p.failure = "Damaged: the ZIP64 extra field lacks the sizes or offset its header leaves to it";
        return;
    }
    if (!aesEntry && e.IsEncrypted() && e.CompressedSize < kEncryptHeaderSize) {
        p.failure = "Damaged: the encrypted data are shorter than their 12-byte header";
        return;
    }
    p.link = IsSymbolicLink(e);
    if (p.link && e.UncompressedSize > kMaxLinkTarget) {
        p.failure = "Damaged: a link target of " + std::to_string(e.UncompressedSize) + " bytes";
        return;
    }

    // the local header in front of the data
    if (z.MultiMode() != mmNone && int64_t(e.DiskNumberStart) != z.currentDisk_)
        z.LoadDisk(int(e.DiskNumberStart) + 1);
    TLocalHeader local;
    std::string damage = ReadLocalHeader(Archive(), e, local);
    if (damage.empty() && aesEntry)
        damage = TakeAesField(e, local, p.aes);
    if (!damage.empty()) {
        p.failure = "Damaged: " + damage;
        return;
    }
    if (aesEntry && !KnownMethod(p.aes->Method)) {
        p.unknownMethod = true;
        p.failure = UnknownMethodText(p.aes->Method) + " inside AES";
        return;
    }
    if (archiveSize >= 0 && Archive().Position() + e.CompressedSize > archiveSize) {
        p.failure = "Damaged: the data run past the end of the archive";
        return;
    }
    p.state = TEntryPlan::Decode;
    p.params.method = p.aes ? p.aes->Method : e.CompressionMethod;
    p.params.size = e.UncompressedSize;
    p.params.flags = e.GeneralFlags;
}

// The folder and name the entry goes to; false when it cannot go anywhere.
bool TExtractRun::Destination(TEntryPlan& p)
{
    const TZipHeaderInfo& e = p.entry;
    p.rel = RelativeFolder(e);
    p.leaf = e.FileName();
    p.fname = e.FullName();
    if (testOnly)
        return true;
    if (p.leaf == "." || p.leaf == "..") {
        p.state = TEntryPlan::Fail;
        p.failure = "Not a file name: \"" + e.DisplayName() + "\"";
        return false;
    }
    tree->CheckLength(p.rel + p.leaf);
    p.fname = tree->Base() + p.rel + p.leaf;
    return true;
}

// The password, then the overwrite rule.
TExtractRun::TPrepared TExtractRun::Confirm(TEntryPlan& p, bool ask)
{
    remaining = p.entry.CompressedSize;
    if (p.entry.IsEncrypted()) {
        if (CheckPassword(p, ask) == TPrepared::AtItsTurn)
            return TPrepared::AtItsTurn;
        if (p.state != TEntryPlan::Decode)
            return TPrepared::Ready;
    }
    p.dataOffset = Archive().Position();
    p.params.stored = remaining;
    if (!testOnly && z.OverwriteMode != Always)
        return CheckOverwrite(p, ask);
    return TPrepared::Ready;
}

TExtractRun::TPrepared TExtractRun::CheckPassword(TEntryPlan& p, bool ask)
{
    for (;;) {
        if (p.aes ? CheckAesPassword(p) : CheckZipCryptoPassword(p)) {
            p.password = z.Password;
            return TPrepared::Ready;
        }
        if (!ask)
            return TPrepared::AtItsTurn;
        if (!OtherPasswordGiven(p.index)) {
            p.state = TEntryPlan::Skip;
            p.skipReason = srBadPassword;
            return TPrepared::Ready;
        }
    }
}

// The salt and the 2-byte verifier in front of AES data, checked with the
// password. On success the cipher is keyed and the authentication code
// behind the data is left out of the bytes to decode; on failure the
// stream is back where it was.
bool TExtractRun::CheckAesPassword(TEntryPlan& p)
{
    const TAesStrength strength = TAesStrength(p.aes->Strength);
    const size_t saltLen = AesSaltLength(strength), headLen = saltLen + kAesVerifierLength;
    uint8_t head[16 + kAesVerifierLength] = {};
    size_t got = ReadData(head, headLen);
    if (got == headLen) {
        p.aesCipher = std::make_unique<TAesEntryCipher>();
        auto verifier = p.aesCipher->Start(z.Password, strength, std::span(head, saltLen));
        if (verifier[0] == head[saltLen] && verifier[1] == head[saltLen + 1]) {
            remaining -= int64_t(kAesAuthCodeLength);
            return true;
        }
    }
    Archive().Seek(-int64_t(got), TSeekOrigin::Current);
    remaining += int64_t(got);
    return false;
}

// The 12-byte header, decrypted with the password: its last byte is the
// check byte. On failure the stream is back where it was.
bool TExtractRun::CheckZipCryptoPassword(TEntryPlan& p)
{
    const TZipHeaderInfo& e = p.entry;
    uint8_t check = e.HasDataDescriptor() ? uint8_t(e.DosDateTime >> 8) : uint8_t(e.Crc32 >> 24);
    uint8_t head[kEncryptHeaderSize] = {};
    size_t got = Archive().Read(head, kEncryptHeaderSize);
    p.crypt.InitKeys(z.Password);
    p.crypt.Decrypt(head, got);
    if (got == size_t(kEncryptHeaderSize) && head[11] == check) {
        remaining -= kEncryptHeaderSize;
        return true;
    }
    Archive().Seek(-int64_t(got), TSeekOrigin::Current);
    return false;
}

// Asks for another password (OnBadPassword) and takes it; false when
// none other is given.
bool TExtractRun::OtherPasswordGiven(int index)
{
    std::string newPassword = z.Password;
    Raise(z.OnBadPassword, &z, index, newPassword);
    if (newPassword == z.Password)
        return false;
    z.Password = newPassword;
    return true;
}

// An existing file (or link, or folder) at the name is replaced only as
// OverwriteMode says; a prompt handler may give another name instead.
TExtractRun::TPrepared TExtractRun::CheckOverwrite(TEntryPlan& p, bool ask)
{
    int dirFd = tree->Folder(p.rel, false);
    struct stat st;
    if (dirFd < 0 || ::fstatat(dirFd, p.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return TPrepared::Ready;
    bool overwrite = false;
    if (z.OverwriteMode == Prompt) {
        if (!ask)
            return TPrepared::AtItsTurn;
        const std::string asked = p.fname;
        if (z.OnPromptForOverwrite)
            z.OnPromptForOverwrite(&z, overwrite, p.index, p.fname);
        else
            overwrite = z.Ui().MessageBox("Replace existing file " + p.entry.FileName() + "?", "File Exists Alert",
                                          TMsgButtons::YesNo, TMsgIcon::Question) == TMsgResult::Yes;
        if (overwrite && p.fname != asked) {
            std::string dir = ExtractFilePath(p.fname);
            p.ownDir.Reset(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (p.ownDir.fd < 0)
                throw EFileError(SystemErrorText("Cannot create file", p.fname, errno));
            p.dirFd = p.ownDir.fd;
            p.leaf = ExtractFileName(p.fname);
        }
    }
    if (!overwrite) {
        p.state = TEntryPlan::Skip;
        p.skipReason = srNoOverwrite;
    }
    return TPrepared::Ready;
}

// The folder made and the file opened (a link is made when it is placed).
// A plan prepared ahead of its turn holds a folder descriptor of its own
// (the tree's changes with the next entry), shared with the plans after it
// in the same folder; its file is opened by the worker that decodes it.
void TExtractRun::OpenDestination(TEntryPlan& p, bool ask)
{
    p.mtime = EntryTime(p.entry);
    p.mode = FileMode(p.entry);
    if (testOnly)
        return;
    if (p.dirFd < 0) {
        if (pending) {
            p.folder = SharedFolder(p.rel);
            p.dirFd = p.folder->fd;
        } else {
            p.dirFd = tree->Folder(p.rel, true);
        }
    }
    if (p.link)
        return;
    if (ask)
        p.file = std::make_unique<TDestFile>(p.dirFd, p.leaf, p.fname);
    else
        p.openByWorker = true;
}

std::shared_ptr<const TOwnedFd> TExtractRun::SharedFolder(const std::string& rel)
{
    constexpr size_t kKept = 16;
    auto it = std::find_if(sharedFolders.begin(), sharedFolders.end(),
                           [&](const TSharedFolder& f) { return f.rel == rel; });
    if (it == sharedFolders.end()) {
        auto own = std::make_shared<TOwnedFd>();
        own->Reset(tree->OpenFolder(rel));
        if (sharedFolders.size() == kKept)
            sharedFolders.pop_back();
        sharedFolders.insert(sharedFolders.begin(), {rel, std::move(own)});
    } else if (it != sharedFolders.begin()) {
        std::rotate(sharedFolders.begin(), it, it + 1);
    }
    return sharedFolders.front().fd;
}

// ---- Turn ----

void TExtractRun::Turn(TEntryPlan& p, const std::function<TDecodeOutcome()>& decode)
{
    switch (p.state) {
    case TEntryPlan::Fail:
        if (p.unknownMethod)
            z.Ui().MessageBox("Unknown Compression Method", "Zip Error", TMsgButtons::Ok, TMsgIcon::Error);
        return Failed(p.index, p.failure);
    case TEntryPlan::Skip:
        Raise(z.OnSkippingFile, &z, p.skipReason, p.index);
        --result;
        return;
    case TEntryPlan::Folder:
        if (z.RecreateDirs) {
            bool skip = false;
            Raise(z.OnStartUnZip, &z, p.index, testOnly ? std::string() : p.fname, skip);
        }
        return;
    case TEntryPlan::Decode:
        break;
    }
    try {
        bool skip = false;
        Raise(z.OnStartUnZip, &z, p.index, p.fname, skip);
        if (skip)
            return;  // the unnamed file goes with the plan; an existing file stays as it was
        Verdict(p, decode());
    } catch (const EFileError& e) {
        Failed(p.index, e.what());
    } catch (const EFatalUnzipError& e) {
        Failed(p.index, e.what());
    } catch (const EStreamError& e) {
        Failed(p.index, e.what());
    } catch (const EAesError& e) {
        Failed(p.index, e.what());
    }
    p.file.reset();
}

void TExtractRun::Verdict(TEntryPlan& p, const TDecodeOutcome& o)
{
    const std::string problem = p.Problem(o);
    if (problem.empty() && p.CrcMatches(o)) {
        if (!testOnly)
            p.Place();
        Raise(z.OnEndUnZip, &z, p.index, p.fname);
        return;
    }
    // A password that passes the check byte can still be wrong (one in
    // 256 does): the handler may offer another. Without one, the entry
    // fails for what was found, not as a wrong password. An AES entry
    // whose verifier passed but whose code fails was changed: no
    // password would mend it.
    if (p.entry.IsEncrypted() && !p.aes && OtherPasswordGiven(p.index)) {
        retry = true;
        return;
    }
    if (!problem.empty())
        return Failed(p.index, problem);
    Raise(z.OnBadCRC, &z, o.crc, p.entry.Crc32, p.index);
    --result;
}

void TExtractRun::ExtractEntry(int index)
{
    do {
        retry = false;
        TEntryPlan p;
        p.index = index;
        Prepare(p, true);
        Turn(p, [&] {
            TStreamInput in(*this);
            fileSize = p.params.size;
            return DecodePlan(p, in, *this);
        });
    } while (retry);
}

// Folders get their stored modes and times once everything in them is
// written, deepest first, so that neither a later file nor a folder
// made read-only gets in the way.
void TExtractRun::SetFolderAttributes() noexcept
{
    if (!tree)
        return;
    std::stable_sort(folders.begin(), folders.end(), [](const TFolderSetting& a, const TFolderSetting& b) {
        return std::count(a.rel.begin(), a.rel.end(), '/') > std::count(b.rel.begin(), b.rel.end(), '/');
    });
    for (const auto& f : folders) {
        try {
            int fd = tree->Folder(f.rel, false);
            if (fd < 0)
                continue;
            if (f.mode)
                ::fchmod(fd, f.mode & ~umask);
            if (f.mtime != -1) {
                timespec times[2] = {{f.mtime, 0}, {f.mtime, 0}};
                ::futimens(fd, times);
            }
        } catch (const EZipError&) {
            // a folder that is now a link or a file is left alone
        }
    }
    folders.clear();
}

// The entries of the view to extract, in order: all of them with DoAll,
// else those FilesList matches; their sizes add up to totalBytes.
std::vector<int> TExtractRun::Select()
{
    std::vector<int> selected;
    for (int i = 0; i < z.EntryCount(); ++i) {
        TZipHeaderInfo& e = *z.sortedList_->Entry(i);
        e.Selected = z.DoAll;
        // a folder entry that carries data is never passed over in silence
        if (e.FileName().empty() && !z.RecreateDirs && e.CompressedSize == 0 && e.UncompressedSize == 0) {
            e.Selected = false;
            continue;
        }
        if (!e.Selected) {
            std::string name = e.FullName();
            for (const auto& pattern : z.FilesList)
                if (IsMatch(pattern, name)) {
                    e.Selected = true;
                    break;
                }
        }
        if (e.Selected) {
            selected.push_back(i);
            totalBytes = int64_t(std::min<uint64_t>(uint64_t(totalBytes) + e.UncompressedSize, INT64_MAX));
        }
    }
    return selected;
}

int TKestroUnZip::RunExtraction(bool testOnly)
{
    CancelRequested = false;
    TArchiveOpenScope open(*this);

    TExtractRun run(*this, testOnly);
    run.RefuseOverlaps();
    if (!testOnly)
        run.tree = std::make_unique<TDestTree>(destDir_.empty() ? CurrentDirectory() : destDir_);

    TZipSortMode remembered = SortMode;
    bool switched = endCentral_.ThisDisk != 0 && SortMode != ByNone;
    struct ViewRestorer {
        TKestroUnZip* z;
        bool on;
        TZipSortMode mode;
        ~ViewRestorer()
        {
            if (on)
                z->SortEntries(mode);
        }
    } restorer{this, switched, remembered};
    if (switched)
        SortEntries(ByNone);

    const std::vector<int> selected = run.Select();
    bool stopNow = false;
    const int count = int(selected.size());
    Raise(OnStartUnZipInfo, this, count, run.totalBytes, stopNow);
    run.result = count;
    struct FolderFinisher {
        TExtractRun& run;
        ~FolderFinisher() { run.SetFolderAttributes(); }
    } finisher{run};
    if (count == 0 || stopNow)
        return run.result;
#ifndef MOVREL_ONE_THREAD
    // Volumes are changed as the data ask: a set of volumes is read in order.
    const unsigned threads = WorkerThreads();
    if (threads > 1 && count > 1 && run.SingleVolume()) {
        ExtractOnWorkers(run, selected, threads);
        return run.result;
    }
#endif
    for (int i : selected)
        run.ExtractEntry(i);
    return run.result;
}

}  // namespace movrel
