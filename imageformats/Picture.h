// A decoded picture as the picture readers deliver it, and the one size
// check they all make before they allocate anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace movrel {

struct TPicture {
    uint32_t Width = 0;
    uint32_t Height = 0;
    // 0xAARRGGBB, rows from the top, each row from the left.
    std::vector<uint32_t> Pixels;
    // False when every pixel is opaque by the file's own format.
    bool HasAlpha = false;
};

// The most pixels a reader allocates (256 MiB of pixels): a header that
// claims more is refused, whatever the file holds.
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 26;

// Sizes pic for width x height pixels, all opaque black, when the picture
// is not empty, stays within kMaxPicturePixels and does not claim more
// pixels than maxProducible (what the file's data could describe at the
// format's best compression). Answers why not otherwise, else "".
std::string AllocatePicture(TPicture& pic, uint64_t width, uint64_t height, uint64_t maxProducible);

// Little-endian fields.
inline uint32_t Le16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
inline uint32_t Le32(const uint8_t* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace movrel
