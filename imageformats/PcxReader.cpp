/*
 * Decodes a PCX file into a TPicture in three stages: header checks and sizing, a palette, then
 * pixels. The palette comes from the header's 16 entries, or from the trailing 256-entry block for
 * 8-bit packed files. TPcxStream turns the data after the header into scan-line bytes, raw or
 * run-length decoded. Each line is then unpacked by one of three layouts: bit planes, packed
 * indices or byte planes. The stream carries a run across line boundaries, so lines must be read
 * in order from the top.
 */
#include "PcxReader.h"

#include <algorithm>

namespace movrel {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kVgaPaletteSize = 769;  // 0x0C and 256 RGB triples

// The image data as a stream of scan-line bytes; runs may cross lines.
class TPcxStream {
public:
    TPcxStream(const uint8_t* p, const uint8_t* end, bool rle) : m_p(p), m_end(end), m_rle(rle) {}

    // Fills out with the next n bytes; zeros where the data has ended.
    void Read(uint8_t* out, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            // A run still in progress is used first, so a run longer than the line continues into
            // the next Read.
            if (m_count == 0 && !Next()) {
                std::fill(out + i, out + n, uint8_t(0));
                return;
            }
            out[i] = m_value;
            --m_count;
        }
    }

private:
    bool Next()
    {
        if (m_p >= m_end)
            return false;
        uint8_t b = *m_p++;
        // In run-length mode, a byte with both top bits set is a count in its low six bits
        // followed by the value, so 0xC5 0x20 gives five bytes of 0x20; in raw mode every byte
        // stands for itself.
        if (m_rle && (b & 0xC0) == 0xC0) {
            if (m_p >= m_end)
                return false;
            m_count = b & 0x3F;
            m_value = *m_p++;
            // A zero-count run yields nothing, so the following byte is tried.
            return m_count > 0 || Next();
        }
        m_count = 1;
        m_value = b;
        return true;
    }

    const uint8_t* m_p;
    const uint8_t* m_end;
    bool m_rle;
    uint32_t m_count = 0;
    uint8_t m_value = 0;
};

}  // namespace

std::string ReadPcx(const uint8_t* d, size_t size, TPicture& pic)
{
    pic = TPicture();
    if (size < kHeaderSize || d[0] != 0x0A)
        return "not a PCX file";
    // Byte 65 is the plane count and bytes 66-67 the bytes per plane line.
    const unsigned version = d[1], encoding = d[2], bits = d[3], planes = d[65];
    const uint32_t xmin = Le16(d + 4), ymin = Le16(d + 6), xmax = Le16(d + 8), ymax = Le16(d + 10);
    const uint32_t bytesPerLine = Le16(d + 66);
    if (encoding > 1 || xmax < xmin || ymax < ymin)
        return "damaged PCX header";
    const bool planar = bits == 1 && planes >= 1 && planes <= 4;
    const bool packed = (bits == 2 || bits == 4 || bits == 8) && planes == 1;
    const bool rgb = bits == 8 && (planes == 3 || planes == 4);
    if (!planar && !packed && !rgb)
        return "unsupported PCX kind (" + std::to_string(bits) + " bits, " + std::to_string(planes) + " planes)";
    // The sizes are computed in 64 bits, because xmax - xmin + 1 can reach 65536.
    const uint64_t width = uint64_t(xmax) - xmin + 1, height = uint64_t(ymax) - ymin + 1;
    if (width * height > kMaxPicturePixels)
        return AllocatePicture(pic, width, height, 0);  // "too large", before anything else
    // Each plane line must hold width pixels at bits each: a width of 100 at 4 bits needs 400
    // bits, so at least 50 bytes.
    if (bytesPerLine == 0 || uint64_t(bytesPerLine) * 8 < width * bits)
        return "damaged PCX header (line length)";

    // One 2-byte run gives at most 63 bytes: no picture needs more pixels
    // than the data can describe at that rate.
    const size_t dataSize = size - kHeaderSize;
    const uint64_t lineBytes = uint64_t(bytesPerLine) * planes;
    // With 1000 RLE data bytes and 300 bytes per line: (500 + 1) * 63 = 31563 bytes, 31563 / 300 =
    // 105, plus 1 for a partial line gives 106 lines.
    const uint64_t maxLines = (encoding ? (uint64_t(dataSize) / 2 + 1) * 63 : uint64_t(dataSize)) / lineBytes + 1;
    // A maxProducible of 0 makes AllocatePicture refuse a picture taller than the data allows; a
    // smaller shortfall is filled with TPcxStream's zeros.
    std::string why = AllocatePicture(pic, width, height, maxLines >= height ? width * height : 0);
    if (!why.empty())
        return why;
    pic.HasAlpha = rgb && planes == 4;

    // palette: the header's 16 colours, or the 256 at the end of the file
    uint32_t palette[256];
    for (unsigned i = 0; i < 16; ++i)
        palette[i] = Argb(255, d[16 + 3 * i], d[17 + 3 * i], d[18 + 3 * i]);
    // Equal first two entries are taken as no palette, so black and white are used instead.
    if (planar && planes == 1 && palette[0] == palette[1]) {
        palette[0] = 0xFF000000u;  // a monochrome file without a usable palette
        palette[1] = 0xFFFFFFFFu;
    }
    if (packed && bits == 8) {
        const uint8_t* vga = d + size - kVgaPaletteSize;
        // The trailing block counts only from version 5 on, with its 0x0C marker and enough data
        // after the header; otherwise index i is the grey i, i, i.
        bool hasVga = version >= 5 && dataSize >= kVgaPaletteSize && vga[0] == 0x0C;
        for (unsigned i = 0; i < 256; ++i)
            palette[i] = hasVga ? Argb(255, vga[1 + 3 * i], vga[2 + 3 * i], vga[3 + 3 * i]) : Argb(255, i, i, i);
    }

    TPcxStream stream(d + kHeaderSize, d + size, encoding == 1);
    // A line holds every plane's bytes back to back, bytesPerLine each, including any padding past
    // the width.
    std::vector<uint8_t> line(lineBytes);
    for (uint32_t y = 0; y < pic.Height; ++y) {
        stream.Read(line.data(), line.size());
        uint32_t* out = pic.Pixels.data() + size_t(y) * pic.Width;
        for (uint32_t x = 0; x < pic.Width; ++x) {
            if (planar) {
                unsigned index = 0;
                for (unsigned k = 0; k < planes; ++k)
                    index |= ((line[k * bytesPerLine + x / 8] >> (7 - x % 8)) & 1u) << k;
                out[x] = palette[index];
            } else if (packed) {
                unsigned bit = x * bits;
                // Packed pixels fill each byte from its high bits: at 2 bits, x = 5 is bit 10, in
                // byte 1, shifted right by 8 - 2 - 2 = 4.
                unsigned index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                out[x] = palette[index];
            } else {
                // The byte planes are red, green and blue, plus alpha when there are four.
                out[x] = Argb(planes == 4 ? line[3 * bytesPerLine + x] : 255, line[x], line[bytesPerLine + x],
                              line[2 * bytesPerLine + x]);
            }
        }
    }
    return {};
}

}  // namespace movrel
