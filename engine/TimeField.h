// The extended timestamp extra field (tag 0x5455, "UT"): a flags byte, then
// for each flag set (1 modification, 2 access, 4 creation time) a signed
// 32-bit count of seconds since 1970 in UTC. A local header may carry all
// three; a central header carries the modification time alone. Unlike the
// MS-DOS time of the headers it does not depend on the time zone and keeps
// odd seconds.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace movrel {

constexpr uint16_t kTimeFieldTag = 0x5455;

// The modification time the field holds; nullopt without the field or
// without a modification time in it.
std::optional<std::time_t> FindModificationTime(std::string_view extra);

// The field with the modification time alone (flags 1): the same 9 bytes
// suit the local and the central header. Empty when the time does not fit
// the field's 32 bits.
std::string TimeFieldBytes(std::time_t mtime);

}  // namespace movrel
