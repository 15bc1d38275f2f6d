// LibraryDecoder for builds without the decoder libraries (the Windows
// self-extractor stubs): no method has one, so bzip2, LZMA, xz and
// Zstandard entries answer "Unknown Compression Method".
#include "MethodDecoders.h"

namespace movrel {

TMethodDecodeFn LibraryDecoder(uint16_t)
{
    return nullptr;
}

}  // namespace movrel
