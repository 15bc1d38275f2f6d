#include "MethodDecoders.h"
#include "MethodStream.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <bit>

namespace movrel {

int UnZstd(TDecodeSource& src, TDecodeSink& sink)
{
    TMethodStream io(src, sink);
    ZSTD_DCtx* ctx = ZSTD_createDCtx();
    if (!ctx)
        return dsNoMemory;
    struct TEnd {
        ZSTD_DCtx* c;
        ~TEnd() { ZSTD_freeDCtx(c); }
    } end{ctx};
    // A frame whose window is larger than the limit is refused before its
    // window is allocated.
    ZSTD_DCtx_setParameter(ctx, ZSTD_d_windowLogMax, std::bit_width(kMethodMemoryLimit) - 1);

    size_t pending = 1;  // 0 once a frame has ended and been flushed
    bool any = false;
    while (io.Refill()) {
        ZSTD_inBuffer in{io.In(), io.InLeft(), 0};
        while (in.pos < in.size) {
            ZSTD_outBuffer out{io.Out(), io.OutSize(), 0};
            pending = ZSTD_decompressStream(ctx, &out, &in);
            io.Put(out.pos);
            if (ZSTD_isError(pending)) {
                io.Consume(in.pos);
                return ZSTD_getErrorCode(pending) == ZSTD_error_frameParameter_windowTooLarge ? dsTooLarge
                       : ZSTD_getErrorCode(pending) == ZSTD_error_memory_allocation             ? dsNoMemory
                                                                                                 : dsBadData;
            }
            any = true;
        }
        io.Consume(in.pos);
    }
    // Data still held in the frame is flushed with no more input.
    while (pending != 0 && any) {
        ZSTD_inBuffer in{nullptr, 0, 0};
        ZSTD_outBuffer out{io.Out(), io.OutSize(), 0};
        pending = ZSTD_decompressStream(ctx, &out, &in);
        if (ZSTD_isError(pending))
            return dsBadData;
        io.Put(out.pos);
        if (out.pos == 0 && pending != 0)
            return dsBadData;  // the input ended inside a frame
    }
    return any ? dsOk : dsBadData;
}

}  // namespace movrel
