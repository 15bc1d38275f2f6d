/*
 * TZipHeaderInfo holds one entry's header fields and its name, split into directory_ (using '\\',
 * ending in '\\' when not empty) and fileName_, together with the stored name bytes. ReadCentral
 * and ReadLocal fill it from a stream through FillFromCentral and FillFromLocal. These take any
 * ZIP64 values into the plain fields and drop the ZIP64 record from ExtraField. WriteCentral and
 * WriteLocal derive the ZIP64 record and the all-ones classic fields afresh from the current
 * values. Changing a name part re-encodes storedName_ and FileNameLength.
 */
#include "ZipHeaderInfo.h"

#include "DosDateTime.h"
#include "EngineErrors.h"
#include "EntryNames.h"
#include "FileUtils.h"
#include "LFNFileStream.h"
#include "ZipFormat.h"
#include "Zip64Extra.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace movrel {

std::string TZipHeaderInfo::DisplayName() const
{
    return ToForwardSlashes(FullName());
}

void TZipHeaderInfo::UpdateStoredName()
{
    // EncodeStoredName may report that the name needs UTF-8. The flag is then added here but never
    // cleared, and a name longer than 0xFFFF bytes has only its first 0xFFFF written.
    bool utf8 = false;
    storedName_ = ToForwardSlashes(EncodeStoredName(directory_ + fileName_, utf8, GeneralFlags & kFlagUtf8));
    if (utf8)
        GeneralFlags |= kFlagUtf8;
    FileNameLength = uint16_t(storedName_.size() > 0xFFFF ? 0xFFFF : storedName_.size());
}

void TZipHeaderInfo::SetFileName(const std::string& text)
{
    // An unchanged name skips the re-encoding.
    if (text == fileName_)
        return;
    fileName_ = text;
    UpdateStoredName();
}

void TZipHeaderInfo::SetDirectory(const std::string& text)
{
    std::string dir = text;
    // A directory always ends in '\\': "a" becomes "a\\", while an empty one stays empty.
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    if (dir == directory_)
        return;
    directory_ = dir;
    UpdateStoredName();
}

