// The compression methods this program knows: the name a listing shows for
// each, and what it takes to decode it, so that a listing, the extraction
// driver and the self-extractor builder agree.
#pragma once

#include <cstdint>
#include <string>

namespace movrel {

// What decodes a method.
enum class TMethodDecoder {
    None,     // nothing here: "Unknown Compression Method"
    Classic,  // our own decoders of the classic set: stored, shrunk, reduced, imploded, deflated
    Own,      // our own decoder beyond the classic set (Deflate64)
    Library,  // a decoder over a system library (bzip2, LZMA, xz, Zstandard), in builds that have them
};

struct TMethodInfo {
    uint16_t number;
    const char* name;  // as a listing shows it: "Stored", "BZip2", "Zstd"
    TMethodDecoder decoder;
};

// The entry for a method number; for a number not in the table, an entry
// with name nullptr and decoder None.
TMethodInfo MethodInfo(uint16_t method);

// The method's name as a listing shows it, at most 7 characters: "Stored",
// "Shrunk", "Reduce1".."Reduce4", "Impl:4K"/"Impl:8K" (dictionary from flag
// bit 1), "Defl:N"/"Defl:X"/"Defl:F"/"Defl:S" and "Def64:N".. (the option
// from flag bits 1-2), "BZip2", "LZMA", "Zstd", "XZ"; "Unk:" and the number
// for any other.
std::string MethodName(uint16_t method, uint16_t generalFlags);

}  // namespace movrel
