// Source and sink of the fuzz targets: the source hands out the input in
// steps of a size the input chooses, the sink keeps a bounded amount of
// output (past it, the size guard's exception, as the extraction driver's).
#pragma once

#include "DecodeIO.h"
#include "EngineErrors.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace movrel::fuzz {

class TSource : public TDecodeSource {
public:
    TSource(const uint8_t* data, size_t size, size_t step) : data_(data), left_(size), step_(step ? step : 1) {}
    size_t Fill(uint8_t* buf, size_t max) override
    {
        size_t n = left_ < max ? left_ : max;
        if (n > step_)
            n = step_;
        std::memcpy(buf, data_, n);
        data_ += n;
        left_ -= n;
        return n;
    }

private:
    const uint8_t* data_;
    size_t left_;
    size_t step_;
};

class TSink : public TDecodeSink {
public:
    explicit TSink(size_t limit) : limit_(limit) {}
    void Put(const uint8_t* data, size_t n) override
    {
        if (out.size() + n > limit_)
            throw EBiggerThanUncompressed();
        out.insert(out.end(), data, data + n);
    }
    std::vector<uint8_t> out;

private:
    size_t limit_;
};

// The same, offering rooms of `size` bytes to decode into, each a fresh
// allocation freed by the next Put or Room call.
class TRoomSink : public TSink {
public:
    TRoomSink(size_t limit, size_t size) : TSink(limit), size_(size) {}
    void Put(const uint8_t* data, size_t n) override
    {
        TSink::Put(data, n);
        room_.reset();
    }
    uint8_t* Room(size_t& size) override
    {
        room_.reset(new uint8_t[size_]);
        size = size_;
        return room_.get();
    }

private:
    size_t size_;
    std::unique_ptr<uint8_t[]> room_;
};

// Input steps: 1 to 64 bytes, or everything at once.
inline size_t Step(uint8_t b)
{
    return b < 192 ? 1 + b % 64 : SIZE_MAX;
}

}  // namespace movrel::fuzz
