// Inflate on any input, in both builds of its fast loop, into the window or
// into the sink's rooms; where zlib decodes the same bytes to their end, the
// output and status must be the same.
#include "FuzzIO.h"
#include "Inflate.h"

#include <zlib.h>

using namespace movrel;

namespace {

constexpr size_t kLimit = size_t{1} << 20;

// zlib's output, or false when zlib does not reach the end of the stream.
bool ZlibInflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    static uint8_t buf[kLimit];
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = buf;
    z.avail_out = static_cast<uInt>(kLimit);
    const int r = inflate(&z, Z_FINISH);
    out.assign(buf, buf + z.total_out);
    inflateEnd(&z);
    return r == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::TSource src(data + 1, size - 1, fuzz::Step(data[0]));
    // bit 6 of the first byte (which leaves the step as it is) picks the
    // plain build of the fast loop over the one for this processor
    SetInflateBmi2Allowed((data[0] & 0x40) == 0);
    // bit 7 has the sink offer rooms of 65600 bytes, a little more than the
    // smallest room the decoder takes, so that matches reach back across
    // their starts
    std::unique_ptr<fuzz::TSink> sinkHolder;
    if (data[0] & 0x80)
        sinkHolder = std::make_unique<fuzz::TRoomSink>(kLimit, 65600);
    else
        sinkHolder = std::make_unique<fuzz::TSink>(kLimit);
    fuzz::TSink& sink = *sinkHolder;
    int status;
    try {
        status = Inflate(src, sink);
    } catch (const EBiggerThanUncompressed&) {
        return 0;
    }
    std::vector<uint8_t> reference;
    if (ZlibInflate(data + 1, size - 1, reference) && (status != dsOk || sink.out != reference))
        __builtin_trap();
    return 0;
}
