/*
 * Reads and writes the end-of-central-directory record with its comment, and the ZIP64 end record
 * and locator. FindInStream scans the file's tail backward for the record, fills the fields and
 * bounds the comment to the file. It then calls ReadZip64, which replaces the counts and offsets
 * only when the ZIP64 record passes every check, and otherwise leaves a message in Zip64Problem.
 * WriteToStream writes the ZIP64 record and locator first when NeedsZip64 holds, then the classic
 * record with escape values for fields that overflow, then the comment.
 */
#include "EndCentral.h"

#include "LFNFileStream.h"
#include "ZipFormat.h"

#include <vector>

namespace movrel {

void TEndCentral::Clear()
{
    Signature = kEndSig;
    ThisDisk = CentralStartDisk = EntriesThisDisk = TotalEntries = 0;
    CentralSize = CentralOffset = 0;
    CommentLength = 0;
    Comment.reset();
    CommentOffset = 0;
    CommentModified = false;
    // -1 marks that no record has been found; CentralEnd falls back to this value when there is no
    // ZIP64 record.
    RecordOffset = -1;
    Zip64RecordOffset = -1;
    Zip64Problem.clear();
}

void TEndCentral::Assign(const TEndCentral& s)
{
    if (this == &s)
        return;
    Signature = s.Signature;
    ThisDisk = s.ThisDisk;
    CentralStartDisk = s.CentralStartDisk;
    EntriesThisDisk = s.EntriesThisDisk;
    TotalEntries = s.TotalEntries;
    CentralSize = s.CentralSize;
    CentralOffset = s.CentralOffset;
    CommentLength = s.CommentLength;
    CommentOffset = s.CommentOffset;
    RecordOffset = s.RecordOffset;
    Zip64RecordOffset = s.Zip64RecordOffset;
    Zip64Problem = s.Zip64Problem;
    // The comment is copied only when it is present and not empty. Its length is taken from the
    // string itself, so the length and the bytes always agree.
    if (s.Comment && s.CommentLength != 0) {
        Comment = s.Comment;
        CommentLength = uint16_t(Comment->size());
    } else {
        Comment.reset();
    }
}

bool TEndCentral::FindInStream(TLFNFileStream& stream)
{
    int64_t size = stream.Size();
    if (size < kEndSize)
        return false;
    // The window covers the whole file when the file is smaller than kSearchWindow.
    int64_t window = size < kSearchWindow ? size : kSearchWindow;
    std::vector<uint8_t> buf(static_cast<size_t>(window));
    stream.Seek(size - window, TSeekOrigin::Begin);
    if (!stream.ReadExact(buf.data(), buf.size()))
        return false;
    // The scan starts at the last position where a whole record fits and runs backward, so the
    // record nearest the end of the file wins.
    for (int64_t i = window - kEndSize; i >= 0; --i) {
        const uint8_t* p = buf.data() + i;
        // The first-byte test skips most positions before the 32-bit comparison.
        if (p[0] != 'P' || Get32(p) != kEndSig)
            continue;
        ThisDisk = Get16(p + eocd::ThisDisk);
        CentralStartDisk = Get16(p + eocd::CentralStartDisk);
        EntriesThisDisk = Get16(p + eocd::EntriesThisDisk);
        TotalEntries = Get16(p + eocd::TotalEntries);
        CentralSize = Get32(p + eocd::CentralSize);
        CentralOffset = Get32(p + eocd::CentralOffset);
        CommentLength = Get16(p + eocd::CommentLen);
        Comment.reset();
        // Converts the window index to a file offset; for example, size 100000, window 65528 and i
        // 60000 give 94472.
        RecordOffset = size - window + i;
        Zip64RecordOffset = -1;
        Zip64Problem.clear();
        // The comment is what follows the record, however long the field says
        // it is; never reach outside the file.
        int64_t after = size - (RecordOffset + kEndSize);
        // For example, a length field of 500 with only 10 bytes after the record gives
        // CommentLength 10.
        if (CommentLength > after)
            CommentLength = uint16_t(after);
        // The comment is taken to run to the end of the file.
        CommentOffset = size - CommentLength;
        ReadZip64(stream);
        return true;
    }
    return false;
}

// The locator sits right in front of the classic record. The ZIP64 end
// record is where the locator says, or, behind a program in front that
// the offsets do not count, right in front of the locator. Volume numbers
// and counts past what any archive holds count as damage, not as values.
void TEndCentral::ReadZip64(TLFNFileStream& stream)
{
    // This offset is negative when the record sits too near the start for a locator to fit in
    // front of it.
    const int64_t locatorAt = RecordOffset - kZip64LocatorSize;
    uint8_t loc[kZip64LocatorSize];
    if (locatorAt < 0 || stream.Seek(locatorAt, TSeekOrigin::Begin) != locatorAt ||
        !stream.ReadExact(loc, sizeof loc) || Get32(loc) != kZip64LocatorSig)
        return;
    const uint32_t endDisk = Get32(loc + loc64::EndDisk);
    const uint64_t stated = Get64(loc + loc64::EndOffset);
    const int64_t fileSize = stream.Size();
    uint8_t r[kZip64EndSize];
    // Accepts an offset only if the whole ZIP64 record fits before the locator, the seek lands
    // there and the signature matches. As a side effect it fills r.
    auto recordAt = [&](int64_t at) {
        return at >= 0 && at + kZip64EndSize <= locatorAt && stream.Seek(at, TSeekOrigin::Begin) == at &&
               stream.ReadExact(r, sizeof r) && Get32(r) == kZip64EndSig;
    };
    int64_t at = -1;
    // The stated offset is tried only when the locator names this disk and points inside the file.
    // Otherwise the record is looked for directly in front of the locator.
    if (endDisk == ThisDisk && stated < uint64_t(fileSize) && recordAt(int64_t(stated)))
        at = int64_t(stated);
    else if (recordAt(locatorAt - kZip64EndSize))
        at = locatorAt - kZip64EndSize;
    if (at < 0) {
        Zip64Problem = "the ZIP64 end record its locator points to is not there";
        return;
    }
    uint32_t thisDisk = Get32(r + eocd64::ThisDisk), startDisk = Get32(r + eocd64::CentralStartDisk);
    uint64_t total = Get64(r + eocd64::TotalEntries), here = Get64(r + eocd64::EntriesThisDisk);
    uint64_t size = Get64(r + eocd64::CentralSize), offset = Get64(r + eocd64::CentralOffset);
    // In one file no directory is larger than the file, and each entry
    // takes 46 bytes of it.
    const uint64_t limit = uint64_t(fileSize);
    const bool oneFile = thisDisk == 0;
    // Both caps keep offset and size within int64_t. An entry count above the directory's
    // capacity, or a per-disk count above the total, also rejects the record.
    if (thisDisk > kMaxDisk || startDisk > thisDisk || offset > (uint64_t(1) << 62) ||
        size > (uint64_t(1) << 62) || (oneFile && (size > limit || total > limit / kCentralSize)) ||
        here > total) {
        Zip64Problem = "the ZIP64 end record holds impossible values";
        return;
    }
    // The fields are replaced only after every check has passed, so a rejected record leaves the
    // classic values in place.
    ThisDisk = thisDisk;
    CentralStartDisk = startDisk;
    TotalEntries = total;
    EntriesThisDisk = here;
    CentralSize = size;
    CentralOffset = offset;
    Zip64RecordOffset = at;
}

bool TEndCentral::NeedsZip64() const
{
    // A value equal to the escape also needs ZIP64, because the escape in a classic field means
    // the real value is in the ZIP64 record.
    return ThisDisk >= kEscape16 || CentralStartDisk >= kEscape16 || EntriesThisDisk >= kEscape16 ||
           TotalEntries >= kEscape16 || CentralSize >= kEscape32 || CentralOffset >= kEscape32;
}

void TEndCentral::WriteToStream(TLFNFileStream& stream, int64_t offsetBase) const
{
    if (NeedsZip64()) {
        uint8_t z[kZip64EndSize + kZip64LocatorSize] = {};
        // The locator stores where the ZIP64 record starts, counted from the archive start and not
        // from the start of the stream.
        int64_t at = stream.Position() - offsetBase;
        Put32(z + eocd64::Sig, kZip64EndSig);
        // The size field counts the bytes after itself: the record size minus the 4-byte signature
        // and this 8-byte field.
        Put64(z + eocd64::RecordSize, kZip64EndSize - 12);
        Put16(z + eocd64::VersionMadeBy, (3 << 8) | kZip64Version);
        Put16(z + eocd64::VersionNeeded, kZip64Version);
        Put32(z + eocd64::ThisDisk, ThisDisk);
        Put32(z + eocd64::CentralStartDisk, CentralStartDisk);
        Put64(z + eocd64::EntriesThisDisk, EntriesThisDisk);
        Put64(z + eocd64::TotalEntries, TotalEntries);
        Put64(z + eocd64::CentralSize, CentralSize);
        Put64(z + eocd64::CentralOffset, CentralOffset);
        uint8_t* l = z + kZip64EndSize;
        Put32(l + loc64::Sig, kZip64LocatorSig);
        Put32(l + loc64::EndDisk, ThisDisk);
        Put64(l + loc64::EndOffset, uint64_t(at));
        // Disks are numbered from 0, so the total is the last disk's number plus one.
        Put32(l + loc64::TotalDisks, ThisDisk + 1);
        stream.WriteAll(z, sizeof z);
    }
    // only the values that do not fit are left to the ZIP64 record
    auto fit16 = [](uint64_t v) { return v >= kEscape16 ? kEscape16 : uint16_t(v); };
    auto fit32 = [](uint64_t v) { return v >= kEscape32 ? kEscape32 : uint32_t(v); };
    uint8_t r[kEndSize];
    Put32(r + eocd::Sig, kEndSig);
    Put16(r + eocd::ThisDisk, fit16(ThisDisk));
    Put16(r + eocd::CentralStartDisk, fit16(CentralStartDisk));
    Put16(r + eocd::EntriesThisDisk, fit16(EntriesThisDisk));
    Put16(r + eocd::TotalEntries, fit16(TotalEntries));
    Put32(r + eocd::CentralSize, fit32(CentralSize));
    Put32(r + eocd::CentralOffset, fit32(CentralOffset));
    // An absent or empty comment is written with a length field of 0, so no stray comment bytes
    // are announced.
    bool withComment = Comment && CommentLength != 0;
    Put16(r + eocd::CommentLen, withComment ? CommentLength : 0);
    stream.WriteAll(r, kEndSize);
    if (withComment)
        stream.WriteAll(Comment->data(), CommentLength);
}

}  // namespace movrel
