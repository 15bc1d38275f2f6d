// Format notes.
//
// A Deflate stream is a chain of blocks. Bits are read least significant bit
// first from each byte. Every block starts with 3 bits: "final" (1 bit), then
// the block type (2 bits): 0 stored, 1 fixed codes, 2 dynamic codes, 3 not
// allowed. The stream ends with the block marked final; what follows it in
// the input is not ours.
//
// Stored block: the bits up to the next byte boundary are skipped, then LEN
// and NLEN (16 bits each, NLEN the one's complement of LEN), then LEN bytes
// copied as they are.
//
// Coded blocks carry two prefix codes: literal/length symbols 0-287 and
// distance symbols 0-31. Symbols 0-255 are literal bytes, 256 ends the block,
// 257-285 are match lengths 3-258 (a length code is followed by 0 to 5 extra
// bits added to its base; 3 is the shortest match and 258 has its own code
// 285, it is not 227 + 31). A length is always followed by a distance code
// and its 0 to 13 extra bits: distances 1-32768. Symbols 286, 287, 30 and 31
// take part in the fixed code but never occur in a valid stream.
//
// Prefix codes are canonical: only the code lengths are stored, and the codes
// themselves are packed most significant bit first, the reverse of every
// other field. The tables are therefore indexed by the next input bits as
// they come, with each code stored bit-reversed (HuffTables). Extra bits are
// plain numbers, least significant bit first.
//
// Dynamic block header: HLIT (5 bits, + 257 literal/length lengths), HDIST
// (5 bits, + 1 distance lengths), HCLEN (4 bits, + 4 lengths of the "code
// length code"), then those 3-bit lengths in kPrecodeOrder. With that code
// the literal/length and then the distance code lengths follow as one
// sequence: 0-15 a length; 16 repeats the previous length 3-6 times (2 extra
// bits); 17 writes 3-10 zeros (3 bits) and 18 writes 11-138 zeros (7 bits).
// A repeat may run from the literal/length lengths into the distance ones.
//
// Non-obvious facts:
// - A match may overlap the bytes it produces (distance < length): it then
//   repeats the last `distance` bytes, which is how runs are coded.
// - Matches reach back across block boundaries, up to 32 KiB of history.
// - A code may be incomplete only in one way: a single code of one bit (a
//   block with one distance, or none at all: all distance lengths zero).
// - A distance before the start of the output reads zeros here; a stream that
//   does that is broken, and the entry's CRC tells.
//
// Deflate64 (method 9) is the same format with a 64 KiB history, length code
// 285 meaning 3 plus 16 extra bits (lengths up to 65538) and distance codes
// 30 and 31 (32769 and 49153 plus 14 extra bits).
#include "Inflate.h"

#include "BitReader.h"
#include "HuffTables.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace movrel {

