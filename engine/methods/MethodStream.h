// The buffers every library decoder shares: compressed input refilled from
// the source, decoded output handed to the sink.
#pragma once

#include "DecodeIO.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace movrel {

class TMethodStream {
public:
    static constexpr size_t kChunk = 65536;

    TMethodStream(TDecodeSource& src, TDecodeSink& sink) : src_(src), sink_(sink), in_(kChunk), out_(kChunk) {}

    // Refills the input when it is used up; false at the end of the entry's data.
    bool Refill()
    {
        if (inLen_ > inPos_)
            return true;
        inPos_ = 0;
        inLen_ = src_.Fill(in_.data(), in_.size());
        return inLen_ > 0;
    }
    const uint8_t* In() const { return in_.data() + inPos_; }
    size_t InLeft() const { return inLen_ - inPos_; }
    void Consume(size_t n) { inPos_ += n; }

    uint8_t* Out() { return out_.data(); }
    size_t OutSize() const { return out_.size(); }
    void Put(size_t n)
    {
        if (n)
            sink_.Put(out_.data(), n);
        produced_ += n;
    }
    uint64_t Produced() const { return produced_; }

private:
    TDecodeSource& src_;
    TDecodeSink& sink_;
    std::vector<uint8_t> in_, out_;
    size_t inPos_ = 0, inLen_ = 0;
    uint64_t produced_ = 0;
};

}  // namespace movrel
