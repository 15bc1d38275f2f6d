// The extraction driver: selection, destination paths, overwrite rules,
// the password check, the decoders, times, attributes and the verdict on
// each entry. One damaged entry fails alone, with its own message; the run
// goes on with the next.
#include "KestroUnZip.h"

#include "AesField.h"
#include "AsciiCase.h"
#include "CompressionMethods.h"
#include "Crc32.h"
#include "DestFile.h"
#include "DestTree.h"
#include "EngineErrors.h"
#include "FileUtils.h"
#include "Inflate.h"
#include "LFNFileStream.h"
#include "LocalHeader.h"
#include "Percent.h"
#include "TimeField.h"
#include "Wildcards.h"
#include "ZipCrypt.h"
#include "ZipFormat.h"
#include "crypto/AesCipher.h"

#include "Explode.h"
#include "Unreduce.h"
#include "Unshrink.h"
#include "methods/MethodDecoders.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace movrel {

namespace {

constexpr size_t kInputChunk = 65536;
constexpr size_t kProgressPiece = 16000;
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

// True when this build decodes the method: the classic set, Deflate64, and
// the library methods where the libraries are built in.
bool KnownMethod(uint16_t method)
{
    return method <= 6 || method == 8 || method == 9 || LibraryDecoder(method) != nullptr;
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

std::string Shown(const TZipHeaderInfo& e)
{
    return ToForwardSlashes(e.FullName());
}

// An open folder chosen outside the tree (a prompt handler's new name).
struct TOwnedFd {
    int fd = -1;
    ~TOwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

// State of one extraction (or test) run.
struct TExtractRun : TDecodeSource, TDecodeSink {
    TKestroUnZip& z;
    bool testOnly;
    std::unique_ptr<TDestTree> tree;
    int64_t totalBytes = 0, bytesDone = 0;
    int result = 0;
    bool retry = false;
    mode_t umask = CurrentUmask();
    int64_t archiveSize = -1;  // a single-volume archive's length

    // Folders whose mode and time are set once their contents are written.
    struct TFolderSetting {
        std::string rel;
        mode_t mode;  // 0: keep the mode they were made with
        std::time_t mtime;
    };
    std::vector<TFolderSetting> folders;

    // per entry
    TZipHeaderInfo& cur;
    int64_t remaining = 0;  // compressed bytes not yet read
    uint64_t written = 0;
    uint32_t runningCrc = 0xFFFFFFFF;
    TZipCrypt crypt;
    std::optional<TAesField> aes;  // set for an entry encrypted with AES
    TAesEntryCipher aesCipher;
    TDestFile* out = nullptr;
    std::string* linkText = nullptr;  // a link's target is collected here
    std::vector<uint8_t> input;

    TExtractRun(TKestroUnZip& zip, bool test) : z(zip), testOnly(test), cur(zip.currentEntry_), input(kInputChunk) {}

    TLFNFileStream& Archive()
    {
        if (!z.archiveStream_)  // a volume that could not be opened
            throw EFatalUnzipError("The archive's volume is not open");
        return *z.archiveStream_;
    }
    bool SingleVolume() const { return z.endCentral_.ThisDisk == 0 && z.MultiMode() == mmNone; }

    // ---- input routine ----
    size_t Fill(uint8_t* buf, size_t max) override
    {
        size_t got = ReadData(buf, max);
        if (got && cur.IsEncrypted()) {
            if (aes)
                aesCipher.Decrypt(buf, got);
            else
                crypt.Decrypt(buf, got);
        }
        return got;
    }

    // Up to max of the entry's bytes not yet read, as they are stored.
    size_t ReadData(uint8_t* buf, size_t max)
    {
        if (remaining <= 0)
            return 0;
        z.CheckCancel();
        size_t len = size_t(std::min<int64_t>(int64_t(max), remaining));
        remaining -= int64_t(len);
        size_t got = Archive().Read(buf, len);
        if (got < len) {
            if (z.endCentral_.ThisDisk == 0 || !z.OnGetNextDisk)
                throw EFatalUnzipError();
            while (got < len) {
                z.LoadDisk(z.currentDisk_ + 2);
                size_t more = Archive().Read(buf + got, len - got);
                got += more;
            }
        }
        return got;
    }

    // ---- output routine ----
    // Output stops at the declared size: the bytes past it are never
    // written, and the entry is then refused. Cancel is checked here too,
    // not only when input is read: a decoder may turn all of its input
    // into output before it asks for more (a bzip2 block is up to 900 kB).
    void Put(const uint8_t* data, size_t n) override
    {
        uint64_t room = cur.UncompressedSize - written;
        size_t fits = n > room ? size_t(room) : n;
        if (fits) {
            if (out)
                out->Write(data, fits);
            if (linkText)
                linkText->append(reinterpret_cast<const char*>(data), fits);
            runningCrc = CrcUpdate(runningCrc, data, fits);
            for (size_t done = 0; done < fits;) {
                size_t piece = std::min(fits - done, kProgressPiece);
                written += piece;
                done += piece;
                if (z.OnFilePercentDone)
                    z.OnFilePercentDone(&z, TotalPercent(int64_t(written), int64_t(cur.UncompressedSize)));
                if (z.OnTotalPercentDone) {
                    bytesDone += int64_t(piece);
                    z.OnTotalPercentDone(&z, TotalPercent(bytesDone, totalBytes));
                }
            }
            z.CheckCancel();
        }
        if (fits < n)
            throw EBiggerThanUncompressed();
    }

    void CopyStored()
    {
        for (;;) {
            size_t n = Fill(input.data(), input.size());
            if (n == 0)
                break;
            Put(input.data(), n);
        }
    }

    // Runs the decoder of a known method over the current entry's data;
    // answers its status. The method is passed in, as it is not always the
    // one in the header.
    int Decode(uint16_t method)
    {
        switch (method) {
        case 0:
            CopyStored();
            return dsOk;
        case 1:
            return Unshrink(*this, *this);
        case 2: case 3: case 4: case 5:
            return Unreduce(*this, *this, method - 1, cur.UncompressedSize);
        case 6:
            return Explode(*this, *this, cur.GeneralFlags, uint32_t(remaining), cur.UncompressedSize);
        case 8:
            return Inflate(*this, *this);
        case 9:
            return Inflate64(*this, *this);
        default:
            if (TMethodDecodeFn decode = LibraryDecoder(method))
                return decode(*this, *this, {cur.UncompressedSize, cur.GeneralFlags});
            return dsBadData;  // not reached: callers decode known methods only
        }
    }

    // The method of the entry's data once decrypted.
    uint16_t DataMethod() const { return aes ? aes->Method : cur.CompressionMethod; }

    // An AES entry's field, from its central header or else its local one;
    // empty text when it is sound, else what is wrong.
    std::string TakeAesField(const TLocalHeader& local)
    {
        aes = FindAesField(cur.ExtraField);
        if (!aes)
            aes = FindAesField(std::string_view(local.nameAndExtra).substr(local.NameLength()));
        if (!aes)
            return "an AES entry without a valid AES extra field (0x9901)";
        if (!cur.IsEncrypted())
            return "an AES entry not marked as encrypted";
        if (cur.CompressedSize < int64_t(AesOverhead(TAesStrength(aes->Strength))))
            return "the AES data are shorter than their salt, verifier and authentication code";
        return {};
    }

    // The salt and the 2-byte verifier in front of AES data; false when the
    // password loop gives up. On success the cipher is keyed and the
    // authentication code behind the data is left out of what Fill reads.
    bool CheckAesPassword(int index)
    {
        const TAesStrength strength = TAesStrength(aes->Strength);
        const size_t saltLen = AesSaltLength(strength), headLen = saltLen + kAesVerifierLength;
        for (;;) {
            uint8_t head[16 + kAesVerifierLength] = {};
            size_t got = ReadData(head, headLen);
            if (got == headLen) {
                auto verifier = aesCipher.Start(z.Password, strength, std::span(head, saltLen));
                if (verifier[0] == head[saltLen] && verifier[1] == head[saltLen + 1]) {
                    remaining -= int64_t(kAesAuthCodeLength);
                    return true;
                }
            }
            if (!OtherPasswordGiven(index))
                return false;
            Archive().Seek(-int64_t(got), TSeekOrigin::Current);
            remaining += int64_t(got);
        }
    }

    // After the decoder: the encrypted bytes it left unread are
    // authenticated too, then the code behind them is compared.
    bool AesCodeMatches()
    {
        while (Fill(input.data(), input.size()) > 0) {
        }
        uint8_t code[kAesAuthCodeLength];
        remaining = int64_t(kAesAuthCodeLength);
        if (ReadData(code, sizeof code) != sizeof code)
            return false;
        return AesAuthCodesEqual(aesCipher.AuthCode(), code);
    }

    // Asks for another password (OnBadPassword) and takes it; false when
    // none other is given.
    bool OtherPasswordGiven(int index)
    {
        std::string newPassword = z.Password;
        if (z.OnBadPassword)
            z.OnBadPassword(&z, index, newPassword);
        if (newPassword == z.Password)
            return false;
        z.Password = newPassword;
        return true;
    }

    // The 12-byte header check; false when the password loop gives up.
    bool CheckPassword(int index)
    {
        if (aes)
            return CheckAesPassword(index);
        uint8_t check = cur.HasDataDescriptor() ? uint8_t(cur.DosDateTime >> 8) : uint8_t(cur.Crc32 >> 24);
        for (;;) {
            uint8_t head[kEncryptHeaderSize] = {};
            size_t got = Archive().Read(head, kEncryptHeaderSize);
            remaining -= kEncryptHeaderSize;
            crypt.InitKeys(z.Password);
            crypt.Decrypt(head, got);
            if (got == size_t(kEncryptHeaderSize) && head[11] == check)
                return true;
            if (!OtherPasswordGiven(index))
                return false;
            Archive().Seek(-int64_t(got), TSeekOrigin::Current);
            remaining += kEncryptHeaderSize;
        }
    }

    void Failed(int index, const std::string& message)
    {
        --result;
        if (z.OnEntryError)
            z.OnEntryError(&z, index, message);
    }

    // The folder below the destination where the entry's stored directory
    // goes ('/'-separated, ending in '/'; empty for the destination).
    std::string RelativeFolder() const
    {
        if (!z.RecreateDirs || cur.Directory().empty())
            return {};
        std::string p = cur.Directory();
        if (!z.rootDir_.empty() && StartsWithNoCase(p, z.rootDir_))
            p = p.substr(z.rootDir_.size());
        return SafeRelativeDir(p);
    }

    // Overlapping entries are refused before anything is written. Each
    // entry's data occupy at least its local header's fixed part, its name
    // and its compressed bytes from its local header on; in a single-volume
    // archive every entry lies in the one file, whatever its disk number
    // says. An entry that runs past the end of the file is left to fail on
    // its own.
    void RefuseOverlaps()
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
                throw EOverlappingEntries(Shown(*reach->entry), Shown(*s.entry));
            if (!reach || s.end > reach->end)
                reach = &s;
        }
    }

    void ExtractEntry(int index)
    {
        retry = false;
        cur.Assign(z.ViewEntry(index));
        try {
            if (cur.FileName().empty())
                FolderEntry(index);
            else
                FileEntry(index);
        } catch (const EFileError& e) {
            Failed(index, e.what());
        } catch (const EFatalUnzipError& e) {
            Failed(index, e.what());
        } catch (const EStreamError& e) {
            Failed(index, e.what());
        } catch (const EAesError& e) {
            Failed(index, e.what());
        }
        out = nullptr;
        linkText = nullptr;
    }

    void FolderEntry(int index)
    {
        if (cur.FullName().find('\0') != std::string::npos)
            return Failed(index, "Refused: the name holds a NUL byte");
        if (cur.CompressedSize > 0 || cur.UncompressedSize > 0)
            return Failed(index, "A folder entry holding " + std::to_string(cur.UncompressedSize) +
                                     " bytes of data: the data cannot be placed");
        if (cur.IsEncrypted())
            return Failed(index, "Damaged: an encrypted folder entry");
        std::string rel;
        if (!testOnly && z.RecreateDirs) {
            rel = RelativeFolder();
            tree->CheckLength(rel);
            tree->Folder(rel, true);
            if (!rel.empty()) {
                mode_t mode = z.RetainAttributes ? StoredUnixMode(cur) : 0;
                if ((mode & S_IFMT) != S_IFDIR && (mode & S_IFMT) != 0)
                    mode = 0;
                folders.push_back({rel, mode & 07777, EntryTime(cur)});
            }
        }
        if (z.RecreateDirs && z.OnStartUnZip) {
            bool skip = false;
            z.OnStartUnZip(&z, index, testOnly ? std::string() : tree->Base() + rel, skip);
        }
    }

    void FileEntry(int index)
    {
        // what the central record alone shows
        if (cur.FullName().find('\0') != std::string::npos)
            return Failed(index, "Refused: the name holds a NUL byte");
        const bool aesEntry = cur.CompressionMethod == kMethodAes && AesAvailable();
        aes.reset();
        if (!aesEntry && !KnownMethod(cur.CompressionMethod)) {
            z.Ui().MessageBox("Unknown Compression Method", "Zip Error", TMsgButtons::Ok, TMsgIcon::Error);
            return Failed(index, UnknownMethodText(cur.CompressionMethod));
        }
        if (cur.BadZip64)
            return Failed(index, "Damaged: the ZIP64 extra field lacks the sizes or offset its header leaves to it");
        if (!aesEntry && cur.IsEncrypted() && cur.CompressedSize < kEncryptHeaderSize)
            return Failed(index, "Damaged: the encrypted data are shorter than their 12-byte header");
        bool link = IsSymbolicLink(cur);
        if (link && cur.UncompressedSize > kMaxLinkTarget)
            return Failed(index, "Damaged: a link target of " + std::to_string(cur.UncompressedSize) + " bytes");

        // the local header in front of the data
        if (z.MultiMode() != mmNone && int64_t(cur.DiskNumberStart) != z.currentDisk_)
            z.LoadDisk(int(cur.DiskNumberStart) + 1);
        TLocalHeader local;
        std::string damage = ReadLocalHeader(Archive(), cur, local);
        if (!damage.empty())
            return Failed(index, "Damaged: " + damage);
        if (aesEntry) {
            damage = TakeAesField(local);
            if (!damage.empty())
                return Failed(index, "Damaged: " + damage);
            if (!KnownMethod(aes->Method)) {
                z.Ui().MessageBox("Unknown Compression Method", "Zip Error", TMsgButtons::Ok, TMsgIcon::Error);
                return Failed(index, UnknownMethodText(aes->Method) + " inside AES");
            }
        }
        if (archiveSize >= 0 && Archive().Position() + cur.CompressedSize > archiveSize)
            return Failed(index, "Damaged: the data run past the end of the archive");

        // the destination
        std::string rel = RelativeFolder();
        const std::string& name = cur.FileName();
        std::string fname = cur.FullName();
        if (!testOnly) {
            if (name == "." || name == "..")
                return Failed(index, "Not a file name: \"" + Shown(cur) + "\"");
            tree->CheckLength(rel + name);
            fname = tree->Base() + rel + name;
        }

        remaining = cur.CompressedSize;
        if (cur.IsEncrypted() && !CheckPassword(index)) {
            if (z.OnSkippingFile)
                z.OnSkippingFile(&z, srBadPassword, index);
            --result;
            return;
        }

        TOwnedFd chosen;  // the folder of a name a prompt handler gave
        std::string leaf = name;
        if (!testOnly && z.OverwriteMode != Always) {
            int dirFd = tree->Folder(rel, false);
            struct stat st;
            if (dirFd >= 0 && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                bool overwrite = false;
                std::string asked = fname;
                if (z.OverwriteMode == Prompt) {
                    if (z.OnPromptForOverwrite)
                        z.OnPromptForOverwrite(&z, overwrite, index, fname);
                    else
                        overwrite = z.Ui().MessageBox("Replace existing file " + z.EntryFileName(index) + "?",
                                                      "File Exists Alert", TMsgButtons::YesNo,
                                                      TMsgIcon::Question) == TMsgResult::Yes;
                }
                if (!overwrite) {
                    if (z.OnSkippingFile)
                        z.OnSkippingFile(&z, srNoOverwrite, index);
                    --result;
                    return;
                }
                if (fname != asked) {
                    std::string dir = ExtractFilePath(fname);
                    chosen.fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    if (chosen.fd < 0)
                        throw EFileError(SystemErrorText("Cannot create file", fname, errno));
                    leaf = ExtractFileName(fname);
                }
            }
        }

        int dirFd = -1;
        std::unique_ptr<TDestFile> file;
        std::string target;
        if (!testOnly) {
            dirFd = chosen.fd >= 0 ? chosen.fd : tree->Folder(rel, true);
            if (!link)
                file = std::make_unique<TDestFile>(dirFd, leaf, fname);
        }
        out = file.get();
        linkText = link ? &target : nullptr;
        written = 0;
        runningCrc = 0xFFFFFFFF;
        if (z.OnStartUnZip) {
            bool skip = false;
            z.OnStartUnZip(&z, index, fname, skip);
            if (skip)
                return;  // the unnamed file goes; an existing file stays as it was
        }

        int status = dsOk;
        bool tooBig = false;
        try {
            status = Decode(DataMethod());
        } catch (const EBiggerThanUncompressed&) {
            tooBig = true;
        }
        out = nullptr;
        linkText = nullptr;
        const bool authentic = !aes || AesCodeMatches();

        // An entry is good when the decoder ended cleanly, the decoded
        // length is the declared size and the CRC matches.
        std::string problem;
        if (!authentic)
            problem = "Damaged: the AES authentication code does not match the data";
        else if (tooBig)
            problem = "Damaged: the data decode to more than the declared " + std::to_string(cur.UncompressedSize) +
                      " bytes";
        else if (status != dsOk)
            problem = DecodeProblem(status);
        else if (written != cur.UncompressedSize)
            problem = "Damaged: the data decode to " + std::to_string(written) + " bytes, the header declares " +
                      std::to_string(cur.UncompressedSize);
        else if (link && (target.empty() || target.find('\0') != std::string::npos))
            problem = "Damaged: the link target is empty or holds a NUL byte";
        uint32_t crc = ~runningCrc;
        // AE-2 stores no CRC: the authentication code stands for it
        const bool crcChecked = !aes || aes->ChecksCrc();
        if (problem.empty() && (!crcChecked || crc == cur.Crc32)) {
            std::time_t mtime = EntryTime(cur);
            if (link && !testOnly)
                TDestFile::PlaceLink(dirFd, leaf, target, mtime, fname);
            else if (file)
                file->Finish(mtime, FileMode());
            if (z.OnEndUnZip)
                z.OnEndUnZip(&z, index, fname);
            return;
        }
        // A password that passes the check byte can still be wrong (one in
        // 256 does): the handler may offer another. Without one, the entry
        // fails for what was found, not as a wrong password. An AES entry
        // whose verifier passed but whose code fails was changed: no
        // password would mend it.
        if (cur.IsEncrypted() && !aes) {
            std::string newPassword = z.Password;
            if (z.OnBadPassword)
                z.OnBadPassword(&z, index, newPassword);
            if (newPassword != z.Password) {
                z.Password = newPassword;
                retry = true;
                return;
            }
        }
        if (!problem.empty())
            return Failed(index, problem);
        if (z.OnBadCRC)
            z.OnBadCRC(&z, crc, cur.Crc32, index);
        --result;
    }

    mode_t FileMode() const
    {
        mode_t mode = 0666;
        if (z.RetainAttributes) {
            mode_t stored = StoredUnixMode(cur);
            if (stored & 0777)
                mode = stored & 0777;
            if (cur.ExternalAttributes & 0x01)
                mode &= ~mode_t(0222);
        }
        return mode & ~umask;
    }

    // Folders get their stored modes and times once everything in them is
    // written, deepest first, so that neither a later file nor a folder
    // made read-only gets in the way.
    void SetFolderAttributes() noexcept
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
};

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

