// Reading a run of bytes at a known offset of an archive: a comment, a
// header's tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace movrel {

class TLFNFileStream;

// Up to count bytes from offset on; fewer only where the file ends. Leaves
// the stream behind them. Throws EFileError on an input/output error.
std::string ReadBytesAt(TLFNFileStream& stream, int64_t offset, size_t count);

}  // namespace movrel
