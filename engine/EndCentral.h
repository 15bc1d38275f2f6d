// The end-of-central-directory record and the archive comment, with the
// ZIP64 end record and its locator in front of it when the values do not
// fit the classic record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace movrel {

class TLFNFileStream;

class TEndCentral {
public:
    static constexpr int kSearchWindow = 65528;

    uint32_t Signature = 0x06054B50;
    // The largest volume number taken from a ZIP64 record: more volumes
    // than any set holds, and small enough to count in an int.
    static constexpr uint32_t kMaxDisk = 0xFFFFFF;

    uint32_t ThisDisk = 0;
    uint32_t CentralStartDisk = 0;
    uint64_t EntriesThisDisk = 0;
    uint64_t TotalEntries = 0;
    uint64_t CentralSize = 0;
    uint64_t CentralOffset = 0;
    uint16_t CommentLength = 0;
    std::optional<std::string> Comment;
    int64_t CommentOffset = 0;
    bool CommentModified = false;
    // Where the record was found (not part of the record).
    int64_t RecordOffset = -1;
    // Where the ZIP64 end record was found (-1: none was read).
    int64_t Zip64RecordOffset = -1;
    // What is wrong with the ZIP64 records a locator announces (empty: all
    // is well, or there are none); the classic values stand then.
    std::string Zip64Problem;

    void Clear();
    void Assign(const TEndCentral& source);
    // Backward search over the last 65528 bytes; the last signature wins.
    // A ZIP64 locator right in front of the record leads to the ZIP64 end
    // record, whose values replace the classic ones.
    bool FindInStream(TLFNFileStream& stream);
    // Whether a value does not fit the classic record: the ZIP64 end record
    // and its locator are then written in front of it.
    bool NeedsZip64() const;
    // offsetBase: bytes in front of the archive that its offsets do not count.
    void WriteToStream(TLFNFileStream& stream, int64_t offsetBase = 0) const;
    bool HasComment() const { return CommentLength != 0; }
    uint32_t RecordSize() const
    {
        return (NeedsZip64() ? uint32_t(56 + 20) : 0u) + 22u + CommentLength;
    }
    // Where the central directory ends: at the ZIP64 end record when there
    // is one, else at this record.
    int64_t CentralEnd() const { return Zip64RecordOffset >= 0 ? Zip64RecordOffset : RecordOffset; }

private:
    void ReadZip64(TLFNFileStream& stream);
};

}  // namespace movrel
