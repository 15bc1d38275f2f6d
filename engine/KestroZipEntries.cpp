// The writer's work on single entries: compressing (and encrypting) one
// file, copying an unchanged entry, and the output routine.
#include "KestroZip.h"

#include "AesField.h"
#include "Crc32.h"
#include "DirSearch.h"
#include "DosDateTime.h"
#include "EntryNames.h"
#include "EngineErrors.h"
#include "FileUtils.h"
#include "LFNFileStream.h"
#include "RaiseEvent.h"
#include "ReadAt.h"
#include "LocalHeader.h"
#include "ExtraFields.h"
#include "Percent.h"
#include "TimeField.h"
#include "ZipFormat.h"
#include "ZipWriterOutput.h"
#include "EntryPacker.h"
#include "ZipSource.h"
#include "RandomBytes.h"
#include "crypto/AesCipher.h"
#include "deflate/Deflater.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace movrel {

namespace {

constexpr int kAttempts = 3;  // reads of a file that keeps changing before it is left out

// Thrown inside the writing of an entry whose local header has no ZIP64
// field when its data reach 4 GiB: the entry is written again with one.
struct TRedoAsZip64 {};

// Version 2.0, made on Unix.
constexpr uint16_t kMadeByUnix = (3 << 8) | 20;

// A name beyond ASCII is stored as UTF-8 with general purpose bit 11:
// unzip, 7-Zip and Python's zipfile all read it so. (Code page 437 bytes
// would reach the disk as Latin-1 or as raw bytes through the first two.)
void StoreNameAsUtf8IfNeeded(TZipHeaderInfo& e)
{
    std::string full = e.FullName();
    bool ascii = true;
    for (char c : full)
        if (uint8_t(c) >= 0x80)
            ascii = false;
    if (ascii || (e.GeneralFlags & kFlagUtf8))
        return;
    e.GeneralFlags |= kFlagUtf8;
    std::string fileName = e.FileName();
    e.SetFileName(fileName + "/");  // any other text: the stored name is built again below
    e.SetFileName(fileName);
}

}  // namespace

bool TKestroZip::ZipOneFile(int itemIndex)
{
    const std::string name = run_->items[size_t(itemIndex)].name;
    run_->fileBytesRead = 0;
    run_->currentFile = name;
    TEntryPacker* packer = run_->packer.get();
    TZipSource own;
    const TZipSource& source = packer ? packer->Begin(itemIndex, [this] { CheckCancel(); }) : own;
    if (!packer)
        own = OpenZipSource(name, StoreLinks, maxArchiveSize_);
    // with the packer, every way out but the data written drops the file's work
    struct DropUnlessTaken {
        TEntryPacker* packer;
        ~DropUnlessTaken()
        {
            if (packer && std::uncaught_exceptions() == 0)
                packer->Drop();
        }
    } drop{packer};

    switch (source.outcome) {
    case TZipSource::Failed:
        Raise(OnFileError, this, name, source.error);
        return false;
    case TZipSource::PassedOver:
        return false;
    case TZipSource::TooLarge:
        throw ELimitError("File too large for a Zip archive: " + name);
    case TZipSource::Ready:
        break;
    }
    std::unique_ptr<TZipHeaderInfo> work = NewEntryHeader(name, source);
    if (!work)
        return false;  // the folder the names are stored relative to: nothing to store
    if (!ConfirmEntry(*work, name, source.size))
        return false;

    if (source.folder || source.link) {
        WriteStoredData(*work, source.linkTarget);
        run_->bytesDone += source.size;
    } else if (packer) {
        drop.packer = nullptr;
        TPackedFile packed = AwaitPacked(*packer, source.size);
        WritePackedData(*work, packed);
    } else if (!WriteFileData(source.file->Get(), *work, source.size)) {
        Raise(OnFileError, this, name, "the file kept changing while it was read");
        return false;
    }
    // ResetArchiveBitOnZip: there is no archive bit to clear here.
    Raise(OnEndZip, this, name, work->UncompressedSize, uint64_t(work->CompressedSize), run_->outputPos);
    run_->pending = std::move(work);
    return true;
}

