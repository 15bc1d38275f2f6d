// The decoders beyond the classic set on any input: Deflate64 and the
// library decoders (bzip2, LZMA with and without its end marker, xz,
// Zstandard). The first byte picks the decoder, the second the input step;
// for LZMA of known size the next two bytes are the declared size. Every
// input must end in a status or the sink's size guard, never a crash;
// Deflate64 must decode a stream the same whether its input comes in steps
// or whole.
#include "FuzzIO.h"
#include "Inflate.h"
#include "MethodDecoders.h"

using namespace movrel;

namespace {

constexpr size_t kLimit = size_t{1} << 20;

// Runs the chosen decoder with the input handed out in the given steps;
// answers its status, or -1 when the sink's size guard stopped it.
int Run(unsigned which, const uint8_t* data, size_t size, size_t step, uint64_t declared, std::vector<uint8_t>& out)
{
    fuzz::TSource src(data, size, step);
    fuzz::TSink sink(kLimit);
    int status = -1;
    try {
        switch (which) {
        case 0: status = Inflate64(src, sink); break;
        case 1: status = Bunzip2(src, sink); break;
        case 2: status = UnLzma(src, sink, declared, true); break;
        case 3: status = UnLzma(src, sink, declared, false); break;
        case 4: status = UnXz(src, sink); break;
        default: status = UnZstd(src, sink); break;
        }
    } catch (const EBiggerThanUncompressed&) {
    }
    out = std::move(sink.out);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const unsigned which = data[0] % 6;
    const uint64_t declared = uint64_t(data[2]) | uint64_t(data[3]) << 8;
    std::vector<uint8_t> out;
    const int status = Run(which, data + 4, size - 4, fuzz::Step(data[1]), declared, out);
    if (status < -1 || status > dsTooLarge)
        __builtin_trap();
    // Deflate64's fast loop (whole input buffered) and its slow path (input
    // in small steps) must agree, the top-up between a long length and its
    // distance included. (Only streams both decode to their end are
    // compared: where a cut stream runs into the zero padding, the two may
    // stop one byte apart.)
    if (which == 0 && status == dsOk) {
        std::vector<uint8_t> whole;
        if (Run(which, data + 4, size - 4, SIZE_MAX, declared, whole) == dsOk && whole != out)
            __builtin_trap();
    }
    return 0;
}
