// The random bytes of new encrypted entries (the traditional cipher's
// header, the AES salt). They come from the system's generator; tests
// install a seeded source to compare archives byte for byte. Called on the
// thread that writes the archive only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace movrel {

// Fills out; false when no random bytes could be had.
bool RandomBytes(std::span<uint8_t> out);

// Replaces the source (nullptr: the system's generator again).
using TRandomBytesFn = std::function<bool(std::span<uint8_t>)>;
void SetRandomBytesHook(TRandomBytesFn hook);

}  // namespace movrel
