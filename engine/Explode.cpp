#include "Explode.h"

#include "BitReader.h"
#include "HuffTables.h"
#include "WindowOutput.h"

#include <memory>
#include <new>
#include <vector>

// Format notes.
// - Implode is LZ77 with Shannon-Fano trees, read least significant bit
//   first. General-purpose flag bit 1 set means an 8 KB window, whose
//   distances send their low 7 bits raw; clear, a 4 KB window and 6 raw
//   bits. One 32 KB buffer serves both. Flag bit 2 set means a literal tree
//   is present and the shortest match is 3 bytes; clear, literals are 8 raw
//   bits and the shortest match is 2.
// - The trees come first, in this order: literals (256 codes, only with
//   flag bit 2), lengths (64 codes), distances (64 codes). Each is a byte
//   count less 1, then bytes whose high nibble is a number of codes less 1
//   and whose low nibble is their bit length less 1; codes are assigned
//   from the lengths like Deflate's canonical codes, but are stored in the
//   stream bit-complemented, which is why Decode inverts the bits it peeks.
// - Then items until the uncompressed size is reached (there is no end
//   code): a 1 bit and a literal (a literal-tree code, or 8 raw bits), or a
//   0 bit and a match: the low distance bits raw, the distance's high 6 bits
//   as a distance-tree code, then a length-tree code; length code 63 adds an
//   8-bit count. The distance is the value plus 1.
// - A distance reaching before the first byte copies zeros.

namespace movrel {

namespace {

using namespace huff;

constexpr unsigned kWindow = 32768;
constexpr unsigned kLiteralBits = 9;
constexpr unsigned kLengthBits = 7;

// A decoding table for one tree; codes are stored bit-complemented.
struct TTree {
    std::vector<uint32_t> table;
    unsigned bits = 0;
};

class TExploder {
public:
    TExploder(TDecodeSource& src, TDecodeSink& sink) : in_(src), out_(sink) {}

    int Run(uint16_t flags, uint32_t compressedSize, uint32_t uncompressedSize);

private:
    int ReadTree(TTree& tree, unsigned symbols, unsigned bits);
    bool Decode(const TTree& tree, unsigned& sym);
    TBitReader in_;
    TWindowOutput<kWindow> out_;
};

// A tree is stored as a byte count less 1, then bytes holding in the high
// nibble a number of codes less 1 and in the low nibble their length less 1.
int TExploder::ReadTree(TTree& tree, unsigned symbols, unsigned bits)
{
    uint8_t lens[256];
    in_.Need(8);
    const unsigned nbytes = in_.Take(8) + 1;
    unsigned k = 0;
    for (unsigned i = 0; i < nbytes; ++i) {
        in_.Need(8);
        const unsigned b = in_.Take(8);
        const unsigned len = (b & 15) + 1;
        const unsigned n = (b >> 4) + 1;
        if (k + n > symbols)
            return dsBadTree;
        for (unsigned j = 0; j < n; ++j)
            lens[k++] = static_cast<uint8_t>(len);
    }
    if (k != symbols || in_.Overrun())
        return k != symbols ? dsBadTree : dsBadData;

    uint32_t values[256];
    unsigned maxLen = 0, longer = 0;
    for (unsigned i = 0; i < symbols; ++i) {
        values[i] = Symbol(i, 0);
        if (lens[i] > maxLen)
            maxLen = lens[i];
        if (lens[i] > bits)
            ++longer;
    }
    size_t capacity = (size_t{1} << bits) + (maxLen > bits ? size_t{longer} << (maxLen - bits) : 0);
    if (capacity > 0x8000)
        capacity = 0x8000;
    try {
        tree.table.resize(capacity);
    } catch (const std::bad_alloc&) {
        return dsNoMemory;
    }
    tree.bits = bits;
    return BuildTable(tree.table.data(), capacity, bits, lens, symbols, values) == brComplete ? dsOk : dsBadData;
}

bool TExploder::Decode(const TTree& tree, unsigned& sym)
{
    in_.Need(kMaxCodeLen);
    uint32_t e = tree.table[~static_cast<uint32_t>(in_.Bits()) & ((1u << tree.bits) - 1)];
    if (e & kSubtable) {
        in_.Drop(tree.bits);
        e = tree.table[Value(e) + (~static_cast<uint32_t>(in_.Bits()) & ((1u << CodeBits(e)) - 1))];
    }
    if (e & kInvalid)
        return false;
    in_.Drop(CodeBits(e));
    sym = Value(e);
    return true;
}

int TExploder::Run(uint16_t flags, uint32_t compressedSize, uint32_t uncompressedSize)
{
    const bool literalTree = flags & 4;
    const unsigned lowBits = (flags & 2) ? 7 : 6;
    const unsigned minLength = literalTree ? 3 : 2;

    TTree literals, lengths, distances;
    int r;
    if (literalTree && (r = ReadTree(literals, 256, kLiteralBits)) != dsOk)
        return r;
    if ((r = ReadTree(lengths, 64, kLengthBits)) != dsOk)
        return r;
    if ((r = ReadTree(distances, 64, ExplodeDistanceBits(compressedSize))) != dsOk)
        return r;

    uint64_t produced = 0;
    while (produced < uncompressedSize) {
        in_.Need(1 + 8);
        if (in_.Overrun())
            return dsBadData;
        unsigned sym;
        if (in_.Take(1)) {
            if (literalTree) {
                if (!Decode(literals, sym))
                    return dsBadData;
            } else {
                sym = in_.Take(8);
            }
            out_.Put(static_cast<uint8_t>(sym));
            ++produced;
            continue;
        }
        in_.Need(lowBits);
        const unsigned low = in_.Take(lowBits);
        if (!Decode(distances, sym))
            return dsBadData;
        const unsigned dist = (sym << lowBits) + low + 1;
        if (!Decode(lengths, sym))
            return dsBadData;
        unsigned length = sym + minLength;
        if (sym == 63) {
            in_.Need(8);
            length += in_.Take(8);
        }
        out_.Copy(dist, length);
        produced += length;
    }
    out_.Flush();
    return dsOk;
}

}  // namespace


unsigned ExplodeDistanceBits(uint32_t compressedSize)
{
    return compressedSize > 200000 ? 8 : 7;
}

int Explode(TDecodeSource& src, TDecodeSink& sink, uint16_t generalFlags, uint32_t compressedSize,
            uint32_t uncompressedSize)
{
    std::unique_ptr<TExploder> state;
    try {
        state = std::make_unique<TExploder>(src, sink);
    } catch (const std::bad_alloc&) {
        return dsNoMemory;
    }
    return state->Run(generalFlags, compressedSize, uncompressedSize);
}

}  // namespace movrel
