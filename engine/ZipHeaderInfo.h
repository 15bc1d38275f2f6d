// One archive entry: the central header's fields, the name split into
// Directory ("\" separators, ending in "\") and FileName, the file comment
// once loaded, and the selection mark of the current extraction.
#pragma once

#include "ObjectLists.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace movrel {

class TLFNFileStream;

class TZipHeaderInfo : public TObject {
public:
    uint16_t VersionMadeBy = 20;
    uint16_t VersionNeeded = 20;
    uint16_t GeneralFlags = 0;
    uint16_t CompressionMethod = 8;
    uint32_t DosDateTime = 0;
    uint32_t Crc32 = 0xFFFFFFFF;
    int64_t CompressedSize = 0;  // counted down while the entry is extracted
    uint64_t UncompressedSize = 0;
    uint16_t FileNameLength = 0;
    uint16_t ExtraFieldLength = 0;
    uint16_t FileCommentLength = 0;
    uint32_t DiskNumberStart = 0;
    uint16_t InternalAttributes = 1;
    uint32_t ExternalAttributes = 0x20;
    uint64_t LocalHeaderOffset = 0;
    int64_t CentralHeaderOffset = 0;  // where the central header was read; never written
    bool Selected = false;
    // The header leaves a value to its ZIP64 extra field, and the field
    // lacks it or holds a value past any file: the entry cannot be read.
    bool BadZip64 = false;
    // The local header carries a ZIP64 field with both sizes (an entry
    // the writer knew would reach 4 GiB); the central header then does too.
    bool Zip64Local = false;

    // The largest size or offset taken from a ZIP64 field: far past any
    // file, and small enough that sums and positions stay in range.
    static constexpr uint64_t kMaxZip64Value = uint64_t(1) << 62;

    // The extra-field bytes of the header this entry was read from (the
    // central header, or the local one after a scan), without the ZIP64
    // field, which is made anew for the values written. Written back with
    // the entry so that fields of other programs survive an update.
    std::string ExtraField;

    const std::string& FileName() const { return fileName_; }
    const std::string& Directory() const { return directory_; }
    std::string FullName() const { return directory_ + fileName_; }
    // The name as a person reads it, in messages: '/' separators.
    std::string DisplayName() const;
    const std::optional<std::string>& FileComment() const { return comment_; }

    void SetFileName(const std::string& text);
    void SetDirectory(const std::string& text);
    void SetFileComment(std::optional<std::string> text);
    // Directory and FileName from a path with "\" separators (split at the
    // last "\", or after a leading drive prefix "X:" when there is none).
    void SetPath(const std::string& path);
    // Sets the extra bytes and their length together.
    void SetExtraField(std::string bytes);

    // The bytes written as the name: what was read, until the name changes.
    const std::string& StoredName() const { return storedName_; }

    bool HasFileComment() const { return FileCommentLength != 0; }
    bool IsEncrypted() const { return GeneralFlags & 1; }
    bool HasDataDescriptor() const { return GeneralFlags & 8; }
    bool IsDirectory() const { return fileName_.empty(); }
    uint32_t LocalRecordSize() const { return 30u + FileNameLength + uint32_t(LocalExtra().size()); }
    uint32_t CentralRecordSize() const
    {
        return 46u + FileNameLength + uint32_t(CentralExtra().size()) + FileCommentLength;
    }

    // The ZIP64 fields written with the headers: in the central header the
    // values that do not fit its classic fields (and both sizes with
    // Zip64Local), in the local header both sizes with Zip64Local; empty
    // when everything fits.
    std::string Zip64CentralField() const;
    std::string Zip64LocalField() const;
    // The extra-field bytes written with each header.
    std::string CentralExtra() const { return Zip64CentralField() + ExtraField; }
    std::string LocalExtra() const { return Zip64LocalField() + ExtraField; }

    // Copies every field, the comment duplicated or made absent.
    void Assign(const TZipHeaderInfo& source);

    void FillFromCentral(const uint8_t* header46, const std::string& storedName, std::string extra);
    void FillFromLocal(const uint8_t* header30, const std::string& storedName, std::string_view extra = {});

    // Read a central header at the stream's position. nextVolume, when
    // given, is called once to continue on the next volume and answers the
    // new stream; that happens only when the bytes read so far are the start
    // of a header. False (stream back where it was) when no whole header is
    // there. With comment given, the file comment is read into it.
    bool ReadCentral(TLFNFileStream*& stream, const std::function<TLFNFileStream*()>& nextVolume = {},
                     std::string* comment = nullptr);
    // Read a local header, its name and extra field; the stream is left at
    // the entry's data.
    bool ReadLocal(TLFNFileStream& stream);
    void WriteCentral(TLFNFileStream& stream) const;
    void WriteLocal(TLFNFileStream& stream);

    // The 46 (30) bytes of the fixed part of a central (local) header.
    void EncodeCentral(uint8_t* out46) const;
    void EncodeLocal(uint8_t* out30) const;

private:
    void UpdateStoredName();
    bool CentralSizesEscaped() const;
    void SetNameFromStored(const std::string& stored, std::string_view extra);

    std::string fileName_;
    std::string directory_;
    std::string storedName_;
    std::optional<std::string> comment_;
};

}  // namespace movrel