// The entry a file gets, before its data: made on Unix, the file's mode,
// times and size, and its stored name. Null when the name comes out
// empty.
std::unique_ptr<TZipHeaderInfo> TKestroZip::NewEntryHeader(const std::string& name, const TZipSource& source)
{
    const struct stat& st = source.st;
    auto work = std::make_unique<TZipHeaderInfo>();
    // Made on Unix: the high word holds the file's mode (with its type, so
    // folders and links are known as such), so other programs restore its
    // permissions and take its name as it is. The low byte holds the
    // MS-DOS attributes: every file counts as having its archive bit;
    // read-only is the owner's write permission.
    work->VersionMadeBy = kMadeByUnix;
    work->ExternalAttributes = (uint32_t(st.st_mode & 0xFFFF) << 16) | (source.folder ? 0x10 : 0x20) |
                               ((st.st_mode & S_IWUSR) ? 0 : 0x01);
    work->DosDateTime = NormalizeDosDateTime(TimeToDos(st.st_mtime));
    work->SetExtraField(TimeFieldBytes(st.st_mtime));  // the exact time, in UTC
    work->UncompressedSize = uint64_t(source.size);
    // known to need 64-bit sizes before a byte is written
    work->Zip64Local = uint64_t(source.size) >= kEscape32;
    bool outside = false;
    work->SetDirectory(StoredDirectoryOf(name, &outside));
    work->SetFileName(source.folder ? std::string() : ExtractFileName(name));
    if (work->FullName().empty())
        return nullptr;
    if (outside && !run_->toldOutside) {
        run_->toldOutside = true;
        Raise(OnNotice, this, "Names outside the current folder are stored from the first folder after their last "
                              "\"..\" (" + name + " as " + work->DisplayName() + ")");
    }
    StoreNameAsUtf8IfNeeded(*work);
    work->LocalHeaderOffset = uint64_t(run_->outputPos);
    work->InternalAttributes = 2;
    work->DiskNumberStart = 0;
    return work;
}

// A name the new archive already holds is refused (told through
// OnSkippingFile); the file's bytes leave the total.
bool TKestroZip::RefuseDuplicate(const TZipHeaderInfo& work, int64_t size)
{
    int position;
    if (!IsDuplicate(work, position))
        return false;
    if (OnSkippingFile) {
        // While the event runs, EntryList and the view stand for the new
        // archive's entries by name, which position indexes.
        WithEntriesShown(run_->nameIndex, [&] { OnSkippingFile(this, srNoOverwrite, position); });
    }
    run_->totalBytes -= size;
    return true;
}

// The duplicate check, then OnStartZip, which may skip the file or change
// its stored name (checked again). False when the file is not stored.
bool TKestroZip::ConfirmEntry(TZipHeaderInfo& work, const std::string& name, int64_t size)
{
    if (RefuseDuplicate(work, size))
        return false;
    bool skip = false;
    std::string before = work.FullName();
    Raise(OnStartZip, this, name, work, skip);
    if (skip) {
        run_->totalBytes -= size;
        return false;
    }
    if (work.FullName() != before) {
        StoreNameAsUtf8IfNeeded(work);
        if (RefuseDuplicate(work, size))
            return false;
    }
    return true;
}

// The file's data read and compressed here; an encrypted file that changed
// between the passes is read again, a few times. False when it kept
// changing.
bool TKestroZip::WriteFileData(int fd, TZipHeaderInfo& work, int64_t size)
{
    int64_t headerAt = run_->outputPos;
    int64_t doneBefore = run_->bytesDone;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        bool written = false;
        try {
            written = WriteEntryData(fd, work, size);
        } catch (const TRedoAsZip64&) {
            // grew past 4 GiB while it was read: written again from the
            // start with room for 64-bit sizes (this try does not count)
            run_->encrypting = false;
            run_->aesEncrypting = false;
            work.Zip64Local = true;
            --attempt;
        }
        if (written)
            return true;
        Rewind(headerAt);
        run_->bytesDone = doneBefore;
    }
    return false;
}

