// The library decoders by method number.
#include "MethodDecoders.h"

namespace movrel {

namespace {

// General purpose bit 1 tells DecodeLzma whether the stream ends at its own end marker rather than
// after the declared uncompressed size.
constexpr uint16_t kLzmaEndMarkerFlag = 2;  // general purpose bit 1

// The bzip2, Zstandard and xz adapters ignore the params, since each of those streams marks its
// own end.
int DecodeBzip2(TDecodeSource& src, TDecodeSink& sink, const TMethodParams&)
{
    return Bunzip2(src, sink);
}

int DecodeLzma(TDecodeSource& src, TDecodeSink& sink, const TMethodParams& p)
{
    return UnLzma(src, sink, p.uncompressedSize, (p.generalFlags & kLzmaEndMarkerFlag) != 0);
}

int DecodeZstd(TDecodeSource& src, TDecodeSink& sink, const TMethodParams&)
{
    return UnZstd(src, sink);
}

int DecodeXz(TDecodeSource& src, TDecodeSink& sink, const TMethodParams&)
{
    return UnXz(src, sink);
}

}  // namespace

// Callers must check for nullptr, which any number not listed here yields.
TMethodDecodeFn LibraryDecoder(uint16_t method)
{
    switch (method) {
    case 12: return DecodeBzip2;
    case 14: return DecodeLzma;
    case 93: return DecodeZstd;
    case 95: return DecodeXz;
    default: return nullptr;
    }
}

}  // namespace movrel
