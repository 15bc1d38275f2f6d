/*
 * Walks an extra field record by record, reading each record's tag and size, to find one tag's
 * data or to copy the field without that tag.
 */
#include "ExtraFields.h"

#include "ZipFormat.h"

namespace movrel {

namespace {

const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

std::optional<std::string_view> FindExtraRecord(std::string_view extra, uint16_t tag)
{
    for (size_t p = 0; p + 4 <= extra.size();) {
        uint16_t id = Get16(Bytes(extra) + p), len = Get16(Bytes(extra) + p + 2);
        // A record whose size runs past the end stops the walk, so nothing after it is read as
        // records.
        if (p + 4 + len > extra.size())
            break;
        if (id == tag)
            return extra.substr(p + 4, len);
        p += 4 + size_t(len);
    }
    return std::nullopt;
}

std::string WithoutExtraRecord(std::string_view extra, uint16_t tag)
{
    std::string out;
    size_t p = 0;
    while (p + 4 <= extra.size()) {
        uint16_t id = Get16(Bytes(extra) + p), len = Get16(Bytes(extra) + p + 2);
        if (p + 4 + len > extra.size())
            break;
        if (id != tag)
            out.append(extra.substr(p, 4 + size_t(len)));
        p += 4 + size_t(len);
    }
    // Keeps whatever the walk left: a broken record and all after it, or a tail under 4 bytes. For
    // example, 10 bytes holding one 3-byte record leave 3 bytes, copied as they are.
    out.append(extra.substr(p));
    return out;
}

}  // namespace movrel
