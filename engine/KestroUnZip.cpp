#include "KestroUnZip.h"

#include "EngineErrors.h"
#include "EntryExtent.h"
#include "FileUtils.h"
#include "LFNFileStream.h"
#include "RaiseEvent.h"
#include "ReadAt.h"
#include "ZipFormat.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace movrel {

namespace {

// How often a volume is asked for before it counts as missing.
constexpr int kVolumeAttempts = 10;

}  // namespace

TKestroUnZip::TKestroUnZip(TEngineUi* ui) : ui_(ui ? ui : &DefaultEngineUi()) {}

TKestroUnZip::~TKestroUnZip()
{
    try {
        ClearDirectory();
    } catch (...) {
    }
}

void TKestroUnZip::ForgetArchive()
{
    sortedList_ = nullptr;
    separateView_.reset();
    entryList_.reset();
    endCentral_.Clear();
    archiveStream_.reset();
    rebuiltFromLocal_ = false;
    archiveStart_ = 0;
    streamId_ = knownId_ = lastVolumeId_ = TFileIdentity();
    lastVolumeName_.clear();
}

void TKestroUnZip::OpenStream(const std::string& name, bool firstVolume)
{
    archiveStream_.reset();
    archiveStream_ = std::make_unique<TLFNFileStream>(name, firstVolume ? TOpenMode::ReadDenyWrite : TOpenMode::Read);
    streamId_ = TFileIdentity::OfDescriptor(archiveStream_->Handle());
}

void TKestroUnZip::Warn(const std::string& message)
{
    Raise(OnWarning, this, message);
}

// File names on this system are case-sensitive, so a name that differs
// only in letter case names another archive.
void TKestroUnZip::SetZipName(const std::string& value)
{
    if (value == zipName_)
        return;
    std::string name = value;
    if (!name.empty() && name.back() == '?') {
        std::string dir = ExtractFilePath(std::string_view(name).substr(0, name.size() - 1));
        if (!DirectoryExists(dir))
            dir.assign(1, '/');
        std::string chosen;
        if (!ui_->ChooseOpenFile("Open a Zip File",
                                 "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*",
                                 dir, chosen))
            throw EUserCanceled("User canceled setting zip file name.");
        name = chosen;
    }
    zipName_ = name;
    ForgetArchive();
}

unsigned TKestroUnZip::WorkerThreads() const
{
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return Threads == 0 ? cores : std::min(Threads, cores);
}