    int count = 0;
    for (int i = 0; i < EntryCount(); ++i) {
        TZipHeaderInfo& e = *sortedList_->Entry(i);
        e.Selected = DoAll;
        // a folder entry that carries data is never passed over in silence
        if (e.FileName().empty() && !RecreateDirs && e.CompressedSize == 0 && e.UncompressedSize == 0) {
            e.Selected = false;
            continue;
        }
        if (!e.Selected) {
            std::string name = e.FullName();
            for (const auto& pattern : FilesList)
                if (IsMatch(pattern, name)) {
                    e.Selected = true;
                    break;
                }
        }
        if (e.Selected) {
            ++count;
            run.totalBytes = int64_t(std::min<uint64_t>(uint64_t(run.totalBytes) + e.UncompressedSize, INT64_MAX));
        }
    }

    bool stopNow = false;
    if (OnStartUnZipInfo)
        OnStartUnZipInfo(this, count, run.totalBytes, stopNow);
    run.result = count;
    struct FolderFinisher {
        TExtractRun& run;
        ~FolderFinisher() { run.SetFolderAttributes(); }
    } finisher{run};
    if (count > 0 && !stopNow) {
        for (int i = 0; i < EntryCount(); ++i) {
            TZipHeaderInfo& e = *sortedList_->Entry(i);
            if (!e.Selected)
                continue;
            do
                run.ExtractEntry(i);
            while (run.retry);
        }
    }
    return run.result;
}

}  // namespace movrel