namespace {

using namespace huff;
using TCursor = TBitReader::TCursor;

// First-level lookup bits. Larger than the classic 9 and 6 so that nearly
// every code resolves in one look-up; the decoded output is the same.
constexpr unsigned kLitlenBits = 11;
constexpr unsigned kDistBits = 8;
constexpr unsigned kPrecodeBits = 7;
// The first-level index: the next kLitlenBits (kDistBits) input bits.
constexpr uint32_t kLitlenMask = (1u << kLitlenBits) - 1;
constexpr uint32_t kDistMask = (1u << kDistBits) - 1;
constexpr size_t kLitlenCap = Capacity(kLitlenBits, 288, 15);
constexpr size_t kDistCap = Capacity(kDistBits, 32, 15);

// The two formats: Deflate, and Deflate64 (method 9). Each is its own
// instantiation of the decoder, so Deflate's loops stay as they are.
//
// Window layout: kHist bytes of history (zeros at the start), then up to
// kOutCap new bytes, handed to the sink in one piece when full; the last
// kHist bytes then move to the front. kSlack absorbs the over-long writes of
// the word-wise match copy.
// Where the sink offers room of kMinRoom bytes or more, the output goes
// there instead and the window keeps only the kHist bytes before the room.
template <bool Wide>
struct TFormat {
    static constexpr size_t kHist = Wide ? 65536 : 32768;
    static constexpr size_t kOutCap = Wide ? 262144 : 131072;
    static constexpr size_t kMinRoom = 2 * kHist;
    static constexpr size_t kMaxMatch = Wide ? 65538 : 258;
    static constexpr unsigned kMaxDistCodes = Wide ? 32 : 30;
};
constexpr size_t kSlack = 64;
// Input bytes that must be buffered for the fast loop to decode a symbol with
// whole-word refills: up to three refills of at most 7 bytes, each reading 8.
constexpr size_t kFastIn = 32;

// On x86-64 the fast loop is built a second time for processors with BMI2,
// whose shifts by a register and bit-field extraction (shrx, bzhi) take one
// instruction each and leave the flags alone: the bit buffer's arithmetic
// is most of the loop.
#ifdef MOVREL_X86
#define MOVREL_INFLATE_BMI2 1
#else
#define MOVREL_INFLATE_BMI2 0
#endif
std::atomic<bool> bmi2Allowed{true};

// Format tables.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Order in which the code length code's lengths are stored.
constexpr uint8_t kPrecodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The dynamic header's counts are stored less their smallest value.
constexpr unsigned kMinLitlenCodes = 257;
constexpr unsigned kMinDistCodes = 1;
constexpr unsigned kMinPrecodeCodes = 4;
// Code length symbols past the plain lengths 0-15.
enum TLengthRepeat : unsigned {
    lrPrevious = 16,  // the previous length 3-6 times
    lrZeros = 17,     // 3-10 zeros
    lrManyZeros = 18, // 11-138 zeros
};

enum TBlockType : uint32_t { btStored = 0, btFixed = 1, btDynamic = 2, btReserved = 3 };

// What one decoding step did.
enum TStep {
    stLiterals,    // wrote one to three literals
    stMatch,       // copied a match
    stEndOfBlock,  // met the end-of-block code
    stBadData,     // met an invalid code
};

// How a decoding loop ended.
enum TRun {
    rnHandOver,  // the other loop must go on with this block
    rnBlockEnd,
    rnBadData,
};

struct TSymbols {
    uint32_t litlen[288];
    uint32_t dist[32];
    uint32_t precode[19];
};

// What each code decodes to. Deflate64's distances 32769 and 49153 need all
// 16 value bits of an entry (bit 31 included, which only the literal/length
// table reads as the literal flag): DistValue reads them.
template <bool Wide>
constexpr TSymbols MakeSymbols()
{
    TSymbols s{};
    for (uint32_t i = 0; i < 256; ++i)
        s.litlen[i] = Symbol(i, 0, kLiteral);
    s.litlen[256] = Symbol(0, 0, kEndOfBlock);
    for (uint32_t i = 0; i < 29; ++i)
        s.litlen[257 + i] = Symbol(kLengthBase[i], kLengthExtra[i]);
    s.litlen[286] = s.litlen[287] = kInvalid;
    for (uint32_t i = 0; i < 30; ++i)
        s.dist[i] = Symbol(kDistBase[i], kDistExtra[i]);
    s.dist[30] = s.dist[31] = kInvalid;
    if (Wide) {
        s.litlen[285] = Symbol(3, 16);
        s.dist[30] = Symbol(32769, 14);
        s.dist[31] = Symbol(49153, 14);
    }
    for (uint32_t i = 0; i < 19; ++i)
        s.precode[i] = Symbol(i, 0);
    return s;
}

template <bool Wide>
constexpr TSymbols kSymbols = MakeSymbols<Wide>();

template <bool Wide>
inline uint32_t DistValue(uint32_t e)
{
    return Wide ? e >> 16 : Value(e);
}

inline void Copy8(uint8_t* dst, const uint8_t* src)
{
    uint64_t v;
    std::memcpy(&v, src, 8);
    std::memcpy(dst, &v, 8);
}

inline void Copy16(uint8_t* dst, const uint8_t* src)
{
    uint8_t v[16];
    std::memcpy(v, src, 16);
    std::memcpy(dst, v, 16);
}

// Copies a match of len bytes from dist bytes back. Writes up to 31 bytes
// past the end of the match.
inline void CopyMatch(uint8_t* o, uint32_t dist, uint32_t len)
{
    const uint8_t* s = o - dist;
    uint8_t* const end = o + len;
    if (dist >= 16) {
        // Most matches are short: their first 32 bytes go without a branch.
        Copy16(o, s);
        Copy16(o + 16, s + 16);
        while (len > 32) {
            o += 32;
            s += 32;
            len -= 32;
            Copy16(o, s);
            Copy16(o + 16, s + 16);
        }
        return;
    }
    if (dist >= 8) {
        do {
            Copy8(o, s);
            Copy8(o + 8, s + 8);
            o += 16;
            s += 16;
        } while (o < end);
        return;
    }
    if (dist == 1) {
        uint64_t v = s[0] * 0x0101010101010101ull;
        do {
            std::memcpy(o, &v, 8);
            std::memcpy(o + 8, &v, 8);
            o += 16;
        } while (o < end);
        return;
    }
    // A short period: the output repeats every dist bytes, so once
    // step - dist bytes are written (step the smallest multiple of dist that
    // is 8 or more), whole words can be copied from step bytes back.
    static constexpr uint8_t kStep[8] = {0, 8, 8, 9, 8, 10, 12, 14};
    const uint32_t step = kStep[dist];
    uint8_t* const head = o + (step - dist);
    while (o < head && o < end)
        *o++ = *s++;
    s = o - step;
    while (o < end) {
        Copy8(o, s);
        o += 8;
        s += 8;
    }
}

inline void PutLiteral(TCursor& c, uint8_t*& o, uint32_t e)
{
    c.Drop(DropBits(e));
    *o++ = static_cast<uint8_t>(Value(e));
}

// Follows a sub-table pointer: drops the first-level bits and looks the rest
// of the code up.
template <unsigned RootBits>
inline uint32_t SubEntry(TCursor& c, const uint32_t* table, uint32_t e)
{
    c.Drop(RootBits);
    return table[Value(e) + (c.bits & ((1u << CodeBits(e)) - 1))];
}

// A length or distance: base plus the extra bits that follow the code (the
// bits between CodeBits and DropBits). Drops the code and the extra bits.
inline uint32_t TakeNumber(TCursor& c, uint32_t e, uint32_t base)
{
    const unsigned drop = DropBits(e);
    const uint32_t extra = static_cast<uint32_t>((c.bits & ((uint64_t{1} << drop) - 1)) >> CodeBits(e));
    c.Drop(drop);
    return base + extra;
}

// One decoding step of the slow loop; FastLoop decodes the same way with the
// cursor in locals, unrolled. The two must agree. On entry c holds at least 56 bits and e is the literal/length
// entry they start with: enough for three literals of at most kLitlenBits,
// or a length and a distance with their extra bits (up to 48 bits). A
// Deflate64 length (up to 31 bits) and distance (up to 29) need more, so
// refill(c), which tops c up to 56 bits or more, runs in between; it runs
// again after every match.
// After literals or a match, e is the entry for the next symbol and c still
// holds the bits it was looked up from (23 or more), so a refill, which only
// adds bits above them, leaves e valid.
template <bool Wide, class TRefill, class TCopy>
inline TStep DecodeStep(TCursor& c, uint32_t& e, uint8_t*& o, const uint32_t* lt, const uint32_t* dt,
                        TRefill refill, TCopy copy)
{
    if (IsLiteral(e)) {
        PutLiteral(c, o, e);
        e = lt[c.bits & kLitlenMask];
        if (!IsLiteral(e))
            return stLiterals;
        PutLiteral(c, o, e);
        e = lt[c.bits & kLitlenMask];
        if (!IsLiteral(e))
            return stLiterals;
        PutLiteral(c, o, e);
        e = lt[c.bits & kLitlenMask];
        return stLiterals;
    }
    if (e & (kSubtable | kEndOfBlock | kInvalid)) {
        if (e & kSubtable) {
            e = SubEntry<kLitlenBits>(c, lt, e);
            if (IsLiteral(e)) {
                PutLiteral(c, o, e);
                e = lt[c.bits & kLitlenMask];
                return stLiterals;
            }
        }
        if (e & kInvalid)
            return stBadData;
        if (e & kEndOfBlock) {
            c.Drop(DropBits(e));
            return stEndOfBlock;
        }
    }
    const uint32_t length = TakeNumber(c, e, Value(e));
    if constexpr (Wide)
        refill(c);

    uint32_t d = dt[c.bits & kDistMask];
    if (d & (kSubtable | kInvalid)) {
        if (d & kSubtable)
            d = SubEntry<kDistBits>(c, dt, d);
        if (d & kInvalid)
            return stBadData;
    }
    const uint32_t dist = TakeNumber(c, d, DistValue<Wide>(d));
    // The next entry is looked up before the copy, so the two overlap.
    refill(c);
    e = lt[c.bits & kLitlenMask];
    copy(o, dist, length);
    o += length;
    return stMatch;
}

template <bool Wide>
class TInflater {
    static constexpr size_t kHist = TFormat<Wide>::kHist;
    static constexpr size_t kOutCap = TFormat<Wide>::kOutCap;
    static constexpr size_t kMaxMatch = TFormat<Wide>::kMaxMatch;
    static constexpr const TSymbols& kSym = kSymbols<Wide>;

public:
    TInflater(TDecodeSource& src, TDecodeSink& sink) : in_(src), sink_(sink) {}

