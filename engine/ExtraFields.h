// The records of an extra field: a 2-byte tag, a 2-byte size, that many
// bytes of data, repeated. Reading stops at a record that runs past the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace movrel {

// The data of the first record with this tag; nullopt when there is none.
std::optional<std::string_view> FindExtraRecord(std::string_view extra, uint16_t tag);

// The extra field without the records of this tag (others as they were,
// bytes after a broken record too).
std::string WithoutExtraRecord(std::string_view extra, uint16_t tag);

}  // namespace movrel
