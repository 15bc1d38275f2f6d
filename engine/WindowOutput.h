// TWindowOutput: the output side of a decoder whose matches copy earlier
// bytes. It keeps the last Size bytes in a ring, hands them to the sink each
// time the ring fills, and answers a match from the ring. The ring starts as
// zeros: a match that reaches back before the first byte copies zeros, which
// is what the format's writers assume.
#pragma once

#include "DecodeIO.h"

#include <cstdint>

namespace movrel {

template <unsigned Size>
class TWindowOutput {
    static_assert((Size & (Size - 1)) == 0, "the ring is indexed with a mask");

public:
    explicit TWindowOutput(TDecodeSink& sink) : sink_(sink) {}

    void Put(uint8_t b)
    {
        ring_[pos_++] = b;
        if (pos_ == Size) {
            sink_.Put(ring_, Size);
            pos_ = 0;
        }
    }

    // length bytes from dist bytes back (1 = the last byte written); the
    // copy may overlap what it writes, which repeats a short run.
    void Copy(unsigned dist, unsigned length)
    {
        for (unsigned k = 0; k < length; ++k)
            Put(ring_[(pos_ - dist) & (Size - 1)]);
    }

    // Hands over what the ring holds that the sink has not had.
    void Flush()
    {
        if (pos_)
            sink_.Put(ring_, pos_);
        pos_ = 0;
    }

private:
    TDecodeSink& sink_;
    unsigned pos_ = 0;
    uint8_t ring_[Size] = {};
};

}  // namespace movrel
