// The writer's properties and its driver: expanding the file list, walking
// the existing entries, the new files, the central directory, and the
// all-or-nothing replacement of the archive.
#include "KestroZip.h"

#include "crypto/AesCipher.h"

#include "DirSearch.h"
#include "DosDateTime.h"
#include "EngineErrors.h"
#include "FileUtils.h"
#include "LFNFileStream.h"
#include "RaiseEvent.h"
#include "ReadAt.h"
#include "Wildcards.h"
#include "ZipFormat.h"
#include "VolumeWriter.h"
#include "ZipWriterOutput.h"
#include "EntryPacker.h"
#include "deflate/Deflater.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <set>
#include <unordered_map>

namespace movrel {

namespace {

// Whether two paths name the same file (both exist).
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat x, y;
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

int64_t StampOf(const struct stat& st)
{
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The entry's date as a comparable key; an impossible date counts as now.
int64_t EntryDateKey(uint32_t dos)
{
    TCalendar c;
    if (!DosToCalendar(dos, c))
        c = CalendarNow();
    return c.Key();
}

int64_t FileDateKey(time_t mtime)
{
    TCalendar c;
    if (!DosToCalendar(NormalizeDosDateTime(TimeToDos(mtime)), c))
        c = CalendarNow();
    return c.Key();
}

}  // namespace

TKestroZip::TKestroZip(TEngineUi* ui) : TKestroUnZip(ui) {}

TKestroZip::~TKestroZip() = default;

// ---- properties ----

void TKestroZip::SetStorePaths(bool value)
{
    if (value == storePaths_)
        return;
    storePaths_ = value;
    if (!value) {
        SetStoreVolumes(false);
        SetRelativePaths(false);
    }
}

void TKestroZip::SetRelativePaths(bool value)
{
    if (value == relativePaths_)
        return;
    relativePaths_ = value;
    if (value) {
        SetStorePaths(true);
        Recurse = true;
    }
}

void TKestroZip::SetStoreVolumes(bool value)
{
    if (value == storeVolumes_)
        return;
    storeVolumes_ = value;
    if (value)
        SetStorePaths(true);
}

void TKestroZip::SetMultiMode(TMultiMode m)
{
    multiZipInfo_.MultiMode = m;
    TKestroUnZip::SetMultiMode(m);
}

void TKestroZip::SetCheckDiskLabels(bool v)
{
    multiZipInfo_.CheckDiskLabels = v;
    TKestroUnZip::SetCheckDiskLabels(v);
}

void TKestroZip::Loaded()
{
    SetCheckDiskLabels(multiZipInfo_.CheckDiskLabels);
    SetMultiMode(multiZipInfo_.MultiMode);
}

std::string TKestroZip::TempDirectory() const
{
    std::string dir = TempPath;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!dir.empty() && DirectoryExists(dir))
        return dir;
    return movrel::TempDirectory();
}

// ---- stored names ----

// RootDir as a folder on disk: "/" separators and one trailing "/".
static std::string RootFolder(const std::string& rootDir)
{
    if (rootDir.empty())
        return {};
    std::string root = ToForwardSlashes(rootDir);
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root == "/" ? root : root + "/";
}

// The components of a folder path without empty and "." ones (".." kept).
static std::vector<std::string> Components(const std::string& dir)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < dir.size()) {
        size_t end = dir.find('/', start);
        if (end == std::string::npos)
            end = dir.size();
        std::string part = dir.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// A folder path taken apart lexically: "." and empty components dropped, a
// ".." removing the component before it (or dropped at the start); an
// absolute path keeps a leading "/". Ends in "/" unless empty.
static std::string TidyFolder(const std::string& dir)
{
    std::vector<std::string> parts;
    for (std::string& part : Components(dir)) {
        if (part != "..")
            parts.push_back(std::move(part));
        else if (!parts.empty())
            parts.pop_back();
    }
    std::string out = !dir.empty() && dir[0] == '/' ? "/" : "";
    for (const std::string& part : parts)
        out += part + "/";
    return out;
}

// A stored path never climbs out of the folder it is extracted to and is
// never absolute. Below RootDir (as written) a path is stored relative to
// it; a path that climbs above where it starts ("../../docs/v.txt", or
// "../src/x.c" from inside src) is stored from the first folder after its
// last "..", so no folder names above it are exposed and none of its own
// levels are lost; other "." and ".." components are resolved, and a path
// elsewhere is stored whole without its leading "/".
std::string TKestroZip::StoredDirectoryOf(const std::string& fileName, bool* outside) const
{
    if (outside)
        *outside = false;
    if (!storePaths_)
        return {};
    std::string raw = ExtractFilePath(fileName);
    std::vector<std::string> parts = Components(raw);
    std::string rootText = relativePaths_ ? RootFolder(RootDir()) : std::string();
    std::vector<std::string> root = Components(rootText);
    size_t from = 0;
    bool absolute = !raw.empty() && raw[0] == '/';
    if (!rootText.empty() && absolute == (rootText[0] == '/') && parts.size() >= root.size() &&
        std::equal(root.begin(), root.end(), parts.begin()))
        from = root.size();

    int depth = 0;
    bool climbs = false;
    size_t afterLastUp = from;
    for (size_t i = from; i < parts.size(); ++i) {
        if (parts[i] == "..") {
            afterLastUp = i + 1;
            climbs = climbs || --depth < 0;
        } else {
            ++depth;
        }
    }
    std::vector<std::string> kept;
    if (climbs) {
        kept.assign(parts.begin() + long(afterLastUp), parts.end());
        if (outside)
            *outside = true;
    } else if (from > 0) {
        for (size_t i = from; i < parts.size(); ++i) {
            if (parts[i] == "..")
                kept.pop_back();  // never past "from": the path does not climb
            else
                kept.push_back(parts[i]);
        }
    } else {
        std::string dir = TidyFolder(raw);
        std::string tidyRoot = rootText.empty() ? std::string() : TidyFolder(rootText);
        if (!tidyRoot.empty() && dir.compare(0, tidyRoot.size(), tidyRoot) == 0)
            dir.erase(0, tidyRoot.size());
        kept = Components(dir);
    }
    std::string stored;
    for (const std::string& part : kept)
        stored += part + '\\';
    return stored;
}

// An entry's identity is its stored path and name exactly as written:
// names that differ in letter case are different files here.
std::string TKestroZip::ItemKey(const std::string& fileName) const
{
    return StoredDirectoryOf(fileName) + ExtractFileName(fileName);
}

// ---- expanding the file list ----

void TKestroZip::ExpandFileList()
{
    run_->totalBytes = 0;
    run_->bytesDone = 0;
    bool freshen = ZipAction == zaFreshen;
    std::unordered_map<std::string, bool> existing;
    if (freshen)
        for (int i = 0; i < EntryCount(); ++i)
            existing.emplace(DirectoryEntry(i).FullName(), true);
    auto inArchive = [&](const std::string& name) { return existing.count(ItemKey(name)) != 0; };
    auto checkSize = [this](const std::string& name, uint64_t size) {
        if (size > maxArchiveSize_)
            throw ELimitError("File too large for a Zip archive: " + name);
    };

    // The archive itself is never stored in itself, however it is named.
    struct stat self;
    bool haveSelf = ::stat(ZipName().c_str(), &self) == 0;
    auto isSelf = [&](const struct stat& st) {
        return haveSelf && !S_ISLNK(st.st_mode) && st.st_dev == self.st_dev && st.st_ino == self.st_ino;
    };
    auto look = [this](const std::string& name, struct stat& st) {
        return (StoreLinks ? ::lstat(name.c_str(), &st) : ::stat(name.c_str(), &st)) == 0;
    };
    std::string root = RootFolder(RootDir());
    std::vector<std::string> kept, patterns;
    for (const std::string& item : FilesList) {
        if (HasWildcards(item)) {
            patterns.push_back(item);
            continue;
        }
        std::string name = ExtractFilePath(item).empty() ? root + item : item;
        struct stat st;
        if (name.empty() || !look(name, st)) {
            Raise(OnNoSuchFile, this, name);
            continue;
        }
        if (isSelf(st)) {
            Raise(OnFileError, this, name, "this is the archive being written");
            continue;
        }
        if (freshen && !inArchive(name))
            continue;
        uint64_t size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
        checkSize(name, size);
        kept.push_back(name);
        run_->totalBytes += int64_t(size);
    }
    for (const std::string& pattern : patterns) {
        std::string p = pattern;
        bool recurse = Recurse;
        if (!p.empty() && (p[0] == '|' || p[0] == '>')) {
            recurse = p[0] == '>';
            p.erase(0, 1);
        }
        std::string dir = ExtractFilePath(p);
        if (dir.empty())
            dir = root;
        if (recurse)
            run_->searchRoots.push_back(dir);
        TDirSearch search(dir, recurse, ExtractFileName(p));
        // Everything the search finds is taken; what it must leave out is told.
        search.OnLeftOut = [this](const std::string& path, const std::string& why) {
            Raise(OnFileError, this, path, why);
        };
        search.EmptyFolders = storePaths_;
        search.LinksAsLinks = StoreLinks;
        TSearchEntry found;
        int seen = 0;
        for (std::string name = search.Next(found); !name.empty(); name = search.Next(found)) {
            if ((++seen & 255) == 0)
                CheckCancel();
            if (haveSelf && !S_ISLNK(found.Mode) && found.Device == uint64_t(self.st_dev) &&
                found.Inode == uint64_t(self.st_ino))
                continue;
            if (freshen && !inArchive(name))
                continue;
            checkSize(name, found.Size);
            kept.push_back(name);
            run_->totalBytes += int64_t(found.Size);
        }
    }
    FilesList = std::move(kept);
}

// ---- the driver ----

int TKestroZip::AddFiles()
{
    deleting_ = false;
    return ProcessArchive();
}

int TKestroZip::ProcessArchive()
{
    TZipSortMode oldSort = SortMode;
    bool oldKeep = KeepZipOpen;
    KeepZipOpen = true;
    SortEntries(ByNone);
    // The run's state lives exactly as long as this call, however it ends.
    run_ = std::make_unique<TZipRun>();
    struct DropRun {
        std::unique_ptr<TZipRun>& run;
        ~DropRun() { run.reset(); }
    } dropRun{run_};
    try {
        RunDriver();
    } catch (...) {
        // Nothing of the new archive survives; the loaded directory stays.
        if (run_->itemsBuilt) {
            FilesList.clear();
            for (const TZipListItem& item : run_->items)
                if (item.alive)
                    FilesList.push_back(item.name);
        }
        run_.reset();
        KeepZipOpen = oldKeep;
        SortEntries(oldSort);
        CloseArchive();
        throw;
    }
    KeepZipOpen = oldKeep;
    SortEntries(oldSort);
    CloseArchive();
    return run_->resultCount;
}

void TKestroZip::RunDriver()
{
    const TMultiMode multi = MultiMode();
    CheckRequest(multi);
    PrepareRun();
    if (!run_->archiveExisted) {
        // a multi-volume set is written whole first, then laid out over the volumes
        run_->output = std::make_unique<TZipOutputFile>(multi != mmNone ? TempDirectory()
                                                                        : ExtractFilePath(ResolveLinks(ZipName())));
        StartPacking({});
    } else if (!StartFromArchive()) {
        return;  // nothing to delete: nothing is written
    }

    FilesList.clear();
    int alive = 0;
    for (const TZipListItem& item : run_->items)
        if (item.alive) {
            FilesList.push_back(item.name);
            ++alive;
        }
    if (deleting_ && run_->archiveExisted && run_->resultCount == 0 && !EndCentral().CommentModified) {
        return;  // every match was kept by OnDeleteEntry: the archive stays as it is
    }
    if (!deleting_ && alive > 0)
        ZipNewFiles(alive);
    WriteCentralDirectory();
    if (multi != mmNone)
        WriteVolumes(multi);
    else
        CommitOutput();
    FinishSuccess();
    if (multi != mmNone && DiskCount > 1)
        SetMultiMode(multi);
}

void TKestroZip::CheckRequest(TMultiMode multi)
{
    if (ZipName().empty())
        throw EFileError(SystemErrorText("Cannot create file", ZipName(), ENOENT));
    if (multi != mmNone && FileExists(ZipName()))
        throw EZipError("A multi-volume archive can only be written as a new archive: \"" + ZipName() +
                        "\" exists");
    if (!deleting_ && (PackLevel < 0 || PackLevel > 9))
        throw ELimitError("Compression level must be 0 to 9");
}

void TKestroZip::PrepareRun()
{
    if (!deleting_ && !FilesList.empty())
        ExpandFileList();
    for (const std::string& name : FilesList)
        run_->items.push_back({name, deleting_ ? name : ItemKey(name), true});
    run_->itemsBuilt = true;

    run_->archiveExisted = FileExists(ZipName());
    run_->newEntries = std::make_unique<TSortedZip>(dupError, ByNone);
    // Existing archives may hold names that differ in letter case only;
    // they are copied as they are.
    run_->nameIndex = std::make_unique<TSortedZip>(dupAccept, ByName);
    run_->nameIndex->OwnsItems = false;
    run_->newEndCentral = std::make_unique<TEndCentral>();
    if (!deleting_ && !run_->items.empty())
        run_->deflater = std::make_unique<TDeflater>();
    run_->ioBuffer.resize(1 << 20);
}

bool TKestroZip::StartFromArchive()
{
    OpenArchive();
    if (EndCentral().ThisDisk != 0)
        throw EZipError("A multi-volume archive cannot be updated");
    if (RebuiltFromLocal() && EntryCount() == 0)
        throw EZipError("\"" + ZipName() + "\" is not an archive: no entry was found in it; it is left as it was");
    // Rebuilt from the local headers, or central headers that could not
    // be read: the new archive holds only what was found, so the old
    // file is kept when it is replaced.
    run_->keepOld = RebuiltFromLocal() || uint64_t(EntryCount()) < EndCentral().TotalEntries;
    if (deleting_ && !EndCentral().CommentModified && !AnyEntryToDelete())
        return false;
    run_->output = std::make_unique<TZipOutputFile>(TempDirectory());
    // "changed meanwhile" is judged against the file the directory was
    // read from, not against what the name happens to name now
    run_->archiveId = DirectoryFile();
    run_->newEndCentral->Assign(EndCentral());
    if (EndCentral().CommentLength != 0 && !EndCentral().Comment) {
        std::string text = ReadBytesAt(ArchiveStream(), EndCentral().CommentOffset, EndCentral().CommentLength);
        run_->newEndCentral->Comment = text;
        run_->newEndCentral->CommentLength = uint16_t(text.size());
    }
    run_->newEndCentral->TotalEntries = 0;
    run_->newEndCentral->EntriesThisDisk = 0;
    if (!repairing_)
        CopyProgramInFront();
    std::vector<int> replacing = PlanReplacements();
    StartPacking(replacing);
    ProcessExistingEntries(replacing);
    return true;
}

void TKestroZip::ZipNewFiles(int alive)
{
    bool stop = false;
    Raise(OnStartZipInfo, this, alive, run_->totalBytes, *run_->newEndCentral, stop);
    if (stop)
        throw EUserCanceled("User canceled Zip operation.");
    for (size_t i = 0; i < run_->items.size(); ++i)
        if (run_->items[i].alive && ZipOneFile(int(i)))
            AcceptEntry(int(i));
}

bool TKestroZip::AnyEntryToDelete() const
{
    std::unordered_set<std::string> names;
    std::vector<const TZipListItem*> patterns;
    for (const TZipListItem& item : run_->items) {
        if (HasWildcards(item.name))
            patterns.push_back(&item);
        else
            names.insert(item.key);
    }
    int count = EntryCount();
    for (int n = 0; n < count; ++n) {
        const TZipHeaderInfo& e = DirectoryEntry(n);
        if (names.count(e.FullName()))
            return true;
        for (const TZipListItem* p : patterns)
            if (EntryMatchesDeleteItem(*p, e))
                return true;
    }
    return false;
}

// A program in front of the archive (a self-extractor) stays in front of
// the updated one, byte for byte. Offsets that did not count it (as the
// self-extractor builder writes them, so that the program finds a plain
// archive behind itself) still do not.
void TKestroZip::CopyProgramInFront()
{
    int64_t front = ArchiveStart();
    if (front == 0 && EntryCount() > 0) {
        front = INT64_MAX;
        for (int i = 0; i < EntryCount(); ++i)
            if (DirectoryEntry(i).DiskNumberStart == 0)
                front = std::min<int64_t>(front, int64_t(DirectoryEntry(i).LocalHeaderOffset));
        if (front == INT64_MAX)
            front = 0;
    }
    if (front <= 0)
        return;
    TLFNFileStream& in = ArchiveStream();
    TLFNFileStream& out = run_->output->Stream();
    CheckRoom(uint64_t(front));
    in.Seek(0, TSeekOrigin::Begin);
    for (int64_t left = front; left > 0;) {
        size_t want = size_t(std::min<int64_t>(left, int64_t(run_->ioBuffer.size())));
        if (in.Read(run_->ioBuffer.data(), want) != want)
            throw EFatalUnzipError("The archive is damaged: the program in front of it cannot be read");
        out.WriteAll(run_->ioBuffer.data(), want);
        left -= int64_t(want);
    }
    run_->outputPos = out.Position();
    run_->offsetBase = ArchiveStart();
}

// Which item replaces each loaded entry: the first alive item that gets
// the entry's stored name, when its file is newer (or the action is
// replace). The matched items are no longer alive, whether they replace
// their entry or not.
std::vector<int> TKestroZip::PlanReplacements()
{
    int count = EntryCount();
    std::vector<int> replacing(size_t(count), -1);
    if (deleting_ || run_->items.empty())
        return replacing;
    // the items by the stored name they would get, in list order
    std::unordered_map<std::string, std::vector<int>> byKey;
    for (size_t i = 0; i < run_->items.size(); ++i)
        byKey[run_->items[i].key].push_back(int(i));
    for (int n = 0; n < count; ++n) {
        const TZipHeaderInfo& e = DirectoryEntry(n);
        auto it = byKey.find(e.FullName());
        if (it == byKey.end())
            continue;
        for (int i : it->second) {
            TZipListItem& item = run_->items[size_t(i)];
            if (!item.alive)
                continue;
            item.alive = false;
            struct stat st;
            if (ZipAction == zaReplace ||
                (::stat(item.name.c_str(), &st) == 0 && FileDateKey(st.st_mtime) > EntryDateKey(e.DosDateTime)))
                replacing[size_t(n)] = i;
            break;
        }
    }
    return replacing;
}

void TKestroZip::StartPacking(const std::vector<int>& replacing)
{
    const unsigned threads = WorkerThreads();
    if (deleting_ || threads <= 1)
        return;
    std::vector<TEntryPacker::TFile> files;
    for (int i : replacing)
        if (i >= 0)
            files.push_back({i, run_->items[size_t(i)].name});
    for (size_t i = 0; i < run_->items.size(); ++i)
        if (run_->items[i].alive)
            files.push_back({int(i), run_->items[i].name});
    if (files.empty())
        return;
    TEntryPacker::TSettings settings;
    settings.level = PackLevel;
    settings.storeOnly = StoreOnly;
    settings.storeLinks = StoreLinks;
    settings.maxSize = maxArchiveSize_;
    settings.tempDir = TempDirectory();
    run_->packer = std::make_unique<TEntryPacker>(threads, settings, std::move(files));
}

void TKestroZip::ProcessExistingEntries(const std::vector<int>& replacing)
{
    auto firstMatch = [&](const TZipHeaderInfo& e) -> int {
        for (size_t i = 0; i < run_->items.size(); ++i)
            if (run_->items[i].alive && EntryMatchesDeleteItem(run_->items[i], e))
                return int(i);
        return -1;
    };

    int count = EntryCount();
    for (int n = 0; n < count; ++n) {
        const TZipHeaderInfo& e = DirectoryEntry(n);
        bool keep = true;
        if (deleting_) {
            int i = run_->items.empty() ? -1 : firstMatch(e);
            if (i >= 0) {
                TZipListItem& item = run_->items[size_t(i)];
                bool skip = false;
                Raise(OnDeleteEntry, this, e.FullName(), skip);
                if (skip) {
                    item.alive = false;
                } else {
                    keep = false;
                    ++run_->resultCount;
                    if (!HasWildcards(item.name))
                        item.alive = false;
                }
            }
        } else if (int i = replacing[size_t(n)]; i >= 0 && ZipOneFile(i)) {
            // The replacement takes the old entry's place (when the file
            // cannot be written after all, the old entry stays); the
            // entry's comment stays with its new data.
            if (e.FileComment())
                run_->pending->SetFileComment(e.FileComment());
            else
                LoadHeldComments(*run_->pending, e);
            AcceptEntry(i);
            keep = false;
        }
        if (!keep)
            continue;
        auto copy = std::make_unique<TZipHeaderInfo>();
        copy->Assign(e);
        LoadHeldComments(*copy, e);
        int64_t nextLocal = -1;
        if (n + 1 < count && DirectoryEntry(n + 1).DiskNumberStart == e.DiskNumberStart)
            nextLocal = int64_t(DirectoryEntry(n + 1).LocalHeaderOffset);
        if (CopyEntry(*copy, nextLocal))
            AddNewEntry(std::move(copy));
    }
}

// Delete rules: a pattern is matched against the stored path and name when
// it holds a "\", else against the name alone, and matches either case of
// the letters A-Z; a plain item must equal the stored path and name exactly.
bool TKestroZip::EntryMatchesDeleteItem(const TZipListItem& item, const TZipHeaderInfo& entry) const
{
    if (HasWildcards(item.name)) {
        std::string target = item.name.find('\\') != std::string::npos ? entry.FullName() : entry.FileName();
        return IsMatch(item.key, target);
    }
    return item.key == entry.FullName();
}

void TKestroZip::AddNewEntry(std::unique_ptr<TZipHeaderInfo> entry)
{
    int ceiling = std::min(maxEntries_, TObjectList::kMaxCapacity - 14);
    if (run_->newEntries->Count() >= ceiling)
        throw ELimitError("Too many entries for a Zip archive (it holds at most " + std::to_string(ceiling) + ")");
    TZipHeaderInfo* raw = entry.get();
    run_->newEntries->Add(raw);
    entry.release();
    run_->nameIndex->Add(raw);
    run_->writtenNames.insert(raw->FullName());
    run_->written.push_back(raw);
}

void TKestroZip::AcceptEntry(int itemIndex)
{
    ++run_->resultCount;
    AddNewEntry(std::move(run_->pending));
    if (Dispose)
        run_->disposeList.push_back(run_->items[size_t(itemIndex)].name);
}

// The same stored name, compared exactly. NameIndex sorts without regard
// to letter case, so the exact twin is looked for among the names that
// differ from it in case only.
bool TKestroZip::IsDuplicate(const TZipHeaderInfo& entry, int& position) const
{
    if (run_->writtenNames.count(entry.FullName()) == 0)
        return false;
    run_->nameIndex->Find(&entry, position);
    while (position < run_->nameIndex->Count() && run_->nameIndex->Entry(position)->FullName() != entry.FullName())
        ++position;
    return true;
}

void TKestroZip::WriteCentralDirectory()
{
    TLFNFileStream& out = run_->output->Stream();
    TEndCentral& end = *run_->newEndCentral;
    int64_t start = out.Position();
    end.CentralOffset = uint64_t(start - run_->offsetBase);
    end.CentralStartDisk = 0;  // written as one file; TVolumeWriter numbers the volumes
    for (TZipHeaderInfo* e : run_->written) {
        // the loaded entry keeps its position in the file
        uint64_t at = e->LocalHeaderOffset;
        e->LocalHeaderOffset = at - uint64_t(run_->offsetBase);
        CheckRoom(e->CentralRecordSize());
        e->CentralHeaderOffset = out.Position();
        e->WriteCentral(out);
        e->LocalHeaderOffset = at;
        run_->outputPos = out.Position();
    }
    end.CentralSize = uint64_t(out.Position() - start);
    end.ThisDisk = 0;
    end.TotalEntries = end.EntriesThisDisk = run_->written.size();
    lastWrittenCount_ = run_->written.size();
    if (end.Comment && end.Comment->size() > 0xFFFF)
        end.Comment->resize(0xFFFF);
    end.CommentLength = end.Comment ? uint16_t(end.Comment->size()) : 0;
    if (end.CommentLength == 0)
        end.Comment.reset();
    CheckRoom(end.RecordSize());
    end.WriteToStream(out, run_->offsetBase);
    run_->outputPos = out.Position();
}

void TKestroZip::CheckRoom(uint64_t bytes) const
{
    if (uint64_t(run_->outputPos) + bytes > maxArchiveSize_)
        throw ELimitError("The archive would grow past " + std::to_string(maxArchiveSize_) +
                          " bytes, more than a Zip archive can hold");
}

void TKestroZip::Rewind(int64_t position)
{
    run_->output->Stream().Seek(position, TSeekOrigin::Begin);
    run_->outputPos = position;
}

// ---- putting the result in place ----

void TKestroZip::CommitOutput()
{
    std::string target = repairOutputName_.empty() ? ZipName() : repairOutputName_;
    if (run_->archiveExisted) {
        struct stat st;
        if (::stat(ZipName().c_str(), &st) != 0 || int64_t(st.st_size) != run_->archiveId.size ||
            StampOf(st) != run_->archiveId.mtime || uint64_t(st.st_ino) != run_->archiveId.ino ||
            uint64_t(st.st_dev) != run_->archiveId.dev)
            throw EFileError("The archive \"" + ZipName() + "\" was changed by another program during the update");
        CloseArchiveNow();  // the old file is closed before it is replaced
    }
    run_->deflater.reset();
    std::function<void(const std::string&)> keep;
    if (run_->keepOld && (repairOutputName_.empty() || SameFile(repairOutputName_, ZipName())))
        keep = [this](const std::string& real) {
            std::string where;
            if (!Ui().KeepOldFile(real, where))
                throw EFileError("The old file \"" + real +
                                 "\" could not be kept, so it is left as it was (its directory was not read whole)");
            Raise(OnNotice, this, "The directory of \"" + real + "\" was not read whole; the old file is kept as \"" +
                                   where + "\"");
        };
    run_->output->Commit(target, run_->outputPos, keep);
    run_->output.reset();
}

void TKestroZip::WriteVolumes(TMultiMode mode)
{
    TLFNFileStream& source = run_->output->Stream();
    source.Flush();
    TVolumeWriter volumes(mode, ZipName(), multiZipInfo_.FirstBlockSize, multiZipInfo_.BlockSize,
                          [this](int n, const std::string& current) {
                              // without a handler the next disk counts as refused
                              std::string name = current;
                              if (!OnGetNextDisk)
                                  return std::string();
                              OnGetNextDisk(this, n, name);
                              return name;
                          });
    volumes.Write(source, run_->written, *run_->newEndCentral);
    NameWrittenSet(volumes.FinishNaming());
    run_->deflater.reset();
    run_->output.reset();  // the single-file copy goes
}

void TKestroZip::FinishSuccess()
{
    if (Dispose)
        DisposeFiles();
    if (!repairOutputName_.empty()) {
        // the repaired file is another archive: the caller names and reads it
        ForgetArchive();
        return;
    }
    TEndCentral& end = *run_->newEndCentral;
    end.RecordOffset = run_->outputPos - int64_t(kEndSize) - end.CommentLength;
    end.Zip64RecordOffset = end.NeedsZip64() ? end.RecordOffset - kZip64LocatorSize - kZip64EndSize : -1;
    end.CommentOffset = run_->outputPos - end.CommentLength;
    AdoptDirectory(std::move(run_->newEntries), end, run_->offsetBase);
    run_->newEndCentral.reset();
    SetMultiMode(mmNone);
}

// Deletes the source files that went into the archive, then the folders
// a recursive search went through that are empty now (deepest first; one
// that still holds anything stays).
void TKestroZip::DisposeFiles()
{
    std::vector<std::string> names = std::move(run_->disposeList);
    run_->disposeList.clear();
    std::vector<std::string> roots;
    for (std::string root : run_->searchRoots) {
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        roots.push_back(root);
    }
    auto inSearchedTree = [&](const std::string& folder) {
        for (const std::string& root : roots)
            if (folder == root || (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0 &&
                                   (root == "/" || folder[root.size()] == '/')))
                return true;
        return false;
    };
    std::set<std::string> folders;
    for (const std::string& name : names) {
        bool skip = false;
        Raise(OnDisposeFile, this, name, skip);
        if (skip)
            continue;
        std::string path = name;
        if (path.back() == '/')
            path.pop_back();  // an empty folder stored as an entry
        else
            ::unlink(path.c_str());  // a file that cannot be removed stays
        for (std::string folder = path; ; ) {
            if (folder != path)
                folders.insert(folder);
            size_t slash = folder.rfind('/');
            if (slash == std::string::npos || slash == 0)
                break;
            folder.erase(slash);
            if (!inSearchedTree(folder))
                break;
        }
        if (path != name)
            folders.insert(path);
    }
    std::vector<std::string> order(folders.begin(), folders.end());
    std::sort(order.begin(), order.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : order)
        if (inSearchedTree(folder) || std::find(names.begin(), names.end(), folder + "/") != names.end())
            ::rmdir(folder.c_str());  // fails, as it should, while anything is left in it
}

}  // namespace movrel
