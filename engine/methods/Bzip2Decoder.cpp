#include "MethodDecoders.h"
#include "MethodStream.h"

#include <bzlib.h>

namespace movrel {

int Bunzip2(TDecodeSource& src, TDecodeSink& sink)
{
    TMethodStream io(src, sink);
    bz_stream bz{};
    // small = 0: the fast decoder; its memory is bounded by the block size
    // (at most 900 kB blocks, about 3.6 MB of state).
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK)
        return dsNoMemory;
    struct TEnd {
        bz_stream& s;
        ~TEnd() { BZ2_bzDecompressEnd(&s); }
    } end{bz};
    for (;;) {
        if (!io.Refill())
            return dsBadData;  // the input ended inside the stream
        bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(io.In()));
        bz.avail_in = unsigned(io.InLeft());
        bz.next_out = reinterpret_cast<char*>(io.Out());
        bz.avail_out = unsigned(io.OutSize());
        const int rc = BZ2_bzDecompress(&bz);
        io.Consume(io.InLeft() - bz.avail_in);
        io.Put(io.OutSize() - bz.avail_out);
        if (rc == BZ_STREAM_END)
            return dsOk;
        if (rc == BZ_MEM_ERROR)
            return dsNoMemory;
        if (rc != BZ_OK)
            return dsBadData;
    }
}

}  // namespace movrel
