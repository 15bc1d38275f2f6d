/*
 * Reads at an absolute offset by seeking first, then shrinks the zero-filled buffer to the bytes
 * actually read.
 */
#include "ReadAt.h"

#include "LFNFileStream.h"

namespace movrel {

std::string ReadBytesAt(TLFNFileStream& stream, int64_t offset, size_t count)
{
    std::string bytes(count, '\0');
    stream.Seek(offset, TSeekOrigin::Begin);
    bytes.resize(stream.Read(bytes.data(), bytes.size()));
    return bytes;
}

}  // namespace movrel