void TKestroUnZip::SetDestDir(const std::string& value)
{
    std::string dir = value;
    if (dir == "?") {
        std::string start = DirectoryExists(destDir_) ? destDir_ : std::string();
        if (start.empty()) {
            char buf[4096];
            if (::getcwd(buf, sizeof buf))
                start = buf;
        }
        std::string chosen;
        if (!ui_->ChooseFolder("Set Destination Directory", start, chosen))
            throw EUserCanceled("User canceled Set Desination Directory");
        dir = chosen;
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    destDir_ = dir;
}

void TKestroUnZip::SetRootDir(const std::string& value)
{
    rootDir_ = value;
    if (!rootDir_.empty() && rootDir_.back() != '\\')
        rootDir_ += '\\';
}

void TKestroUnZip::CheckCancel()
{
    if (!DoProcessMessages)
        return;
    ui_->ProcessMessages();
    if (CancelRequested) {
        CancelRequested = false;
        throw EUserCanceled("User Aborted Operation");
    }
}

void TKestroUnZip::ReadDirectory()
{
    CancelRequested = false;
    OpenArchive();
    CloseArchive();
}

// A stream held open (KeepZipOpen) still reads the file it was opened on
// after another program replaced the archive by rename: the name is opened
// again whenever it no longer names that file unchanged, and the directory
// is read again whenever the file is not the one it was read from.
void TKestroUnZip::OpenArchive()
{
    if (archiveStream_ && !(TFileIdentity::OfPath(zipName_) == streamId_))
        archiveStream_.reset();
    if (!archiveStream_)
        OpenStream(zipName_, true);
    if (!entryList_ || !(streamId_ == knownId_))
        ReadTheDirectory();
}

void TKestroUnZip::CloseArchive()
{
    if (!KeepZipOpen)
        archiveStream_.reset();
}

void TKestroUnZip::ClearDirectory()
{
    ForgetArchive();
    DiskCount = 1;
    SetMultiMode(mmNone);
    zipName_.clear();
}

void TKestroUnZip::SortEntries(TZipSortMode mode)
{
    separateView_.reset();
    sortedList_ = nullptr;
    if (mode == ByNone || !entryList_) {
        sortedList_ = entryList_.get();
    } else {
        separateView_ = std::make_unique<TSortedZip>(dupAccept, mode);
        separateView_->OwnsItems = false;
        std::vector<TZipHeaderInfo*> all;
        all.reserve(size_t(entryList_->Count()));
        for (int i = 0; i < entryList_->Count(); ++i)
            all.push_back(entryList_->Entry(i));
        separateView_->AddAllSorted(all);
        sortedList_ = separateView_.get();
    }
    SortMode = mode;
}

int TKestroUnZip::EntryCount() const
{
    return entryList_ ? entryList_->Count() : 0;
}

TZipHeaderInfo& TKestroUnZip::ViewEntry(int index) const
{
    if (!sortedList_ || index < 0 || index >= EntryCount())
        throw EListError("Index " + std::to_string(index) + " is out of range");
    return *sortedList_->Entry(index);
}

const TZipHeaderInfo& TKestroUnZip::Entry(int index) const
{
    return ViewEntry(index);
}

TCalendar TKestroUnZip::EntryDateTime(int index) const
{
    TCalendar c;
    if (!DosToCalendar(ViewEntry(index).DosDateTime, c))
        return CalendarNow();
    return c;
}

// ---- comments ----

std::string TKestroUnZip::ArchiveComment()
{
    if (endCentral_.CommentLength == 0)
        return {};
    if (endCentral_.Comment)
        return *endCentral_.Comment;
    TArchiveOpenScope open(*this);
    if (endCentral_.CommentLength == 0)
        return {};
    endCentral_.Comment = ReadBytesAt(*archiveStream_, endCentral_.CommentOffset, endCentral_.CommentLength);
    return *endCentral_.Comment;
}

void TKestroUnZip::SetArchiveComment(const std::string& text)
{
    std::string current = endCentral_.Comment ? *endCentral_.Comment : std::string();
    if (endCentral_.CommentLength != 0 && !endCentral_.Comment)
        current = ArchiveComment();
    if (text == current)
        return;
    if (text.empty())
        endCentral_.Comment.reset();
    else
        endCentral_.Comment = text.substr(0, 0xFFFF);
    endCentral_.CommentLength = uint16_t(std::min<size_t>(text.size(), 0xFFFF));
    endCentral_.CommentModified = true;
}

std::string TKestroUnZip::EntryComment(int index)
{
    TZipHeaderInfo& e = ViewEntry(index);
    if (e.FileCommentLength == 0)
        return {};
    if (e.FileComment())
        return *e.FileComment();
    unsigned reads = directoryReads_;
    TArchiveOpenScope open(*this);
    if (directoryReads_ != reads)  // the directory was read again: the entry is gone
        return {};
    archiveStream_->Seek(e.CentralHeaderOffset, TSeekOrigin::Begin);
    uint8_t h[kCentralSize];
    if (!archiveStream_->ReadExact(h, kCentralSize) || Get32(h) != kCentralSig)
        return {};
    int64_t at = archiveStream_->Position() + Get16(h + cdh::NameLen) + Get16(h + cdh::ExtraLen);
    std::string text = ReadBytesAt(*archiveStream_, at, Get16(h + cdh::CommentLen));
    e.SetFileComment(text);
    return text;
}

void TKestroUnZip::SetEntryComment(int index, const std::string& text)
{
    TZipHeaderInfo& e = ViewEntry(index);
    std::string current = e.FileComment() ? *e.FileComment() : std::string();
    if (e.FileCommentLength != 0 && !e.FileComment())
        current = EntryComment(index);
    if (text == current)
        return;
    e.SetFileComment(text.empty() ? std::optional<std::string>() : std::optional<std::string>(text));
    endCentral_.CommentModified = true;
}

// ---- reading the directory ----

void TKestroUnZip::ReadTheDirectory()
{
    StartDirectoryRead();
    int scanned = 0;
    if (!FindDirectory(scanned)) {
        SortEntries(SortMode);  // an empty view
        return;
    }
    FinishDirectoryRead(ReadCentralRecords(scanned));
}

// Forgets the entries of an earlier read and notes which file is read.
void TKestroUnZip::StartDirectoryRead()
{
    ++directoryReads_;
    streamId_ = TFileIdentity::OfDescriptor(archiveStream_->Handle());  // the bytes about to be read
    knownId_ = lastVolumeId_ = streamId_;
    lastVolumeName_ = zipName_;
    sortedList_ = nullptr;
    separateView_.reset();
    entryList_.reset();
    rebuiltFromLocal_ = false;
    archiveStart_ = 0;
}

// The end record, and the central directory where it says (or behind a
// program in front); where there is none, the local headers scanned
// (scanned: how many). Leaves the stream at the first central header.
// False when no entry was found at all.
bool TKestroUnZip::FindDirectory(int& scanned)
{
    if (!endCentral_.FindInStream(*archiveStream_)) {
        if (!ForceLocalScan) {
            TIncompleteZipMode mode = IncompleteZipMode;
            Raise(OnInCompleteZip, this, mode);
            IncompleteZipMode = mode;
            if (IncompleteZipMode == izAssumeMulti)
                throw EIncompleteZip();
        }
        TBusyGuard busy(*ui_);
        if (!LocalHeaderScan())
            return false;
        scanned = EntryCount();
        return true;
    }
    if (!endCentral_.Zip64Problem.empty())
        Warn("The archive is damaged: " + endCentral_.Zip64Problem);
    currentDisk_ = int(endCentral_.ThisDisk);
    const bool multiVolume = endCentral_.ThisDisk != 0;
    SetMultiMode(multiVolume ? mmBlocks : mmNone);
    // In a single file every disk number is 0, whatever the record says.
    if (multiVolume && int(endCentral_.CentralStartDisk) != currentDisk_)
        LoadDisk(endCentral_.CentralStartDisk + 1);
    archiveStream_->Seek(int64_t(endCentral_.CentralOffset), TSeekOrigin::Begin);
    uint8_t sig[4];
    size_t got = archiveStream_->Read(sig, 4);
    bool atCentral = got == 4 && Get32(sig) == kCentralSig;
    // A volume before the last may end inside (or right before) the
    // first header: it continues on the next one.
    static constexpr uint8_t kSigBytes[4] = {'P', 'K', 1, 2};
    if (!atCentral && got < 4 && multiVolume && currentDisk_ < int(endCentral_.ThisDisk))
        atCentral = std::memcmp(sig, kSigBytes, got) == 0;
    if (atCentral)
        archiveStream_->Seek(-int64_t(got), TSeekOrigin::Current);
    if (atCentral || (!multiVolume && FindShiftedCentral())) {
        entryList_ = std::make_unique<TSortedZip>(dupError, ByNone);
        sortedList_ = entryList_.get();
        return true;
    }
    // Neither at its offset nor where the end record puts it: the local
    // headers are all there is. Scanning from where the end record puts
    // the archive keeps "PK" bytes inside a program in front from passing
    // for entries.
    int64_t start = endCentral_.CentralEnd() - int64_t(endCentral_.CentralSize) - int64_t(endCentral_.CentralOffset);
    TBusyGuard busy(*ui_);
    if (!LocalHeaderScan(start > 0 ? start : -1))
        return false;
    scanned = EntryCount();
    return true;
}

// Reads the central records from the stream's position on; answers how
// many were read. After a scan of the local headers they only complete
// the scanned entries.
int TKestroUnZip::ReadCentralRecords(int scanned)
{
    const bool multi = endCentral_.ThisDisk != 0 && !rebuiltFromLocal_;
    const std::function<TLFNFileStream*()> nextVolume = [this]() {
        LoadDisk(currentDisk_ + 2);
        return archiveStream_.get();
    };
    const std::function<TLFNFileStream*()> lastVolume;
    // The count is only a bound: the headers themselves end the loop.
    const int wanted = rebuiltFromLocal_ ? scanned : int(std::min<uint64_t>(endCentral_.TotalEntries, INT32_MAX));
    int found = 0;
    for (; found < wanted; ++found) {
        auto entry = std::make_unique<TZipHeaderInfo>();
        TLFNFileStream* stream = archiveStream_.get();
        std::string comment;
        // Only a volume before the last can continue on another one.
        bool more = multi && currentDisk_ < int(endCentral_.ThisDisk);
        if (!entry->ReadCentral(stream, more ? nextVolume : lastVolume, multi ? &comment : nullptr))
            break;  // the stream stays where the header should be: the rest would fail alike
        if (rebuiltFromLocal_) {
            CompleteScannedEntry(*entry);
            continue;
        }
        entry->LocalHeaderOffset += uint64_t(archiveStart_);
        if (multi && entry->FileCommentLength) {
            // loaded now, from the volume at hand
            uint16_t len = entry->FileCommentLength;
            entry->SetFileComment(comment);
            entry->FileCommentLength = len;
        }
        int same;
        if (entryList_->Find(entry.get(), same))  // two records for the same local header
            throw EOverlappingEntries(entryList_->Entry(same)->DisplayName(), entry->DisplayName());
        entryList_->Add(entry.get());
        entry.release();
    }
    return found;
}

// A central record for an entry the local-header scan found: the record's
// fields, except where the scan knows better (the offset; the sizes it
// measured for an entry with a data descriptor).
void TKestroUnZip::CompleteScannedEntry(const TZipHeaderInfo& central)
{
    int pos;
    if (!entryList_->Find(&central, pos))
        return;
    TZipHeaderInfo* scannedEntry = entryList_->Entry(pos);
    TZipHeaderInfo kept;
    kept.Assign(*scannedEntry);
    scannedEntry->Assign(central);
    scannedEntry->LocalHeaderOffset = kept.LocalHeaderOffset;
    if (kept.HasDataDescriptor() && kept.CompressedSize != central.CompressedSize) {
        // the scan measured the data: the sizes it found stand
        scannedEntry->CompressedSize = kept.CompressedSize;
        scannedEntry->UncompressedSize = kept.UncompressedSize;
        scannedEntry->Crc32 = kept.Crc32;
    }
}

// The warning for records missing, the last volume open again with the
// archive's comment read from it, and the view.
void TKestroUnZip::FinishDirectoryRead(int found)
{
    if (!rebuiltFromLocal_ && uint64_t(found) < endCentral_.TotalEntries)
        Warn("The end record counts " + std::to_string(endCentral_.TotalEntries) +
             " entries, but the central directory holds " + std::to_string(found) + ": the archive is damaged");
    if (endCentral_.ThisDisk != 0 && !rebuiltFromLocal_) {
        if (currentDisk_ != int(endCentral_.ThisDisk))
            ReturnToLastVolume();
        if (endCentral_.HasComment())  // read here, from the last volume, which is open
            endCentral_.Comment = ReadBytesAt(*archiveStream_, endCentral_.CommentOffset, endCentral_.CommentLength);
    }
    DiskCount = int(endCentral_.ThisDisk) + 1;
    currentDisk_ = int(endCentral_.ThisDisk);
    SortEntries(SortMode);
}

// A program in front whose length the offsets do not count (a
// self-extractor built by appending an archive): the central directory
// ends where the end record (or the ZIP64 end record) begins, so the
// archive starts CentralSize + CentralOffset bytes before it.
bool TKestroUnZip::FindShiftedCentral()
{
    int64_t central = endCentral_.CentralEnd() - int64_t(endCentral_.CentralSize);
    int64_t start = central - int64_t(endCentral_.CentralOffset);
    if (endCentral_.RecordOffset < 0 || start <= 0)
        return false;
    uint8_t sig[4];
    archiveStream_->Seek(central, TSeekOrigin::Begin);
    if (!archiveStream_->ReadExact(sig, 4) || Get32(sig) != kCentralSig)
        return false;
    archiveStream_->Seek(central, TSeekOrigin::Begin);
    archiveStart_ = start;
    return true;
}

// The first "PK\3\4" at or after from; -1 when there is none. Lets the UI
// run every 10240 bytes.
int64_t TKestroUnZip::FindLocalSignature(int64_t from)
{
    static constexpr uint8_t kSig[4] = {'P', 'K', 3, 4};
    TLFNFileStream& s = *archiveStream_;
    std::vector<uint8_t> chunk(10240 + 3);
    size_t carry = 0;
    int64_t pos = s.Seek(from, TSeekOrigin::Begin);
    for (;;) {
        size_t n = s.Read(chunk.data() + carry, 10240);
        if (n == 0)
            return -1;
        size_t have = carry + n;
        for (size_t i = 0; i + 4 <= have; ++i) {
            const void* hit = std::memchr(chunk.data() + i, 'P', have - 3 - i);
            if (!hit)
                break;
            i = size_t(static_cast<const uint8_t*>(hit) - chunk.data());
            if (std::memcmp(chunk.data() + i, kSig, 4) == 0)
                return pos - int64_t(carry) + int64_t(i);
        }
        carry = std::min<size_t>(3, have);
        std::memmove(chunk.data(), chunk.data() + have - carry, carry);
        pos += int64_t(n);
        CheckCancel();
    }
}

// Follows the local headers from the first one found. An entry whose
// sizes are only in its data descriptor is measured from its bytes (see
// EntryExtent.h). Where the bytes after an entry are no local header, the
// central directory or the end record, the archive is damaged there: the
// scan goes on at the next local header.
bool TKestroUnZip::LocalHeaderScan(int64_t startHint)
{
    rebuiltFromLocal_ = true;
    sortedList_ = nullptr;
    separateView_.reset();
    entryList_.reset();

    size_t dot = zipName_.find_last_of('.');
    bool exe = dot != std::string::npos && zipName_.compare(dot, std::string::npos, ".EXE") == 0;
    TLFNFileStream& s = *archiveStream_;
    int64_t pos = exe ? 14000 : 0;
    if (startHint > pos) {  // only ever later than the usual start
        uint8_t sig[4];
        s.Seek(startHint, TSeekOrigin::Begin);
        if (s.ReadExact(sig, 4) && Get32(sig) == kLocalSig)
            pos = startHint;
    }
    int64_t at = FindLocalSignature(pos);
    if (at < 0)
        return false;
    entryList_ = std::make_unique<TSortedZip>(dupError, ByNone);
    sortedList_ = entryList_.get();
    int64_t afterLast = at;
    const int64_t fileSize = s.Size();
    // descriptor searches examine a few times the file at most
    int64_t budget = 4 * fileSize + (int64_t(64) << 20);
    for (int n = 1; at >= 0 && at < fileSize; ++n) {
        if ((n & 255) == 0)
            CheckCancel();
        s.Seek(at, TSeekOrigin::Begin);
        auto entry = std::make_unique<TZipHeaderInfo>();
        if (!entry->ReadLocal(s)) {
            uint8_t sig[4];
            s.Seek(at, TSeekOrigin::Begin);
            if (s.ReadExact(sig, 4) && (Get32(sig) == kCentralSig || Get32(sig) == kEndSig))
                break;
            at = FindLocalSignature(at + 1);
            continue;
        }
        int64_t dataStart = s.Position();  // after the local name and extra field
        int64_t end = dataStart + entry->CompressedSize;
        if (entry->HasDataDescriptor()) {
            TEntryExtent x = FindDescriptorExtent(s, dataStart, *entry, &budget);
            if (x.found) {
                entry->CompressedSize = x.compressedSize;
                entry->Crc32 = x.crc;
                entry->UncompressedSize = x.uncompressedSize;
                end = dataStart + x.compressedSize + x.descriptorSize;
            } else {
                end += 16;
            }
        }
        entryList_->Add(entry.release());
        afterLast = at = end;
    }
    s.Seek(std::min(afterLast, fileSize), TSeekOrigin::Begin);
    endCentral_.ThisDisk = 0;
    currentDisk_ = 0;
    endCentral_.CentralOffset = uint64_t(s.Position());
    endCentral_.TotalEntries = uint64_t(EntryCount());
    DiskCount = 1;
    return true;
}

void TKestroUnZip::ReturnToLastVolume()
{
    OpenStream(lastVolumeName_, false);
    if (streamId_.OtherFile(lastVolumeId_)) {
        archiveStream_.reset();
        throw EFatalUnzipError("The last volume \"" + lastVolumeName_ + "\" was replaced while it was read");
    }
    currentDisk_ = int(endCentral_.ThisDisk);
    knownId_ = streamId_;
    zipName_ = lastVolumeName_;
}

// Volumes are numbered 1 to ThisDisk + 1; the last one is the file the
// directory was read from and is opened again without asking. A volume is
// never another volume's file: a handler that names the file already open,
// or the last volume for an earlier one, has not found the volume (taking it
// would feed the archive its own bytes over and over).
void TKestroUnZip::LoadDisk(int n)
{
    const int volumes = int(endCentral_.ThisDisk) + 1;
    const std::string missing = "Volume " + std::to_string(n) + " not found";
    if (n < 1 || n > volumes)
        throw EFatalUnzipError(missing + " (the archive has " + std::to_string(volumes) + ")");
    if (n == volumes && !lastVolumeName_.empty() &&
        !TFileIdentity::OfPath(lastVolumeName_).OtherFile(lastVolumeId_)) {
        ReturnToLastVolume();
        return;
    }
    const TFileIdentity open = streamId_;
    const int openVolume = currentDisk_ + 1;
    // The volume at hand stays open until another one is found.
    if (!OnGetNextDisk)
        throw EFatalUnzipError(missing);
    std::string fname = zipName_;
    for (int attempt = 1;; ++attempt) {
        OnGetNextDisk(this, n, fname);
        if (fname.empty())
            throw EUserCanceled("User canceled loading new disk.");
        TFileIdentity id = TFileIdentity::OfPath(fname);
        bool usable = id.Exists() && !DirectoryExists(fname) && !(id.SameFile(open) && openVolume != n) &&
                      !(id.SameFile(lastVolumeId_) && n != volumes);
        if (usable)
            break;
        if (attempt >= kVolumeAttempts)
            throw EFatalUnzipError(missing + ": \"" + fname + "\"");
    }
    archiveStream_.reset();
    OpenStream(fname, false);
    currentDisk_ = n - 1;
    knownId_ = streamId_;
    zipName_ = fname;
}

// ---- for the writer ----

const TZipHeaderInfo& TKestroUnZip::DirectoryEntry(int index) const
{
    if (!entryList_ || index < 0 || index >= entryList_->Count())
        throw EListError("Index " + std::to_string(index) + " is out of range");
    return *entryList_->Entry(index);
}

TLFNFileStream& TKestroUnZip::ArchiveStream() const
{
    return *archiveStream_;
}

void TKestroUnZip::CloseArchiveNow()
{
    archiveStream_.reset();
}

void TKestroUnZip::LeaveOutEntries(const std::function<bool(const TZipHeaderInfo&)>& keep)
{
    try {
        for (int i = 0; entryList_ && i < entryList_->Count();) {
            if (keep(*entryList_->Entry(i)))
                ++i;
            else
                delete entryList_->Extract(i);
        }
    } catch (...) {
        SortEntries(SortMode);  // a sorted view must not hold an entry dropped already
        throw;
    }
    SortEntries(SortMode);
}

void TKestroUnZip::WithEntriesShown(std::unique_ptr<TSortedZip>& entries, const std::function<void()>& call)
{
    struct Restore {
        TKestroUnZip& z;
        std::unique_ptr<TSortedZip>& entries;
        std::unique_ptr<TSortedZip> loaded;
        TSortedZip* view;
        ~Restore()
        {
            entries = std::move(z.entryList_);
            z.entryList_ = std::move(loaded);
            z.sortedList_ = view;
        }
    } restore{*this, entries, std::move(entryList_), sortedList_};
    entryList_ = std::move(entries);
    sortedList_ = entryList_.get();
    call();
}

void TKestroUnZip::AdoptDirectory(std::unique_ptr<TSortedZip> entries, const TEndCentral& end, int64_t archiveStart)
{
    endCentral_.Assign(end);
    endCentral_.CommentModified = false;
    separateView_.reset();
    entryList_ = std::move(entries);
    sortedList_ = entryList_.get();
    rebuiltFromLocal_ = false;
    archiveStart_ = archiveStart;
    currentDisk_ = int(end.ThisDisk);
    DiskCount = currentDisk_ + 1;
}

int TKestroUnZip::ExtractFiles()
{
    return RunExtraction(false);
}

int TKestroUnZip::TestFiles()
{
    return RunExtraction(true);
}

}  // namespace movrel