// Waits for the current file's data from the workers. Meanwhile the
// progress of its compression is raised as it moves, and a cancel is
// answered.
TPackedFile TKestroZip::AwaitPacked(TEntryPacker& packer, int64_t fileSize)
{
    const int64_t doneBefore = run_->bytesDone;
    uint64_t told = 0;
    auto tell = [&](uint64_t read) {
        if (read == told || StoreOnly)
            return;
        told = read;
        Raise(OnFilePercentDone, this, TotalPercent(int64_t(read), fileSize));
        Raise(OnTotalPercentDone, this, TotalPercent(doneBefore + int64_t(read), run_->totalBytes));
    };
    try {
        CheckCancel();
        while (!packer.Ready(std::chrono::milliseconds(50))) {
            tell(packer.BytesRead());
            CheckCancel();
        }
    } catch (...) {
        packer.Drop();
        throw;
    }
    TPackedFile packed = packer.Finish();
    if (packed.bytesCounted > 0) {
        told = 0;  // the final values are always raised, as the file's last read raises them
        tell(packed.bytesCounted);
    }
    run_->bytesDone = doneBefore + int64_t(packed.bytesCounted);
    return packed;
}

// Writes the local header, the data a worker made and the final header,
// encrypting here in the order of the entries. Over 4 GiB without room
// for 64-bit sizes, it is written again with it.
void TKestroZip::WritePackedData(TZipHeaderInfo& e, TPackedFile& packed)
{
    const int64_t headerAt = run_->outputPos;
    for (;;) {
        try {
            WritePackedOnce(e, packed);
            return;
        } catch (const TRedoAsZip64&) {
            run_->encrypting = false;
            run_->aesEncrypting = false;
            e.Zip64Local = true;
            Rewind(headerAt);
        }
    }
}

void TKestroZip::WritePackedOnce(TZipHeaderInfo& e, TPackedFile& packed)
{
    const TDeflateResult& r = packed.result;
    const int64_t headerAt = run_->outputPos;
    BeginFileEntry(e);
    if (UsesAes())
        WriteAesHeader();
    else if (!Password.empty())
        WriteEncryptionHeader(r.Crc32);
    if (!run_->entryZip64 && r.BytesIn >= kEscape32)
        throw TRedoAsZip64();
    packed.data->ReadBack([&](const uint8_t* data, size_t n) {
        write_out(data, n);
        CheckCancel();
    });
    EndFileData();
    FinishFileEntry(e, r, r.Crc32, r.BytesIn, headerAt);
}

