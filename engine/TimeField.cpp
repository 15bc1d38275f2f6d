/*
 * Reads and builds the extended timestamp extra field, dealing only with its modification time.
 */
#include "TimeField.h"

#include "ExtraFields.h"
#include "ZipFormat.h"

#include <limits>

namespace movrel {

std::optional<std::time_t> FindModificationTime(std::string_view extra)
{
    std::optional<std::string_view> data = FindExtraRecord(extra, kTimeFieldTag);
    // Needs the flags byte plus four time bytes, with flag bit 1 set.
    if (!data || data->size() < 5 || !(uint8_t((*data)[0]) & 1))
        return std::nullopt;
    // Sign-extends the stored 32 bits, so a time before 1970 comes back negative.
    return std::time_t(int32_t(Get32(reinterpret_cast<const uint8_t*>(data->data()) + 1)));
}

std::string TimeFieldBytes(std::time_t mtime)
{
    if (mtime < std::numeric_limits<int32_t>::min() || mtime > std::numeric_limits<int32_t>::max())
        return {};
    uint8_t b[9];
    Put16(b, kTimeFieldTag);
    // Data size 5: the flags byte and one time.
    Put16(b + 2, 5);
    b[4] = 1;
    Put32(b + 5, uint32_t(int32_t(mtime)));
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

}  // namespace movrel
