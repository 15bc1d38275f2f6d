#include "Unreduce.h"

#include "BitReader.h"
#include "WindowOutput.h"

#include <memory>
#include <new>

// Format notes.
// - The stream is read least significant bit first. It opens with 256
//   follower sets, for byte values 255 down to 0: a 6-bit count n (0-63),
//   then n 8-bit bytes, the bytes most likely to follow that value.
// - Every byte of the stream after the sets is coded against the byte before
//   it (last): when last's set is empty the byte is 8 literal bits; else a
//   1 bit says "8 literal bits follow" and a 0 bit "an index into last's set
//   follows", of IndexBits(n) bits.
// - The bytes so decoded are a second stream: plain bytes, with 144 as an
//   escape. 144 then 0 is a plain 144. 144 then V starts a match: the low
//   8 - factor bits of V are its length less 3 (all ones: one more byte
//   follows and is added), its high factor bits the top of its distance, the
//   next byte the distance's low 8 bits; the distance is that value plus 1.
//   So factor 1 gives lengths to 127 + 255 + 3 and distances to 512, factor 4
//   lengths to 15 + 255 + 3 and distances to 4096.
// - The window is 16 KB; a distance reaching before the first byte copies
//   zeros, which is what the window holds there.

namespace movrel {

namespace {

constexpr unsigned kWindow = 16384;
constexpr unsigned kEscape = 144;

// Bits of a follower index for a set of n (1-63) followers.
unsigned IndexBits(unsigned n)
{
    unsigned b = 1;
    while ((1u << b) < n)
        ++b;
    return b;
}

class TUnreducer {
public:
    TUnreducer(TDecodeSource& src, TDecodeSink& sink) : in_(src), out_(sink) {}

    int Run(unsigned factor, uint32_t uncompressedSize);

private:
    void ReadFollowerSets();
    TBitReader in_;
    uint8_t count_[256] = {};
    uint8_t followers_[256][64] = {};
    TWindowOutput<kWindow> out_;
};

// Sets for byte values 255 down to 0: a 6-bit count, then 8-bit followers.
void TUnreducer::ReadFollowerSets()
{
    for (int v = 255; v >= 0; --v) {
        in_.Need(6);
        const unsigned n = in_.Take(6);
        count_[v] = static_cast<uint8_t>(n);
        for (unsigned j = 0; j < n; ++j) {
            in_.Need(8);
            followers_[v][j] = static_cast<uint8_t>(in_.Take(8));
        }
    }
}

int TUnreducer::Run(unsigned factor, uint32_t uncompressedSize)
{
    // The match byte V: its low 8 - factor bits are the length less 3, its
    // high factor bits the distance's bits above the low 8.
    const unsigned lengthMask = 0xFFu >> factor;
    const unsigned distShift = 8 - factor;
    const unsigned distMask = (1u << factor) - 1;
    constexpr unsigned kMinMatch = 3;

    ReadFollowerSets();
    uint64_t produced = 0;
    unsigned last = 0;   // the previous byte of the follower-coded stream
    // What the next byte of the second stream is.
    enum class TNext { Plain, AfterEscape, LengthByte, DistanceByte };
    TNext next = TNext::Plain;
    unsigned v = 0, length = 0;
    while (produced < uncompressedSize) {
        in_.Need(9);
        if (in_.Overrun())
            return dsBadData;
        unsigned c;
        const unsigned n = count_[last];
        if (n == 0 || in_.Take(1)) {
            in_.Need(8);
            c = in_.Take(8);
        } else {
            in_.Need(6);
            c = followers_[last][in_.Take(IndexBits(n))];
        }
        last = c;

        switch (next) {
        case TNext::Plain:
            if (c == kEscape) {
                next = TNext::AfterEscape;
                break;
            }
            out_.Put(static_cast<uint8_t>(c));
            ++produced;
            break;
        case TNext::AfterEscape:
            if (c == 0) {
                out_.Put(kEscape);
                ++produced;
                next = TNext::Plain;
                break;
            }
            v = c;
            length = c & lengthMask;
            next = length == lengthMask ? TNext::LengthByte : TNext::DistanceByte;
            break;
        case TNext::LengthByte:
            length += c;
            next = TNext::DistanceByte;
            break;
        case TNext::DistanceByte: {
            const unsigned dist = ((v >> distShift) & distMask) * 256 + c + 1;
            const unsigned total = length + kMinMatch;
            out_.Copy(dist, total);
            produced += total;
            next = TNext::Plain;
            break;
        }
        }
    }
    out_.Flush();
    return dsOk;
}

}  // namespace


int Unreduce(TDecodeSource& src, TDecodeSink& sink, int factor, uint32_t uncompressedSize)
{
    if (factor < 1 || factor > 4)
        return dsBadData;
    std::unique_ptr<TUnreducer> state;
    try {
        state = std::make_unique<TUnreducer>(src, sink);
    } catch (const std::bad_alloc&) {
        return dsNoMemory;
    }
    return state->Run(static_cast<unsigned>(factor), uncompressedSize);
}

}  // namespace movrel
