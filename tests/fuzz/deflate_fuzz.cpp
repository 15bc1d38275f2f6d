// Deflate round trip on any input: the input is compressed at the level its
// first byte picks, handed to the compressor in pieces of the size its second
// byte picks, and zlib's inflate must give the input back. The same input at
// the same level then goes through the same compressor after an entry at
// another level, and through a new one: all three outputs must be the same
// bytes, whatever the earlier entry left in the compressor's tables.
//
// Input: level byte (low digit: the level, next digit: the other entry's
// level), piece byte, copies byte, then the data. The data is repeated up to
// 64 times, one byte changed in each copy, so that inputs of a few KB reach
// past the window's slide and build long hash chains.
#include "deflate/Deflater.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace movrel;

namespace {

using TBytes = std::vector<uint8_t>;

struct TOutput {
    TBytes Data;
    TDeflateResult Result;
};

TOutput Compress(TDeflater& deflater, int level, const TBytes& in, size_t piece)
{
    TOutput out;
    size_t pos = 0;
    auto read = [&](uint8_t* buf, size_t max) {
        size_t n = std::min({max, piece, in.size() - pos});
        std::memcpy(buf, in.data() + pos, n);
        pos += n;
        return n;
    };
    auto write = [&](const uint8_t* data, size_t n) { out.Data.insert(out.Data.end(), data, data + n); };
    out.Result = deflater.Compress(level, read, write);
    if (out.Result.BytesIn != in.size()) __builtin_trap();
    if (out.Result.Method == 0 && out.Result.CopySource) out.Data = in;
    return out;
}

// The input back from the entry's data: as it is when stored, else zlib's inflate.
TBytes Restore(const TOutput& c, size_t size)
{
    if (c.Result.Method == 0) return c.Data;
    TBytes back(size + 1);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) __builtin_trap();
    z.next_in = const_cast<Bytef*>(c.Data.data());
    z.avail_in = uInt(c.Data.size());
    z.next_out = back.data();
    z.avail_out = uInt(back.size());
    const int r = inflate(&z, Z_FINISH);
    const size_t got = z.total_out;
    const size_t left = z.avail_in;
    inflateEnd(&z);
    if (r != Z_STREAM_END || left != 0) __builtin_trap();
    back.resize(got);
    return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const int level = data[0] % 10;
    const int otherLevel = data[0] / 10 % 10;
    const size_t piece = size_t(data[1]) * 37 + 1;
    const unsigned copies = 1 + data[2] % 64;
    TBytes in(data + 3, data + size);
    if (!in.empty()) {
        TBytes unit = in;
        for (unsigned k = 1; k < copies; ++k) {
            unit[(k * 7919) % unit.size()] ^= uint8_t(k);
            in.insert(in.end(), unit.begin(), unit.end());
        }
    }

    TDeflater reused;
    const TOutput first = Compress(reused, level, in, piece);
    if (Restore(first, in.size()) != in) __builtin_trap();
    uLong crc = crc32(0, in.data(), uInt(in.size()));
    if (first.Result.Crc32 != uint32_t(crc)) __builtin_trap();

    Compress(reused, otherLevel, TBytes(in.rbegin(), in.rend()), piece);
    const TOutput again = Compress(reused, level, in, piece);
    TDeflater fresh;
    const TOutput anew = Compress(fresh, level, in, 4096);
    if (again.Data != first.Data || anew.Data != first.Data) __builtin_trap();
    return 0;
}