// Writes the local header, the data and the final header. False when an
// encrypted entry's file changed between the CRC pass and the compression
// (the encryption header would not match); the caller rewinds and retries.
bool TKestroZip::WriteEntryData(int fd, TZipHeaderInfo& e, int64_t fileSize)
{
    const std::string& name = run_->currentFile;
    RestartSource(fd, name);
    int64_t headerAt = run_->outputPos;
    BeginFileEntry(e);
    const bool aes = UsesAes();

    bool encrypt = !Password.empty();
    uint32_t firstCrc = 0;
    uint64_t firstSize = 0;
    if (aes) {
        WriteAesHeader();  // AE-2 stores no CRC: no pass over the file first
    } else if (encrypt) {
        uint32_t crc = 0xFFFFFFFF;
        for (;;) {
            size_t n = ReadSourceBytes(fd, run_->ioBuffer.data(), run_->ioBuffer.size(), name);
            if (n == 0)
                break;
            crc = CrcUpdate(crc, run_->ioBuffer.data(), n);
            firstSize += n;
            CheckCancel();
        }
        firstCrc = ~crc;
        RestartSource(fd, name);
        WriteEncryptionHeader(firstCrc);
    }

    run_->fileBytesRead = 0;
    auto read = [&](uint8_t* buf, size_t max) -> size_t {
        size_t n = ReadSourceBytes(fd, buf, max, name);
        run_->fileBytesRead += int64_t(n);
        if (!run_->entryZip64 && uint64_t(run_->fileBytesRead) >= kEscape32)
            throw TRedoAsZip64();
        return n;
    };
    auto write = [&](const uint8_t* data, size_t n) { write_out(data, n); };
    auto progress = [&](size_t justRead, uint64_t entryBytes) {
        run_->bytesDone += int64_t(justRead);
        Raise(OnFilePercentDone, this, TotalPercent(int64_t(entryBytes), fileSize));
        Raise(OnTotalPercentDone, this, TotalPercent(run_->bytesDone, run_->totalBytes));
        CheckCancel();
    };
    TDeflateResult r;
    if (StoreOnly) {  // the bytes as they are, copied below
        r.Method = 0;
        r.CopySource = true;
        r.BytesIn = uint64_t(fileSize);
        r.InternalAttributes = 0;
    } else {
        r = run_->deflater->Compress(PackLevel, read, write, progress);
    }
    uint32_t crc = r.Crc32;
    uint64_t size = r.BytesIn;
    if (r.Method == 0 && r.CopySource) {
        // stored: the bytes as they are read now, to the file's end, with
        // their own CRC and size (a file that grew meanwhile is not cut)
        RestartSource(fd, name);
        uint32_t running = 0xFFFFFFFF;
        size = 0;
        for (;;) {
            size_t n = ReadSourceBytes(fd, run_->ioBuffer.data(), run_->ioBuffer.size(), name);
            if (n == 0)
                break;
            if (!run_->entryZip64 && size + n >= kEscape32)
                throw TRedoAsZip64();
            running = CrcUpdate(running, run_->ioBuffer.data(), n);
            write_out(run_->ioBuffer.data(), n);
            size += n;
            CheckCancel();
        }
        crc = ~running;
    }
    EndFileData();
    if (!aes && encrypt && (crc != firstCrc || size != firstSize))
        return false;
    FinishFileEntry(e, r, crc, size, headerAt);
    return true;
}

// The provisional local header of a file's entry (rewritten with the same
// length when its sizes are known); the entry's data follow it.
void TKestroZip::BeginFileEntry(TZipHeaderInfo& e)
{
    TLFNFileStream& out = run_->output->Stream();
    CheckRoom(e.LocalRecordSize());
    e.GeneralFlags &= uint16_t(~(1 | 2 | 4 | 8));
    if (!StoreOnly)
        e.GeneralFlags |= TDeflater::FlagBitsFor(PackLevel);
    e.Crc32 = 0xFFFFFFFF;
    e.CompressedSize = 0;
    if (UsesAes())
        PrepareAesEntry(e);
    e.WriteLocal(out);
    run_->outputPos = out.Position();
    run_->entryBytesOut = 0;
    run_->entryZip64 = e.Zip64Local;
}

// After the last byte of a file's data: the cipher stops (AES adds its
// authentication code).
void TKestroZip::EndFileData()
{
    run_->encrypting = false;
    if (UsesAes())
        WriteAesAuthCode();
}

// The entry's final CRC, sizes, method and flags, into its local header.
void TKestroZip::FinishFileEntry(TZipHeaderInfo& e, const TDeflateResult& r, uint32_t crc, uint64_t size,
                                 int64_t headerAt)
{
    if (!run_->entryZip64 && size >= kEscape32)
        throw TRedoAsZip64();
    e.Crc32 = crc;
    e.UncompressedSize = size;
    e.CompressedSize = run_->entryBytesOut;
    e.CompressionMethod = r.Method;
    e.InternalAttributes = r.InternalAttributes;
    e.GeneralFlags |= r.FlagBits;
    if (!Password.empty())
        e.GeneralFlags |= 1;
    if (UsesAes())
        MarkAesEntry(e);
    RewriteLocalHeader(e, headerAt);
}

