#include "Zip64Extra.h"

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
    for (size_t at = 0; at + 4 <= extra.size();) {
        uint16_t tag = Get16(Bytes(extra) + at), len = Get16(Bytes(extra) + at + 2);
        if (at + 4 + len > extra.size())
            break;
        if (tag != kZip64ExtraTag) {
            at += 4 + size_t(len);
            continue;
        }
        const uint8_t* p = Bytes(extra) + at + 4;
        size_t left = len;
        bool whole = true;
        for (uint64_t* target : {uncompressed, compressed, offset}) {
            if (!target)
                continue;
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
    return TZip64Field::Absent;
}

std::string WithoutZip64Field(std::string_view extra)
{
    std::string out;
    size_t at = 0;
    while (at + 4 <= extra.size()) {
        uint16_t tag = Get16(Bytes(extra) + at), len = Get16(Bytes(extra) + at + 2);
        if (at + 4 + len > extra.size())
            break;
        if (tag != kZip64ExtraTag)
            out.append(extra.substr(at, 4 + size_t(len)));
        at += 4 + size_t(len);
    }
    out.append(extra.substr(at));
    return out;
}

std::string MakeZip64Field(const std::vector<uint64_t>& values, bool withDisk, uint32_t disk)
{
    if (values.empty() && !withDisk)
        return {};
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
