// The decoders beyond the classic set on any input: Deflate64 and the
// library decoders (bzip2, LZMA with and without its end marker, xz,
// Zstandard). The first byte picks the decoder, the second the input step;
// for LZMA of known size the next two bytes are the declared size. Every
// input must end in a status or the sink's size guard, never a crash, and
// output past the declared size never reaches the sink.
#include "FuzzIO.h"
#include "Inflate.h"
#include "MethodDecoders.h"

using namespace movrel;

namespace {

constexpr size_t kLimit = size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const unsigned which = data[0] % 6;
    const uint64_t declared = uint64_t(data[2]) | uint64_t(data[3]) << 8;
    fuzz::TSource src(data + 4, size - 4, fuzz::Step(data[1]));
    fuzz::TSink sink(kLimit);
    int status = dsOk;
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
        return 0;
    }
    if (status < dsOk || status > dsTooLarge)
        __builtin_trap();
    return 0;
}