namespace {

// Where a name with '\\' separators splits into directory and file name: at
// its last '\\', or after a leading drive prefix "X:" when there is no
// separator. Any other colon is an ordinary character of a name.
size_t NameCut(const std::string& name)
{
    // For example, "dir\\f" cuts at 3, "C:x" cuts at 1 (directory "C:", file "x"), and "a:b" with
    // no backslash cuts only because 'a' is a letter.
    size_t cut = name.rfind('\\');
    if (cut == std::string::npos && name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        cut = 1;
    return cut;
}

}  // namespace

void TZipHeaderInfo::SetPath(const std::string& path)
{
    size_t cut = NameCut(path);
    if (cut == std::string::npos) {
        SetDirectory("");
        SetFileName(path);
    } else {
        // The file name is set before the directory; each setter re-encodes the stored name on its
        // own.
        SetFileName(path.substr(cut + 1));
        SetDirectory(path.substr(0, cut + 1));
    }
}

void TZipHeaderInfo::SetNameFromStored(const std::string& stored, std::string_view extra)
{
    std::string name = DecodeStoredName(stored, GeneralFlags, VersionMadeBy, extra);
    // Stored names use '/'; inside this class '\\' is the separator.
    for (char& c : name)
        if (c == '/')
            c = '\\';
    size_t cut = NameCut(name);
    if (cut == std::string::npos) {
        directory_.clear();
        fileName_ = name;
    } else {
        directory_ = name.substr(0, cut + 1);
        // For "C:x" the directory "C:" becomes "C:\\", keeping the trailing-separator rule.
        if (directory_.back() == ':')
            directory_ += '\\';
        fileName_ = name.substr(cut + 1);
    }
    // The bytes read are kept as they were rather than re-encoded, so an untouched name is written
    // back unchanged.
    storedName_ = stored;
    FileNameLength = uint16_t(stored.size());
}

void TZipHeaderInfo::SetFileComment(std::optional<std::string> text)
{
    comment_ = std::move(text);
    // With no comment, the length is 0; a longer comment is cut to 0xFFFF bytes, with the length
    // to match.
    FileCommentLength = comment_ ? uint16_t(comment_->size() > 0xFFFF ? 0xFFFF : comment_->size()) : 0;
    if (comment_ && comment_->size() > 0xFFFF)
        comment_->resize(0xFFFF);
}

void TZipHeaderInfo::SetExtraField(std::string bytes)
{
    if (bytes.size() > 0xFFFF)
        bytes.resize(0xFFFF);
    ExtraField = std::move(bytes);
    ExtraFieldLength = uint16_t(ExtraField.size());
}

void TZipHeaderInfo::Assign(const TZipHeaderInfo& s)
{
    *this = s;  // every member is a value: the default copy takes each one
}

void TZipHeaderInfo::FillFromCentral(const uint8_t* h, const std::string& storedName, std::string extra)
{
    VersionMadeBy = Get16(h + cdh::VersionMadeBy);
    VersionNeeded = Get16(h + cdh::VersionNeeded);
    GeneralFlags = Get16(h + cdh::Flags);
    CompressionMethod = Get16(h + cdh::Method);
    DosDateTime = NormalizeDosDateTime(Get32(h + cdh::DosTime));
    Crc32 = Get32(h + cdh::Crc);
    CompressedSize = Get32(h + cdh::CompSize);
    UncompressedSize = Get32(h + cdh::UncompSize);
    FileCommentLength = Get16(h + cdh::CommentLen);
    DiskNumberStart = Get16(h + cdh::DiskStart);
    InternalAttributes = Get16(h + cdh::IntAttr);
    ExternalAttributes = Get32(h + cdh::ExtAttr);
    LocalHeaderOffset = Get32(h + cdh::LocalOffset);
    // The caller sets CentralHeaderOffset, as ReadCentral does after this.
    CentralHeaderOffset = 0;
    BadZip64 = false;
    Zip64Local = false;
    // the values whose classic fields hold all ones, from the ZIP64 field
    uint64_t usize = UncompressedSize, csize = uint64_t(CompressedSize), offset = LocalHeaderOffset;
    uint32_t disk = DiskNumberStart;
    // Any classic field holding all ones asks for its value from the ZIP64 record; only those
    // values are requested, in order.
    const bool escaped = usize == kEscape32 || csize == kEscape32 || offset == kEscape32 || disk == kEscape16;
    TZip64Field z = ReadZip64Field(extra, usize == kEscape32 ? &usize : nullptr,
                                   csize == kEscape32 ? &csize : nullptr, offset == kEscape32 ? &offset : nullptr,
                                   disk == kEscape16 ? &disk : nullptr);
    // a value left to a ZIP64 field that is not there is no value at all
    if (z == TZip64Field::Short || (z == TZip64Field::Absent && escaped) || usize > kMaxZip64Value || csize > kMaxZip64Value || offset > kMaxZip64Value ||
        disk > 0xFFFFFF) {
        BadZip64 = true;
    } else {
        UncompressedSize = usize;
        CompressedSize = int64_t(csize);
        LocalHeaderOffset = offset;
        DiskNumberStart = disk;
    }
    SetNameFromStored(storedName, extra);
    // The ZIP64 record is removed from ExtraField; writing builds a new one from the values.
    SetExtraField(WithoutZip64Field(extra));
    comment_.reset();
    Selected = false;
}

void TZipHeaderInfo::FillFromLocal(const uint8_t* h, const std::string& storedName, std::string_view extra)
{
    VersionMadeBy = 0;
    VersionNeeded = Get16(h + lfh::VersionNeeded);
    GeneralFlags = Get16(h + lfh::Flags);
    CompressionMethod = Get16(h + lfh::Method);
    DosDateTime = NormalizeDosDateTime(Get32(h + lfh::DosTime));
    Crc32 = Get32(h + lfh::Crc);
    CompressedSize = Get32(h + lfh::CompSize);
    UncompressedSize = Get32(h + lfh::UncompSize);
    // ExtraFieldLength keeps the local extra field's length even though ExtraField itself is
    // cleared.
    ExtraFieldLength = uint16_t(extra.size());
    FileCommentLength = 0;
    DiskNumberStart = 0;
    InternalAttributes = 0;
    ExternalAttributes = 0;
    LocalHeaderOffset = 0;
    CentralHeaderOffset = 0;
    BadZip64 = false;
    Zip64Local = false;
    ExtraField.clear();
    // A local ZIP64 field holds both sizes; a writer that put in only the
    // escaped ones is understood too.
    uint64_t usize = UncompressedSize, csize = uint64_t(CompressedSize);
    // Only an escaped size sends the reader to the ZIP64 record.
    if (usize == kEscape32 || csize == kEscape32) {
        TZip64Field z = ReadZip64Field(extra, &usize, &csize, nullptr, nullptr);
        // The retry asks for the escaped sizes only. If just usize is escaped and the record holds
        // 8 bytes, asking for both gives Short, and asking for usize alone gives Applied.
        if (z == TZip64Field::Short) {
            // The first read may already have written usize, so both sizes start again from the
            // header.
            usize = UncompressedSize;
            csize = uint64_t(CompressedSize);
            z = ReadZip64Field(extra, usize == kEscape32 ? &usize : nullptr, csize == kEscape32 ? &csize : nullptr,
                               nullptr, nullptr);
        }
        if (z == TZip64Field::Short || usize > kMaxZip64Value || csize > kMaxZip64Value) {
            BadZip64 = true;
        } else {
            UncompressedSize = usize;
            CompressedSize = int64_t(csize);
        }
    }
    SetNameFromStored(storedName, {});
    comment_.reset();
    Selected = false;
}

bool TZipHeaderInfo::ReadCentral(TLFNFileStream*& stream, const std::function<TLFNFileStream*()>& nextVolume,
                                 std::string* comment)
{
    // Keeps the start position so it can be restored when the read fails on this volume.
    int64_t p = stream->Position();
    int64_t at = p;  // where the header starts, on the volume where it starts
    bool switched = false;
    // Reads count bytes, going on at the start of the next volume once when
    // this one ends: a header may continue there, but only a header whose
    // bytes so far are one (its signature, or the part of it that was read).
    auto read = [&](uint8_t* out, size_t count, bool fixedPart) -> bool {
        size_t n = stream->Read(out, count);
        if (n == count)
            return true;
        if (!nextVolume || switched)
            return false;
        static constexpr uint8_t kSigBytes[4] = {'P', 'K', 1, 2};
        // A header is continued only when the bytes read so far match the signature's start. With
        // n 0, the compare covers no bytes and passes. A name or extra field may break anywhere.
        if (fixedPart && std::memcmp(out, kSigBytes, std::min<size_t>(n, 4)) != 0)
            return false;
        switched = true;
        // A header that begins right at the next volume's start lies at offset 0 there. Otherwise
        // at stays on the earlier volume.
        if (fixedPart && n == 0)
            at = 0;
        stream = nextVolume();
        // Only one switch is made; a second short read on the new volume fails.
        return stream->ReadExact(out + n, count - n);
    };
    uint8_t h[kCentralSize];
    bool ok = read(h, kCentralSize, true) && Get32(h) == kCentralSig;
    // A failed fixed part gives zero lengths, so no further bytes are read.
    uint16_t nameLen = ok ? Get16(h + cdh::NameLen) : 0, extraLen = ok ? Get16(h + cdh::ExtraLen) : 0;
    uint16_t commentLen = ok ? Get16(h + cdh::CommentLen) : 0;
    std::string name(nameLen, '\0'), extra(extraLen, '\0'), text(commentLen, '\0');
    ok = ok && read(reinterpret_cast<uint8_t*>(name.data()), nameLen, false) &&
         read(reinterpret_cast<uint8_t*>(extra.data()), extraLen, false);
    if (ok && commentLen) {
        // When the caller does not want the comment, it is skipped rather than read.
        if (comment)
            ok = read(reinterpret_cast<uint8_t*>(text.data()), commentLen, false);
        else
            stream->Seek(commentLen, TSeekOrigin::Current);
    }
    if (!ok) {
        // back where the header should have been (a volume left stays left:
        // its stream is gone)
        if (!switched)
            stream->Seek(p, TSeekOrigin::Begin);
        return false;
    }
    FillFromCentral(h, name, std::move(extra));
    // This is the header's offset on the volume where it starts, which after a mid-header switch
    // is not the stream's current volume.
    CentralHeaderOffset = at;
    if (comment)
        *comment = std::move(text);
    return true;
}

bool TZipHeaderInfo::ReadLocal(TLFNFileStream& stream)
{
    int64_t p = stream.Position();
    uint8_t h[kLocalSize];
    // A missing or wrong signature leaves the stream where it was.
    if (!stream.ReadExact(h, kLocalSize) || Get32(h) != kLocalSig) {
        stream.Seek(p, TSeekOrigin::Begin);
        return false;
    }
    uint16_t nameLen = Get16(h + lfh::NameLen), extraLen = Get16(h + lfh::ExtraLen);
    std::string name(nameLen, '\0'), extra(extraLen, '\0');
    if ((nameLen && !stream.ReadExact(name.data(), nameLen)) || (extraLen && !stream.ReadExact(extra.data(), extraLen))) {
        stream.Seek(p, TSeekOrigin::Begin);
        return false;
    }
    FillFromLocal(h, name, extra);
    // The offset is where the header began, taken before FillFromLocal reset it to 0.
    LocalHeaderOffset = uint64_t(p);
    return true;
}

bool TZipHeaderInfo::CentralSizesEscaped() const
{
    // Zip64Local forces both central size fields to be escaped, matching a local header that holds
    // them in its ZIP64 record.
    return Zip64Local || UncompressedSize >= kEscape32 || uint64_t(CompressedSize) >= kEscape32;
}

// Each value that does not fit its classic field goes into the ZIP64
// field, in the format's order; the classic field then holds all ones.
std::string TZipHeaderInfo::Zip64CentralField() const
{
    // For example, with UncompressedSize at 5 GiB and all else small, the record holds one value
    // (12 bytes in all), and only the uncompressed classic field holds all ones.
    std::vector<uint64_t> values;
    if (Zip64Local || UncompressedSize >= kEscape32)
        values.push_back(UncompressedSize);
    if (Zip64Local || uint64_t(CompressedSize) >= kEscape32)
        values.push_back(uint64_t(CompressedSize));
    if (LocalHeaderOffset >= kEscape32)
        values.push_back(LocalHeaderOffset);
    return MakeZip64Field(values, DiskNumberStart >= kEscape16, DiskNumberStart);
}

std::string TZipHeaderInfo::Zip64LocalField() const
{
    return Zip64Local ? MakeZip64Field({UncompressedSize, uint64_t(CompressedSize)}) : std::string();
}

void TZipHeaderInfo::EncodeCentral(uint8_t* h) const
{
    // zip64 raises the version needed to at least 45, while sizes alone decides which size fields
    // are escaped.
    const bool zip64 = CentralSizesEscaped() || LocalHeaderOffset >= kEscape32 || DiskNumberStart >= kEscape16;
    const bool sizes = CentralSizesEscaped();
    Put32(h + cdh::Sig, kCentralSig);
    Put16(h + cdh::VersionMadeBy, VersionMadeBy);
    Put16(h + cdh::VersionNeeded, zip64 ? std::max(VersionNeeded, kZip64Version) : VersionNeeded);
    Put16(h + cdh::Flags, GeneralFlags);
    Put16(h + cdh::Method, CompressionMethod);
    Put32(h + cdh::DosTime, DosDateTime);
    Put32(h + cdh::Crc, Crc32);
    Put32(h + cdh::CompSize, sizes && (Zip64Local || uint64_t(CompressedSize) >= kEscape32) ? kEscape32
                                                                                             : uint32_t(CompressedSize));
    Put32(h + cdh::UncompSize, sizes && (Zip64Local || UncompressedSize >= kEscape32) ? kEscape32
                                                                                     : uint32_t(UncompressedSize));
    Put16(h + cdh::NameLen, FileNameLength);
    // The extra length is the size of CentralExtra(), and WriteCentral writes those same bytes.
    Put16(h + cdh::ExtraLen, uint16_t(CentralExtra().size()));
    // Without a comment the length is 0, because WriteCentral then writes no comment bytes.
    Put16(h + cdh::CommentLen, comment_ ? FileCommentLength : 0);
    Put16(h + cdh::DiskStart, DiskNumberStart >= kEscape16 ? kEscape16 : uint16_t(DiskNumberStart));
    Put16(h + cdh::IntAttr, InternalAttributes);
    Put32(h + cdh::ExtAttr, ExternalAttributes);
    Put32(h + cdh::LocalOffset, LocalHeaderOffset >= kEscape32 ? kEscape32 : uint32_t(LocalHeaderOffset));
}

void TZipHeaderInfo::EncodeLocal(uint8_t* h) const
{
    Put32(h + lfh::Sig, kLocalSig);
    Put16(h + lfh::VersionNeeded, Zip64Local ? std::max(VersionNeeded, kZip64Version) : VersionNeeded);
    Put16(h + lfh::Flags, GeneralFlags);
    Put16(h + lfh::Method, CompressionMethod);
    Put32(h + lfh::DosTime, DosDateTime);
    Put32(h + lfh::Crc, Crc32);
    Put32(h + lfh::CompSize, Zip64Local ? kEscape32 : uint32_t(CompressedSize));
    Put32(h + lfh::UncompSize, Zip64Local ? kEscape32 : uint32_t(UncompressedSize));
    Put16(h + lfh::NameLen, FileNameLength);
    Put16(h + lfh::ExtraLen, uint16_t(LocalExtra().size()));
}

// The extra-field length written always equals the bytes that follow, and
// a comment length is written only with the comment's bytes.
void TZipHeaderInfo::WriteCentral(TLFNFileStream& stream) const
{
    std::string extra = CentralExtra();
    if (extra.size() > 0xFFFF)  // the ZIP64 field does not fit beside what is there
        throw ELimitError("The extra field of \"" + FullName() + "\" grows past 65535 bytes");
    uint8_t h[kCentralSize];
    EncodeCentral(h);
    stream.WriteAll(h, kCentralSize);
    stream.WriteAll(storedName_.data(), FileNameLength);
    stream.WriteAll(extra.data(), extra.size());
    // The condition matches the comment length EncodeCentral put in the header.
    if (comment_ && FileCommentLength)
        stream.WriteAll(comment_->data(), FileCommentLength);
}

void TZipHeaderInfo::WriteLocal(TLFNFileStream& stream)
{
    // The offset is recorded before writing, so it is where this header starts in the stream.
    LocalHeaderOffset = uint64_t(stream.Position());
    uint8_t h[kLocalSize];
    EncodeLocal(h);
    std::string extra = LocalExtra();
    stream.WriteAll(h, kLocalSize);
    stream.WriteAll(storedName_.data(), FileNameLength);
    stream.WriteAll(extra.data(), extra.size());
}

}  // namespace movrel
