/*
 * Sizes a picture only after three checks in order: an empty size, the fixed pixel cap, then what
 * the file's data could produce. pic is reset first, so every refusal leaves it empty.
 */
#include "Picture.h"

namespace movrel {

std::string AllocatePicture(TPicture& pic, uint64_t width, uint64_t height, uint64_t maxProducible)
{
    pic = TPicture();
    if (width == 0 || height == 0)
        return "the picture has no pixels";
    uint64_t pixels = width * height;  // both below 2^17: no overflow
    if (pixels > kMaxPicturePixels)
        return "the picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
    // A maxProducible of 0 refuses every non-empty picture with the "too short" reason.
    if (pixels > maxProducible)
        return "the file is too short for a picture of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels";
    pic.Width = uint32_t(width);
    pic.Height = uint32_t(height);
    pic.Pixels.assign(size_t(pixels), 0xFF000000u);
    return {};
}

}  // namespace movrel
