/*
 * Decodes a Targa file into a TPicture. The header is checked by image kind, an optional colour
 * map is read into ARGB entries, and the picture is allocated against what the remaining bytes
 * could describe. Pixels are then read raw or as run-length packets: the colour lambda converts
 * each one and put places it according to the descriptor's origin bits. Alpha follows the depth
 * and descriptor unless the footer's extension area denies it, or comes from the map's own
 * entries.
 */
#include "TgaReader.h"

#include <algorithm>
#include <cstring>

namespace movrel {

namespace {

constexpr size_t kHeaderSize = 18;
// The footer holds the extension area's offset first and ends with the signature; the extension
// area starts with its own size, 495.
constexpr size_t kFooterSize = 26;
constexpr size_t kExtensionSize = 495;

// 0..31 to 0..255, rounded to the nearest.
uint32_t Expand5(uint32_t c)
{
    // 16 gives (4080 + 15) / 31 = 132, while 0 and 31 map exactly to 0 and 255.
    return (c * 255 + 15) / 31;
}

// One stored pixel of `bytes` bytes as ARGB.
uint32_t TrueColour(const uint8_t* p, unsigned bytes, bool alpha)
{
    switch (bytes) {
    case 2: {
        // The 16-bit value is little-endian, with 5 bits each of red, green and blue; its top bit
        // is alpha only when alpha is asked for.
        uint32_t v = Le16(p);
        return Argb(alpha ? ((v & 0x8000) ? 255 : 0) : 255, Expand5(v >> 10 & 31), Expand5(v >> 5 & 31),
                    Expand5(v & 31));
    }
    // Stored bytes are blue, green, red, and the fourth is alpha only when alpha is true.
    case 3: return Argb(255, p[2], p[1], p[0]);
    default: return Argb(alpha ? p[3] : 255, p[2], p[1], p[0]);
    }
}

// Whether the footer's extension area says that the alpha bits hold no
// alpha (attributes type 0, 1 or 2).
bool FooterDeniesAlpha(const uint8_t* d, size_t size)
{
    // The signature ends the file, and the 18 compared bytes include the literal's terminating
    // nul.
    if (size < kHeaderSize + kFooterSize || std::memcmp(d + size - 18, "TRUEVISION-XFILE.", 18) != 0)
        return false;
    uint32_t ext = Le32(d + size - kFooterSize);
    // The area must lie between the header and the footer and begin with its own size.
    if (ext < kHeaderSize || uint64_t(ext) + kExtensionSize > size - kFooterSize || Le16(d + ext) != kExtensionSize)
        return false;
    // Byte 494, the area's last, is the attributes type.
    return d[ext + 494] <= 2;
}

}  // namespace

std::string ReadTga(const uint8_t* d, size_t size, TPicture& pic)
{
    pic = TPicture();
    if (size < kHeaderSize)
        return "not a Targa file";
    const unsigned idLength = d[0], mapType = d[1], type = d[2];
    const uint32_t mapFirst = Le16(d + 3), mapLength = Le16(d + 5);
    const unsigned mapBits = d[7];
    const uint32_t width = Le16(d + 12), height = Le16(d + 14);
    const unsigned depth = d[16], descriptor = d[17];
    // Bit 3 marks run-length encoding, so types 9 to 11 are the encoded forms of 1 to 3.
    const bool rle = type & 8;
    const unsigned kind = type & ~8u;  // 1 colour-mapped, 2 true-colour, 3 grey
    if (kind < 1 || kind > 3 || type > 11 || mapType > 1)
        return "not a Targa file";
    const bool mapped = kind == 1, grey = kind == 3;
    if (mapped && (mapType != 1 || (depth != 8 && depth != 16)))
        return "unsupported Targa colour map";
    if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
        return "unsupported Targa colour map entries (" + std::to_string(mapBits) + " bits)";
    if (kind == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return "unsupported Targa depth (" + std::to_string(depth) + " bits)";
    if (grey && depth != 8 && depth != 16)
        return "unsupported Targa grey depth (" + std::to_string(depth) + " bits)";

    const unsigned alphaBits = descriptor & 0x0F;
    // Colour-mapped pictures take their alpha from the map instead, through mapHasAlpha.
    const bool alpha = !mapped && !FooterDeniesAlpha(d, size) &&
                       ((depth == 32 && alphaBits > 0) || (depth == 16 && !grey && alphaBits > 0) ||
                        (grey && depth == 16));

    // The image ID field is skipped.
    size_t pos = kHeaderSize + idLength;
    if (pos > size)
        return "the file is too short for its header";
    // 15 or 16-bit entries take 2 bytes.
    const unsigned mapEntryBytes = (mapBits + 7) / 8;
    std::vector<uint32_t> map;
    if (mapType == 1) {
        // A map is skipped even when the kind does not use it, because it still sits before the
        // pixels.
        uint64_t mapSize = uint64_t(mapLength) * mapEntryBytes;
        if (pos + mapSize > size)
            return "the file is too short for its colour map";
        if (mapped) {
            bool mapAlpha = mapBits == 32 || (mapBits == 16 && alphaBits > 0);
            map.resize(mapLength);
            for (uint32_t i = 0; i < mapLength; ++i)
                map[i] = TrueColour(d + pos + size_t(i) * mapEntryBytes, mapEntryBytes, mapAlpha);
            // The map's alpha is saved in mapHasAlpha because AllocatePicture resets pic.
            for (uint32_t c : map)
                pic.HasAlpha = pic.HasAlpha || (c >> 24) != 255;
        }
        pos += size_t(mapSize);
    }

    // A packet of one header byte and one pixel gives at most 128 pixels.
    const unsigned bytes = (depth + 7) / 8;
    // 1000 bytes of 24-bit data give (333 + 1) * 128 = 42752 pixels at most.
    const uint64_t maxPixels = (uint64_t(size - pos) / bytes + 1) * 128;
    bool mapHasAlpha = pic.HasAlpha;
    std::string why = AllocatePicture(pic, width, height, maxPixels);
    if (!why.empty())
        return why;
    pic.HasAlpha = alpha || mapHasAlpha;

    auto colour = [&](const uint8_t* p) -> uint32_t {
        if (mapped) {
            // An index outside the map gives opaque black.
            uint32_t index = bytes == 1 ? p[0] : Le16(p);
            if (index < mapFirst || index - mapFirst >= map.size())
                return 0xFF000000u;
            return map[index - mapFirst];
        }
        if (grey)
            return Argb(bytes == 2 ? p[1] : 255, p[0], p[0], p[0]);
        return TrueColour(p, bytes, alpha);
    };

    const bool fromTop = descriptor & 0x20, fromRight = descriptor & 0x10;
    const uint64_t total = uint64_t(width) * height;
    auto put = [&](uint64_t k, uint32_t c) {
        // k counts pixels in stored order; the image is stored from the bottom row unless bit 5 is
        // set: width 10, height 4, k = 12 gives row 1, col 2, which lands at y = 2.
        uint32_t row = uint32_t(k / width), col = uint32_t(k % width);
        uint32_t y = fromTop ? row : height - 1 - row;
        uint32_t x = fromRight ? width - 1 - col : col;
        pic.Pixels[size_t(y) * width + x] = c;
    };

    uint64_t k = 0;
    while (k < total) {
        if (!rle) {
            if (pos + bytes > size)
                break;
            put(k++, colour(d + pos));
            pos += bytes;
            continue;
        }
        if (pos >= size)
            break;
        unsigned header = d[pos++];
        // The count is clipped to the pixels left, so a packet running past the picture writes
        // nothing outside it.
        uint64_t count = std::min<uint64_t>((header & 0x7F) + 1, total - k);
        // A run packet repeats one pixel count times, while a raw packet is followed by count
        // pixels.
        if (header & 0x80) {
            if (pos + bytes > size)
                break;
            uint32_t c = colour(d + pos);
            pos += bytes;
            for (uint64_t i = 0; i < count; ++i)
                put(k++, c);
        } else {
            for (uint64_t i = 0; i < count && pos + bytes <= size; ++i, pos += bytes)
                put(k++, colour(d + pos));
            // Data that ends inside a raw packet stops decoding; the pixels not reached stay
            // opaque black.
            if (pos + bytes > size && k < total)
                break;
        }
    }
    // Truncated data still answers "", with what was decoded and the rest black.
    return {};
}

}  // namespace movrel
