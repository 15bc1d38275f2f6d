// On-disk records: signatures, sizes and field offsets, little-endian.
#pragma once

#include <cstdint>
#include <cstring>

namespace movrel {

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint32_t kDataDescSig = 0x08074B50;
constexpr uint32_t kZip64EndSig = 0x06064B50;
constexpr uint32_t kZip64LocatorSig = 0x07064B50;

constexpr int kLocalSize = 30;
constexpr int kCentralSize = 46;
constexpr int kEndSize = 22;
constexpr int kEncryptHeaderSize = 12;
constexpr int kZip64EndSize = 56;     // the ZIP64 end record without its extensible data
constexpr int kZip64LocatorSize = 20;
// A classic field of all ones says that the value lies in the ZIP64 records.
constexpr uint32_t kEscape32 = 0xFFFFFFFFu;
constexpr uint16_t kEscape16 = 0xFFFFu;
constexpr uint16_t kZip64ExtraTag = 0x0001;
constexpr uint16_t kZip64Version = 45;  // version needed to extract a ZIP64 entry

// Local file header field offsets.
namespace lfh {
constexpr int Sig = 0, VersionNeeded = 4, Flags = 6, Method = 8, DosTime = 10, Crc = 14, CompSize = 18,
              UncompSize = 22, NameLen = 26, ExtraLen = 28;
}
// Central directory header field offsets.
namespace cdh {
constexpr int Sig = 0, VersionMadeBy = 4, VersionNeeded = 6, Flags = 8, Method = 10, DosTime = 12, Crc = 16,
              CompSize = 20, UncompSize = 24, NameLen = 28, ExtraLen = 30, CommentLen = 32, DiskStart = 34,
              IntAttr = 36, ExtAttr = 38, LocalOffset = 42;
}
// ZIP64 end of central directory record and its locator, field offsets.
namespace eocd64 {
constexpr int Sig = 0, RecordSize = 4, VersionMadeBy = 12, VersionNeeded = 14, ThisDisk = 16, CentralStartDisk = 20,
              EntriesThisDisk = 24, TotalEntries = 32, CentralSize = 40, CentralOffset = 48;
}
namespace loc64 {
constexpr int Sig = 0, EndDisk = 4, EndOffset = 8, TotalDisks = 16;
}
// End of central directory record field offsets.
namespace eocd {
constexpr int Sig = 0, ThisDisk = 4, CentralStartDisk = 6, EntriesThisDisk = 8, TotalEntries = 10,
              CentralSize = 12, CentralOffset = 16, CommentLen = 20;
}

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32); }
inline void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void Put64(uint8_t* p, uint64_t v)
{
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
}

}  // namespace movrel