    int Run();

private:
    // Which codes litlen_ and dist_ hold.
    enum TLoaded { tlNone, tlFixed, tlDynamic };

    int Stored();
    int LoadFixed();
    int LoadDynamic();
    int Codes();
    TRun FastCodes();
    [[gnu::always_inline]] inline TRun FastLoop();
#if MOVREL_INFLATE_BMI2
    [[gnu::target("bmi2")]] TRun FastLoopBmi2() { return FastLoop(); }
#endif
    TRun SlowCodes();
    void Flush();
    void PickOutput();
    [[gnu::noinline, gnu::cold]] void CopyFar(uint8_t* o, uint32_t dist, uint32_t len);
    uint8_t* OutStart() { return win_ + kHist; }
    // Below it a whole match fits into the output (its slack included).
    uint8_t* OutLimit() { return end_ - kMaxMatch; }

    TBitReader in_;
    TDecodeSink& sink_;
    // The output goes to [base_, end_) and kSlack bytes past it: the window
    // after its history, or the sink's room. out_ is the next byte's place,
    // base_ the first byte not yet handed over. A match reaching before
    // near_ (the room's start) reads its first bytes from the history.
    uint8_t* out_ = nullptr;
    uint8_t* base_ = nullptr;
    uint8_t* end_ = nullptr;
    uint8_t* near_ = nullptr;
    bool inRoom_ = false;
    TLoaded loaded_ = tlNone;
    uint32_t litlen_[kLitlenCap];
    uint32_t dist_[kDistCap];
    uint32_t precode_[1u << kPrecodeBits];
    uint8_t lens_[288 + 32];
    alignas(64) uint8_t win_[kHist + kOutCap + kSlack];
};

template <bool Wide>
int TInflater<Wide>::Run()
{
    std::memset(win_, 0, kHist);
    PickOutput();
    for (;;) {
        in_.Need(3);
        if (in_.Overrun())
            return dsBadData;
        const uint32_t final = in_.Take(1);
        int r = dsOk;
        switch (static_cast<TBlockType>(in_.Take(2))) {
        case btStored:
            r = Stored();
            break;
        case btFixed:
            r = LoadFixed();
            if (r == dsOk)
                r = Codes();
            break;
        case btDynamic:
            r = LoadDynamic();
            if (r == dsOk)
                r = Codes();
            break;
        case btReserved:
            return dsBadBlockType;
        }
        if (r != dsOk)
            return r;
        if (final) {
            if (out_ != base_)
                sink_.Put(base_, static_cast<size_t>(out_ - base_));
            return dsOk;
        }
    }
}

// Hands what was decoded since base_ over to the sink, keeping the last kHist
// bytes at the front of the window, and picks where the next bytes go.
template <bool Wide>
void TInflater<Wide>::Flush()
{
    const size_t n = static_cast<size_t>(out_ - base_);
    if (n == 0)
        return;
    // The history first: the room is the sink's again once Put returns.
    if (!inRoom_) {
        std::memmove(win_, out_ - kHist, kHist);
    } else if (n >= kHist) {
        std::memcpy(win_, out_ - kHist, kHist);
    } else {
        std::memmove(win_, win_ + n, kHist - n);
        std::memcpy(win_ + kHist - n, base_, n);
    }
    sink_.Put(base_, n);
    PickOutput();
}

// The sink's room when it offers enough, otherwise the window.
template <bool Wide>
void TInflater<Wide>::PickOutput()
{
    size_t size = 0;
    uint8_t* room = sink_.Room(size);
    inRoom_ = room && size >= TFormat<Wide>::kMinRoom;
    if (inRoom_) {
        base_ = near_ = room;
        end_ = room + size - kSlack;
    } else {
        base_ = OutStart();
        near_ = win_;
        end_ = OutStart() + kOutCap;
    }
    out_ = base_;
}

// A match reaching before the room: the bytes before it are the history.
template <bool Wide>
void TInflater<Wide>::CopyFar(uint8_t* o, uint32_t dist, uint32_t len)
{
    ptrdiff_t from = (o - near_) - static_cast<ptrdiff_t>(dist);
    for (uint32_t i = 0; i < len; ++i, ++from)
        o[i] = from < 0 ? win_[static_cast<ptrdiff_t>(kHist) + from] : near_[from];
}

template <bool Wide>
int TInflater<Wide>::Stored()
{
    in_.AlignToByte();
    in_.Need(32);
    const uint32_t len = in_.Take(16);
    const uint32_t nlen = in_.Take(16);
    if (in_.Overrun() || len != (~nlen & 0xFFFF))
        return dsBadData;
    uint32_t left = len;
    while (left) {
        if (out_ == end_)
            Flush();
        size_t k = static_cast<size_t>(end_ - out_);
        if (k > left)
            k = left;
        const size_t got = in_.CopyBytes(out_, k);
        out_ += got;
        left -= static_cast<uint32_t>(got);
        if (got < k)
            return dsBadData;  // the input ended inside the block
    }
    return dsOk;
}

template <bool Wide>
int TInflater<Wide>::LoadFixed()
{
    if (loaded_ == tlFixed)
        return dsOk;
    uint8_t* l = lens_;
    std::memset(l, 8, 144);
    std::memset(l + 144, 9, 112);
    std::memset(l + 256, 7, 24);
    std::memset(l + 280, 8, 8);
    std::memset(l + 288, 5, 32);
    if (BuildTable(litlen_, kLitlenCap, kLitlenBits, l, 288, kSym.litlen) != brComplete ||
        BuildTable(dist_, kDistCap, kDistBits, l + 288, 32, kSym.dist) != brComplete)
        return dsBadData;
    loaded_ = tlFixed;
    return dsOk;
}

template <bool Wide>
int TInflater<Wide>::LoadDynamic()
{
    loaded_ = tlNone;
    in_.Need(14);
    const unsigned nlit = in_.Take(5) + kMinLitlenCodes;
    const unsigned ndist = in_.Take(5) + kMinDistCodes;
    const unsigned ncode = in_.Take(4) + kMinPrecodeCodes;
    if (nlit > 286 || ndist > TFormat<Wide>::kMaxDistCodes)
        return dsBadData;

    uint8_t pre[19] = {};
    for (unsigned i = 0; i < ncode; ++i) {
        in_.Need(3);
        pre[kPrecodeOrder[i]] = static_cast<uint8_t>(in_.Take(3));
    }
    if (BuildTable(precode_, 1u << kPrecodeBits, kPrecodeBits, pre, 19, kSym.precode) != brComplete)
        return dsBadData;

    const unsigned n = nlit + ndist;
    unsigned i = 0;
    while (i < n) {
        // A precode of at most 7 bits and at most 7 extra bits.
        in_.Need(kPrecodeBits + 7);
        if (in_.Overrun())
            return dsBadData;
        const uint32_t e = precode_[in_.Peek(kPrecodeBits)];
        if (e & kInvalid)
            return dsBadData;
        in_.Drop(CodeBits(e));
        const unsigned sym = Value(e);
        if (sym < lrPrevious) {
            lens_[i++] = static_cast<uint8_t>(sym);
            continue;
        }
        uint8_t val = 0;
        unsigned rep = 0;
        switch (static_cast<TLengthRepeat>(sym)) {
        case lrPrevious:
            if (i == 0)
                return dsBadData;  // nothing to repeat
            val = lens_[i - 1];
            rep = 3 + in_.Take(2);
            break;
        case lrZeros:
            rep = 3 + in_.Take(3);
            break;
        case lrManyZeros:
            rep = 11 + in_.Take(7);
            break;
        }
        if (i + rep > n)
            return dsBadData;
        std::memset(lens_ + i, val, rep);
        i += rep;
    }
    if (BuildTable(litlen_, kLitlenCap, kLitlenBits, lens_, nlit, kSym.litlen) != brComplete ||
        BuildTable(dist_, kDistCap, kDistBits, lens_ + nlit, ndist, kSym.dist) != brComplete)
        return dsBadData;
    loaded_ = tlDynamic;
    return dsOk;
}

template <bool Wide>
int TInflater<Wide>::Codes()
{
    for (;;) {
        TRun r = FastCodes();
        if (r == rnHandOver)
            r = SlowCodes();
        switch (r) {
        case rnHandOver:
            break;
        case rnBlockEnd:
            return dsOk;
        case rnBadData:
            return dsBadData;
        }
    }
}

// Decodes while a whole iteration's input is buffered and its output fits
// (FastCodes picks the build of FastLoop for this processor).
// The same decoding as DecodeStep, unrolled for speed: the bit buffer is a
// local word whose count may carry garbage above its low byte (an entry is
// subtracted whole: its low byte is the bits it drops), the next entry is
// looked up as soon as the bits it starts at are known, and the refills are
// whole-word loads whose shift runs beside the table look-ups.
template <bool Wide>
TRun TInflater<Wide>::FastCodes()
{
#if MOVREL_INFLATE_BMI2
    static const bool haveBmi2 = __builtin_cpu_supports("bmi2");
    if (haveBmi2 && bmi2Allowed.load(std::memory_order_relaxed))
        return FastLoopBmi2();
#endif
    return FastLoop();
}

template <bool Wide>
TRun TInflater<Wide>::FastLoop()
{
    uint8_t* o = out_;
    uint8_t* const outLimit = OutLimit();
    if (in_.Avail() < kFastIn || o > outLimit)
        return rnHandOver;
    TCursor c = in_.Save();
    const uint8_t* in = c.next;
    uint64_t bits = c.bits;
    uint32_t left = c.count;
    const uint8_t* const inLimit = in_.End() - kFastIn;
    const uint32_t* const lt = litlen_;
    const uint32_t* const dt = dist_;
    const uint8_t* const near = near_;
    // Tops the buffer up to 56 to 63 bits: the count's low byte is at most
    // 63, so its bits 3-5 are the whole bytes held.
    auto refill = [&] {
        uint64_t w;
        std::memcpy(&w, in, 8);
        bits |= w << (left & 63);
        in += 7 - ((left >> 3) & 7);
        left |= 56;
    };
    auto drop = [&](uint32_t entry) {
        bits >>= (entry & 63);
        left -= entry;
    };
    // base plus the extra bits between the code and the entry's drop count
    auto number = [&](uint32_t entry, uint32_t base) {
        const uint64_t field = bits & ((uint64_t{1} << (entry & 63)) - 1);
        return base + static_cast<uint32_t>(field >> ((entry >> 8) & 31));
    };
    TRun r = rnHandOver;
    refill();
    uint32_t e = lt[bits & kLitlenMask];
    for (;;) {
        // 56 bits or more are held and e is the entry they start with.
        if (e & kLiteral) {
            // Up to three literals of at most kLitlenBits each.
            drop(e);
            *o++ = static_cast<uint8_t>(e >> 16);
            e = lt[bits & kLitlenMask];
            if (e & kLiteral) {
                drop(e);
                *o++ = static_cast<uint8_t>(e >> 16);
                e = lt[bits & kLitlenMask];
                if (e & kLiteral) {
                    drop(e);
                    *o++ = static_cast<uint8_t>(e >> 16);
                    e = lt[bits & kLitlenMask];
                }
            }
        } else {
            if (e & (kSubtable | kEndOfBlock | kInvalid)) [[unlikely]] {
                if (e & kSubtable) {
                    drop(kLitlenBits);
                    e = lt[Value(e) + (bits & ((1u << CodeBits(e)) - 1))];
                }
                if (e & kLiteral) {
                    drop(e);
                    *o++ = static_cast<uint8_t>(e >> 16);
                    e = lt[bits & kLitlenMask];
                    goto next;
                }
                if (e & kInvalid) {
                    r = rnBadData;
                    break;
                }
                if (e & kEndOfBlock) {
                    drop(e);
                    r = rnBlockEnd;
                    break;
                }
            }
            const uint32_t length = number(e, Value(e));
            drop(e);
            if constexpr (Wide)
                refill();  // a length of up to 31 bits, a distance of up to 29
            uint32_t d = dt[bits & kDistMask];
            if constexpr (!Wide)
                refill();  // 36 bits or more are left: the load runs beside the look-up
            if (d & (kSubtable | kInvalid)) [[unlikely]] {
                if (d & kSubtable) {
                    drop(kDistBits);
                    d = dt[Value(d) + (bits & ((1u << CodeBits(d)) - 1))];
                }
                if (d & kInvalid) {
                    r = rnBadData;
                    break;
                }
            }
            const uint32_t dist = number(d, DistValue<Wide>(d));
            drop(d);
            // 27 bits or more are left: the next entry is looked up before
            // the copy, so the two overlap.
            e = lt[bits & kLitlenMask];
            if (dist <= static_cast<size_t>(o - near)) [[likely]]
                CopyMatch(o, dist, length);
            else
                CopyFar(o, dist, length);
            o += length;
        }
    next:
        if (in > inLimit || o > outLimit)
            break;
        refill();
    }
    c.next = in;
    c.bits = bits;
    c.count = left & 0xFF;
    in_.Load(c);
    out_ = o;
    return r;
}

// Decodes step by step near the end of the input or of the window, until the
// fast loop can take over again.
template <bool Wide>
TRun TInflater<Wide>::SlowCodes()
{
    auto refill = [this](TCursor& k) {
        in_.Load(k);
        in_.RefillSlow();
        k = in_.Save();
    };
    auto copy = [this](uint8_t* o, uint32_t dist, uint32_t len) {
        if (dist <= static_cast<size_t>(o - near_))
            CopyMatch(o, dist, len);
        else
            CopyFar(o, dist, len);
    };
    for (;;) {
        if (out_ > OutLimit())
            Flush();
        in_.Prefetch(kFastIn);
        if (in_.Avail() >= kFastIn)
            return rnHandOver;
        in_.RefillSlow();
        if (in_.Overrun())
            return rnBadData;
        TCursor c = in_.Save();
        uint32_t e = litlen_[c.bits & kLitlenMask];
        const TStep s = DecodeStep<Wide>(c, e, out_, litlen_, dist_, refill, copy);
        in_.Load(c);
        switch (s) {
        case stLiterals:
        case stMatch:
            break;
        case stEndOfBlock:
            return rnBlockEnd;
        case stBadData:
            return rnBadData;
        }
    }
}

template <bool Wide>
int RunInflater(TDecodeSource& src, TDecodeSink& sink)
{
    std::unique_ptr<TInflater<Wide>> state;
    try {
        state = std::make_unique<TInflater<Wide>>(src, sink);
    } catch (const std::bad_alloc&) {
        return dsNoMemory;
    }
    return state->Run();
}

}  // namespace

int Inflate(TDecodeSource& src, TDecodeSink& sink)
{
    return RunInflater<false>(src, sink);
}

int Inflate64(TDecodeSource& src, TDecodeSink& sink)
{
    return RunInflater<true>(src, sink);
}

void SetInflateBmi2Allowed(bool allowed)
{
    bmi2Allowed.store(allowed, std::memory_order_relaxed);
}

}  // namespace movrel
