// LZMA and xz entries through liblzma.
#include "MethodDecoders.h"
#include "MethodStream.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

namespace movrel {

namespace {

int StatusOf(lzma_ret rc)
{
    switch (rc) {
    case LZMA_MEMLIMIT_ERROR:
        return dsTooLarge;
    case LZMA_MEM_ERROR:
        return dsNoMemory;
    default:
        return dsBadData;
    }
}

// Runs a started liblzma decoder over the entry's data.
int RunLzma(lzma_stream& strm, TMethodStream& io)
{
    for (;;) {
        const bool more = io.Refill();
        strm.next_in = io.In();
        strm.avail_in = io.InLeft();
        strm.next_out = io.Out();
        strm.avail_out = io.OutSize();
        const lzma_ret rc = lzma_code(&strm, more ? LZMA_RUN : LZMA_FINISH);
        io.Consume(io.InLeft() - strm.avail_in);
        io.Put(io.OutSize() - strm.avail_out);
        if (rc == LZMA_STREAM_END)
            return dsOk;
        if (rc != LZMA_OK)
            return StatusOf(rc);
        // Nothing read and nothing written with no input left: truncated.
        if (!more && strm.avail_out == io.OutSize())
            return dsBadData;
    }
}

struct TLzmaEnd {
    lzma_stream& s;
    ~TLzmaEnd() { lzma_end(&s); }
};

}  // namespace

int UnLzma(TDecodeSource& src, TDecodeSink& sink, uint64_t size, bool endMarker)
{
    TMethodStream io(src, sink);
    // ZIP's header: version (2 bytes), properties size (2 bytes, 5), properties.
    uint8_t header[9];
    size_t have = 0;
    while (have < sizeof header) {
        if (!io.Refill())
            return dsBadData;
        size_t take = std::min(io.InLeft(), sizeof header - have);
        std::memcpy(header + have, io.In(), take);
        io.Consume(take);
        have += take;
    }
    if (header[2] != 5 || header[3] != 0)
        return dsBadData;

    // Start liblzma's .lzma decoder with the header it expects: the
    // properties, then the uncompressed size (all ones: ends with its marker).
    uint8_t alone[13];
    std::memcpy(alone, header + 4, 5);
    const uint64_t declared = endMarker ? UINT64_MAX : size;
    for (int i = 0; i < 8; ++i)
        alone[5 + i] = uint8_t(declared >> (8 * i));

    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_ret rc = lzma_alone_decoder(&strm, kMethodMemoryLimit); rc != LZMA_OK)
        return StatusOf(rc);
    TLzmaEnd end{strm};
    strm.next_in = alone;
    strm.avail_in = sizeof alone;
    strm.next_out = io.Out();
    strm.avail_out = io.OutSize();
    if (lzma_ret rc = lzma_code(&strm, LZMA_RUN); rc != LZMA_OK)
        return rc == LZMA_STREAM_END ? dsOk : StatusOf(rc);
    io.Put(io.OutSize() - strm.avail_out);
    const int status = RunLzma(strm, io);
    // Without the end-marker flag the declared size ends the stream; an end
    // marker some writers add after it anyway is not an error.
    if (status == dsBadData && !endMarker && io.Produced() == size)
        return dsOk;
    return status;
}

int UnXz(TDecodeSource& src, TDecodeSink& sink)
{
    TMethodStream io(src, sink);
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_ret rc = lzma_stream_decoder(&strm, kMethodMemoryLimit, 0); rc != LZMA_OK)
        return StatusOf(rc);
    TLzmaEnd end{strm};
    return RunLzma(strm, io);
}

}  // namespace movrel