// The local header at headerAt written again with the entry's final CRC,
// sizes and flags; writing goes on after the data.
void TKestroZip::RewriteLocalHeader(TZipHeaderInfo& e, int64_t headerAt)
{
    TLFNFileStream& out = run_->output->Stream();
    int64_t end = out.Position();
    out.Seek(headerAt, TSeekOrigin::Begin);
    e.WriteLocal(out);
    out.Seek(end, TSeekOrigin::Begin);
    run_->outputPos = end;
}

// A folder (no data) or a symbolic link (its target as data), stored:
// local header, data (encrypted when a password is set and there are
// data), final header.
void TKestroZip::WriteStoredData(TZipHeaderInfo& e, const std::string& data)
{
    TLFNFileStream& out = run_->output->Stream();
    int64_t headerAt = run_->outputPos;
    CheckRoom(e.LocalRecordSize() + data.size());
    e.GeneralFlags &= uint16_t(~(1 | 2 | 4 | 8));
    e.CompressionMethod = 0;
    e.Crc32 = Crc32Of(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    e.UncompressedSize = data.size();
    e.CompressedSize = 0;
    e.InternalAttributes = 0;
    bool encrypt = !Password.empty() && !data.empty();
    const bool aes = encrypt && UsesAes();
    if (aes)
        PrepareAesEntry(e);
    e.WriteLocal(out);
    run_->outputPos = out.Position();
    run_->entryBytesOut = 0;
    run_->entryZip64 = true;  // a link target or nothing: never near 4 GiB
    if (aes)
        WriteAesHeader();
    else if (encrypt)
        WriteEncryptionHeader(e.Crc32);
    if (!data.empty())
        write_out(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    run_->encrypting = false;
    if (aes)
        WriteAesAuthCode();
    e.CompressedSize = run_->entryBytesOut;
    if (encrypt)
        e.GeneralFlags |= 1;
    if (aes)
        MarkAesEntry(e);
    RewriteLocalHeader(e, headerAt);
}

// Ten random bytes, then bits 16-23 and 24-31 of the CRC, encrypted with
// the keys the password gives; the data continue with the same key state.
void TKestroZip::WriteEncryptionHeader(uint32_t crc)
{
    run_->crypt.InitKeys(Password);
    uint8_t header[kEncryptHeaderSize];
    if (!RandomBytes(std::span<uint8_t>(header, kEncryptHeaderSize - 2)))
        throw EZipError("The system's random generator gave no bytes for the encryption header");
    header[10] = uint8_t(crc >> 16);
    header[11] = uint8_t(crc >> 24);
    run_->encrypting = true;
    write_out(header, sizeof header);
}

bool TKestroZip::UsesAes() const
{
    return !Password.empty() && Encryption != zeTraditional;
}

namespace {

TAesStrength StrengthOf(TZipEncryption encryption)
{
    return encryption == zeAes128 ? TAesStrength::Aes128 : TAesStrength::Aes256;
}

}  // namespace

// The 0x9901 field goes into the extra field before the provisional local
// header, so that the header keeps its length when it is written again.
void TKestroZip::PrepareAesEntry(TZipHeaderInfo& e)
{
    TAesField field;
    field.Strength = uint8_t(StrengthOf(Encryption));
    e.SetExtraField(WithoutExtraRecord(e.ExtraField, kAesFieldTag) + AesFieldBytes(field));
}

// A fresh salt from the system's random generator and the password
// verifier, stored as they are; the data after them are encrypted.
void TKestroZip::WriteAesHeader()
{
    const TAesStrength strength = StrengthOf(Encryption);
    uint8_t salt[16];
    std::span<uint8_t> saltBytes(salt, AesSaltLength(strength));
    if (!RandomBytes(saltBytes))
        throw EAesError("The system's random generator gave no bytes for the AES salt");
    if (!run_->aesCipher)
        run_->aesCipher = std::make_unique<TAesEntryCipher>();
    auto verifier = run_->aesCipher->Start(Password, strength, saltBytes);
    write_out(saltBytes.data(), saltBytes.size());
    write_out(verifier.data(), verifier.size());
    run_->aesEncrypting = true;
}

void TKestroZip::WriteAesAuthCode()
{
    run_->aesEncrypting = false;
    TAesAuthCode code = run_->aesCipher->AuthCode();
    write_out(code.data(), code.size());
}

// Method 99 in the headers, the data's own method in the field; AE-2
// stores CRC 0 (the authentication code guards the data, and the CRC of
// the plain text would tell something about it).
void TKestroZip::MarkAesEntry(TZipHeaderInfo& e)
{
    TAesField field;
    field.Strength = uint8_t(StrengthOf(Encryption));
    field.Method = e.CompressionMethod;
    e.SetExtraField(WithoutExtraRecord(e.ExtraField, kAesFieldTag) + AesFieldBytes(field));
    e.CompressionMethod = kMethodAes;
    e.Crc32 = 0;
    e.VersionNeeded = kVersionNeededAes;
}

void TKestroZip::write_out(const uint8_t* data, size_t count)
{
    CheckRoom(count);
    if (!run_->entryZip64 && uint64_t(run_->entryBytesOut) + count >= kEscape32)
        throw TRedoAsZip64();
    TLFNFileStream& out = run_->output->Stream();
    if (run_->encrypting || run_->aesEncrypting) {
        run_->cryptBuffer.assign(data, data + count);
        if (run_->aesEncrypting)
            run_->aesCipher->Encrypt(run_->cryptBuffer.data(), count);
        else
            run_->crypt.Encrypt(run_->cryptBuffer.data(), count);
        out.WriteAll(run_->cryptBuffer.data(), count);
    } else {
        out.WriteAll(data, count);
    }
    run_->outputPos += int64_t(count);
    run_->entryBytesOut += int64_t(count);
}

// The comment of an entry copied unchanged, read from its central header
// when it was not loaded yet, so the new central header carries it.
void TKestroZip::LoadHeldComments(TZipHeaderInfo& copy, const TZipHeaderInfo& original)
{
    if (original.FileCommentLength == 0 || original.FileComment() || RebuiltFromLocal())
        return;
    TLFNFileStream& in = ArchiveStream();
    uint8_t h[kCentralSize];
    in.Seek(original.CentralHeaderOffset, TSeekOrigin::Begin);
    if (!in.ReadExact(h, kCentralSize) || Get32(h) != kCentralSig) {
        copy.SetFileComment(std::nullopt);
        return;
    }
    std::string text = ReadBytesAt(in, original.CentralHeaderOffset + kCentralSize + Get16(h + cdh::NameLen) +
                                           Get16(h + cdh::ExtraLen),
                                   Get16(h + cdh::CommentLen));
    copy.SetFileComment(text.empty() ? std::nullopt : std::optional<std::string>(text));
}

namespace {

// A record of the format begins at pos (or the file ends there): what
// must follow an entry's bytes.
bool RecordFollows(TLFNFileStream& in, int64_t pos, int64_t fileSize)
{
    if (pos == fileSize)
        return true;
    uint8_t sig[4];
    if (pos > fileSize - 4 || in.Seek(pos, TSeekOrigin::Begin) != pos || !in.ReadExact(sig, 4))
        return false;
    switch (Get32(sig)) {
    case kLocalSig:
    case kCentralSig:
    case kEndSig:
    case 0x06064B50:  // ZIP64 end record
    case 0x07064B50:  // ZIP64 end record locator
    case 0x05054B50:  // digital signature
    case 0x08064B50:  // archive extra data
        return true;
    default:
        return false;
    }
}

}  // namespace

// Where an entry's bytes end, never taken on trust: the data (with the
// data descriptor the flags announce) must be followed by another record
// or the end of the file. Sizes that central and local header agree on
// count as checked for an entry without a descriptor. When the central
// size does not check out, the local header's is tried, and for an entry
// with a descriptor the descriptor whose compressed size equals its
// distance from the data and which is followed by a record (sizes and CRC
// are then taken from it). False when no end checks out.
namespace {

// The length of the data descriptor at pos that belongs to an entry with
// this CRC and these sizes (-1 when none is there): 32-bit sizes, or
// 64-bit ones behind an entry in ZIP64 form; with or without its
// signature; and a record behind it.
int64_t DescriptorLengthAt(TLFNFileStream& in, int64_t fileSize, int64_t pos, uint32_t crc, uint64_t csize,
                           uint64_t usize)
{
    uint8_t d[24];
    if (pos < 0 || pos > fileSize - 12 || in.Seek(pos, TSeekOrigin::Begin) != pos)
        return -1;
    size_t got = in.Read(d, 24);
    bool sig = got >= 16 && Get32(d) == kDataDescSig;
    if (sig && RecordFollows(in, pos + 16, fileSize))
        return 16;
    if (sig && got == 24 && Get64(d + 8) == csize && RecordFollows(in, pos + 24, fileSize))
        return 24;
    if (got >= 12 && Get32(d) == crc && Get32(d + 4) == uint32_t(csize) && Get32(d + 8) == uint32_t(usize) &&
        RecordFollows(in, pos + 12, fileSize))
        return 12;
    if (got >= 20 && Get32(d) == crc && Get64(d + 4) == csize && Get64(d + 12) == usize &&
        RecordFollows(in, pos + 20, fileSize))
        return 20;
    return -1;
}

}  // namespace

bool TKestroZip::FindEntryEnd(TZipHeaderInfo& entry, const uint8_t* local, int64_t dataStart, int64_t nextLocal,
                              int64_t& dataSize, int64_t& descriptor)
{
    TLFNFileStream& in = ArchiveStream();
    const int64_t fileSize = in.Size();
    // Whether the data end after size bytes: their descriptor follows
    // there, or the next record does.
    auto endsAt = [&](int64_t size) -> bool {
        if (size < 0 || dataStart + size > fileSize)
            return false;
        int64_t at = dataStart + size;
        if (entry.HasDataDescriptor()) {
            int64_t d = DescriptorLengthAt(in, fileSize, at, entry.Crc32, uint64_t(entry.CompressedSize),
                                           entry.UncompressedSize);
            if (d > 0) {
                dataSize = size;
                descriptor = d;
                return true;
            }
        }
        if (!RecordFollows(in, at, fileSize))
            return false;
        dataSize = size;
        descriptor = 0;
        return true;
    };

    int64_t central = entry.CompressedSize;
    int64_t localSize = Get32(local + lfh::CompSize);
    bool agree = !entry.HasDataDescriptor() && localSize == central && Get32(local + lfh::Crc) == entry.Crc32;
    if (agree && dataStart + central <= fileSize) {
        dataSize = central;
        descriptor = 0;
        return true;
    }
    if (endsAt(central))
        return true;
    if (!entry.HasDataDescriptor() && localSize != central && endsAt(localSize)) {
        entry.CompressedSize = localSize;
        entry.UncompressedSize = Get32(local + lfh::UncompSize);
        entry.Crc32 = Get32(local + lfh::Crc);
        return true;
    }
    if (!entry.HasDataDescriptor())
        return false;
    return SearchDescriptor(entry, dataStart, nextLocal, dataSize, descriptor);
}

bool TKestroZip::SearchDescriptor(TZipHeaderInfo& entry, int64_t dataStart, int64_t nextLocal, int64_t& dataSize,
                                  int64_t& descriptor)
{
    TLFNFileStream& in = ArchiveStream();
    const int64_t fileSize = in.Size();
    int64_t stop = nextLocal > dataStart ? std::min(nextLocal, fileSize) : fileSize;
    std::vector<uint8_t>& buf = run_->ioBuffer;
    for (int64_t pos = dataStart; pos + 16 <= stop;) {
        in.Seek(pos, TSeekOrigin::Begin);
        size_t got = in.Read(buf.data(), size_t(std::min<int64_t>(int64_t(buf.size()), stop - pos)));
        if (got < 16)
            break;
        for (size_t i = 0; i + 16 <= got; ++i) {
            if (buf[i] != 'P' || Get32(&buf[i]) != kDataDescSig)
                continue;
            int64_t size = pos + int64_t(i) - dataStart;
            if (Get32(&buf[i + 8]) != uint32_t(size))
                continue;
            uint32_t crc = Get32(&buf[i + 4]);
            uint64_t usize = Get32(&buf[i + 12]);
            int64_t length = 16;
            if (!RecordFollows(in, pos + int64_t(i) + 16, fileSize)) {
                // the 64-bit form: sizes of 8 bytes each
                uint8_t wide[24];
                int64_t at = pos + int64_t(i);
                if (in.Seek(at, TSeekOrigin::Begin) != at || !in.ReadExact(wide, 24) ||
                    Get64(wide + 8) != uint64_t(size) || !RecordFollows(in, at + 24, fileSize))
                    continue;
                usize = Get64(wide + 16);
                length = 24;
            }
            if (usize > TZipHeaderInfo::kMaxZip64Value)
                continue;
            dataSize = size;
            descriptor = length;
            entry.Crc32 = crc;
            entry.CompressedSize = size;
            entry.UncompressedSize = usize;
            return true;
        }
        pos += int64_t(got) - 15;
        CheckCancel();
    }
    return false;
}

// Copies the local header, name, local extra field and data of an
// unchanged entry byte for byte (the local extra field with its own
// length), and a data descriptor after the data when there is one. False
// when the entry cannot be read whole and a repair is running (the entry
// is then left out); otherwise that is an error of the operation.
bool TKestroZip::CopyEntry(TZipHeaderInfo& entry, int64_t nextLocal)
{
    TLFNFileStream& in = ArchiveStream();
    TLFNFileStream& out = run_->output->Stream();
    auto damaged = [&]() -> bool {
        if (repairing_) {
            Rewind(run_->outputPos);
            return false;
        }
        throw EFatalUnzipError("The archive is damaged: the data of \"" + entry.DisplayName() +
                               "\" cannot be read (try repairing it)");
    };
    int64_t at = entry.LocalHeaderOffset;
    TLocalHeader local;
    if (!ReadLocalHeader(in, entry, local).empty())
        return damaged();
    const uint8_t* h = local.fixed;
    const std::string& nameAndExtra = local.nameAndExtra;
    int64_t dataStart = at + kLocalSize + int64_t(nameAndExtra.size());
    int64_t data = 0, descriptor = 0;
    if (!FindEntryEnd(entry, h, dataStart, nextLocal, data, descriptor))
        return damaged();
    in.Seek(dataStart, TSeekOrigin::Begin);
    int64_t rest = data + descriptor;
    CheckRoom(uint64_t(kLocalSize) + nameAndExtra.size() + uint64_t(rest));

    int64_t newOffset = run_->outputPos;
    out.WriteAll(h, kLocalSize);
    out.WriteAll(nameAndExtra.data(), nameAndExtra.size());
    while (rest > 0) {
        size_t want = size_t(std::min<int64_t>(rest, int64_t(run_->ioBuffer.size())));
        size_t got = in.Read(run_->ioBuffer.data(), want);
        if (got != want) {
            run_->outputPos = newOffset;
            return damaged();
        }
        out.WriteAll(run_->ioBuffer.data(), got);
        rest -= int64_t(got);
        if (rest > 0)
            CheckCancel();
    }
    run_->outputPos = out.Position();
    entry.LocalHeaderOffset = uint64_t(newOffset);
    entry.DiskNumberStart = 0;
    if (RebuiltFromLocal() && entry.ExtraField.empty())
        entry.SetExtraField(nameAndExtra.substr(Get16(h + lfh::NameLen)));
    return true;
}

}  // namespace movrel
