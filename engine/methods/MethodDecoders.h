// Decoders for the methods other archivers write beyond Deflate: bzip2
// (method 12), LZMA (14), Zstandard (93) and xz (95), over the system's
// libraries. Each streams from src to sink in bounded memory, like Inflate,
// and answers a TDecodeStatus: dsOk when its stream ended, dsBadData for
// damaged or truncated input, dsTooLarge when the stream asks for more
// memory than the limit below, dsNoMemory when the library could not start.
#pragma once

#include "DecodeIO.h"

#include <cstdint>

namespace movrel {

// The most memory one stream may ask for (its window or dictionary):
// 256 MiB, as large as any archiver's highest level uses.
constexpr uint64_t kMethodMemoryLimit = uint64_t(256) << 20;

int Bunzip2(TDecodeSource& src, TDecodeSink& sink);

// ZIP's LZMA entry: a 4-byte header (version, properties size), the
// 5 properties bytes, then the raw stream. With endMarker (general purpose
// bit 1) the stream ends with its end marker; otherwise after size bytes.
int UnLzma(TDecodeSource& src, TDecodeSink& sink, uint64_t size, bool endMarker);

int UnXz(TDecodeSource& src, TDecodeSink& sink);

int UnZstd(TDecodeSource& src, TDecodeSink& sink);

// The one interface the extraction driver calls them through.
struct TMethodParams {
    uint64_t uncompressedSize = 0;  // the entry's declared size
    uint16_t generalFlags = 0;      // the entry's general purpose flags
};
using TMethodDecodeFn = int (*)(TDecodeSource& src, TDecodeSink& sink, const TMethodParams& params);

// The decoder of a method in this build: bzip2 (12), LZMA (14), Zstandard
// (93) or xz (95); nullptr for any other method, and for all of them in a
// build without the libraries (LibraryDecoders.cpp is then replaced by
// NoLibraryDecoders.cpp).
TMethodDecodeFn LibraryDecoder(uint16_t method);

}  // namespace movrel
