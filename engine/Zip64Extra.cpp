/*
 * Reads, strips and builds the ZIP64 extra record, using FindExtraRecord and WithoutExtraRecord to
 * find and remove it within an extra field.
 */
#include "Zip64Extra.h"

#include "ExtraFields.h"
#include "ZipFormat.h"

namespace movrel {

namespace {

const uint8_t* Bytes(std::string_view s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

}  // namespace

TZip64Field ReadZip64Field(std::string_view extra, uint64_t* uncompressed, uint64_t* compressed, uint64_t* offset,
                           uint32_t* disk)
{
    const std::optional<std::string_view> field = FindExtraRecord(extra, kZip64ExtraTag);
    if (!field)
        return TZip64Field::Absent;
    const uint8_t* p = Bytes(*field);
    size_t left = field->size();
    bool whole = true;
    // Values are packed only for the targets given, in order; a skipped value takes no room. With
    // only compressed and offset asked, they sit at bytes 0–7 and 8–15.
    for (uint64_t* target : {uncompressed, compressed, offset}) {
        if (!target)
            continue;
        // Once fewer than 8 bytes remain, this and every later value are missing, and each target
        // stays unchanged.
        if (left < 8) {
            whole = false;
            continue;
        }
        *target = Get64(p);
        p += 8;
        left -= 8;
    }
    if (disk) {
        if (left < 4)
            whole = false;
        else
            *disk = Get32(p);
    }
    return whole ? TZip64Field::Applied : TZip64Field::Short;
}

std::string WithoutZip64Field(std::string_view extra)
{
    return WithoutExtraRecord(extra, kZip64ExtraTag);
}

std::string MakeZip64Field(const std::vector<uint64_t>& values, bool withDisk, uint32_t disk)
{
    if (values.empty() && !withDisk)
        return {};
    // Two values plus a disk give len 20 and a 24-byte record with its tag and length.
    size_t len = values.size() * 8 + (withDisk ? 4 : 0);
    std::string out(4 + len, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
    Put16(p, kZip64ExtraTag);
    Put16(p + 2, uint16_t(len));
    p += 4;
    for (uint64_t v : values) {
        Put64(p, v);
        p += 8;
    }
    if (withDisk)
        Put32(p, disk);
    return out;
}

}  // namespace movrel
