// Deflate64 at the bit level: the codes whose meaning differs from Deflate
// (length code 285 with 16 extra bits, distance codes 30 and 31, the 64 KiB
// window), in streams built here with fixed codes, fed whole and in small
// steps so that the slow path's top-up between length and distance is
// crossed too. Each case runs a second time with 60 literals after its
// codes: fed whole, the decoder's fast loop then meets them.
#include "Inflate.h"

#include "BitWriter.h"
#include "RawEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace movrel;
using namespace movrel::test;

namespace {

using TBytes = std::vector<uint8_t>;

// Writes a Deflate bit stream with the fixed codes.
class TFixedWriter : public TBitWriter {
public:
    void Bits(uint32_t value, unsigned n) { Put(value, n); }
    void Code(uint32_t code, unsigned len) { PutCode(code, len); }
    void Literal(uint8_t c) { c < 144 ? Code(0x30 + c, 8) : Code(0x190 + c - 144, 9); }
    void LengthSymbol(unsigned sym) { sym < 280 ? Code(sym - 256, 7) : Code(0xC0 + sym - 280, 8); }
    void DistSymbol(unsigned sym) { Code(sym, 5); }
    void FixedHeader(bool final)
    {
        Bits(final ? 1 : 0, 1);
        Bits(1, 2);
    }
    void EndOfBlock() { LengthSymbol(256); }
    // A stored block of the given bytes (at most 65535).
    void Stored(const std::string& data, bool final)
    {
        Bits(final ? 1 : 0, 1);
        Bits(0, 2);
        AlignToByte();
        Bits(uint32_t(data.size()), 16);
        Bits(uint32_t(~data.size() & 0xFFFF), 16);
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
};

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    uint32_t x = 7;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return s;
}

struct Case {
    const char* name;
    TBytes stream;
    int status;
    std::string expected;
};

// With trailer, every stream has 60 literals after its codes (before the
// invalid one in the last case).
std::vector<Case> Cases(bool trailer)
{
    const std::string tail = trailer ? Pattern(60) : std::string();
    auto literals = [&](TFixedWriter& w) {
        for (char c : tail)
            w.Literal(static_cast<uint8_t>(c));
    };
    std::vector<Case> cases;
    {
        // 'a', then length code 285 with extra 1000: 1003 bytes from 1 back
        TFixedWriter w;
        w.FixedHeader(true);
        w.Literal('a');
        w.LengthSymbol(285);
        w.Bits(1000, 16);
        w.DistSymbol(0);
        literals(w);
        w.EndOfBlock();
        cases.push_back({"length 1003", w.bytes, dsOk, std::string(1004, 'a') + tail});
    }
    {
        // the longest match: 3 + 65535
        TFixedWriter w;
        w.FixedHeader(true);
        w.Literal('b');
        w.Literal('c');
        w.LengthSymbol(285);
        w.Bits(0xFFFF, 16);
        w.DistSymbol(1);  // distance 2
        w.Literal('!');
        literals(w);
        w.EndOfBlock();
        std::string expected;
        for (int i = 0; i < 65540; ++i)
            expected += i % 2 ? 'c' : 'b';
        cases.push_back({"length 65538", w.bytes, dsOk, expected + "!" + tail});
    }
    {
        // 65536 bytes of history, then matches 40000 (code 30), 65536 and 49153 (code 31) back
        const std::string history = Pattern(65536);
        TFixedWriter w;
        w.Stored(history.substr(0, 40000), false);
        w.Stored(history.substr(40000), false);
        w.FixedHeader(true);
        w.LengthSymbol(264);  // length 10
        w.DistSymbol(30);
        w.Bits(40000 - 32769, 14);
        w.LengthSymbol(265);  // length 11 + 1 extra bit
        w.Bits(1, 1);
        w.DistSymbol(31);
        w.Bits(16383, 14);  // 65536
        w.LengthSymbol(257);  // length 3
        w.DistSymbol(31);
        w.Bits(0, 14);  // 49153
        literals(w);
        w.EndOfBlock();
        std::string out = history;
        out += history.substr(65536 - 40000, 10);
        out += out.substr(out.size() - 65536, 12);
        out += out.substr(out.size() - 49153, 3);
        out += tail;
        cases.push_back({"distance codes 30 and 31", w.bytes, dsOk, out});
    }
    {
        // 200000 bytes of history, then the longest match 65536 back and one
        // 40000 back: with rooms of 140000 bytes they reach back across the
        // second room's start
        const std::string history = Pattern(200000);
        TFixedWriter w;
        for (size_t at = 0; at < history.size(); at += 50000)
            w.Stored(history.substr(at, 50000), false);
        w.FixedHeader(true);
        w.LengthSymbol(285);
        w.Bits(0xFFFF, 16);
        w.DistSymbol(31);
        w.Bits(16383, 14);
        w.LengthSymbol(264);
        w.DistSymbol(30);
        w.Bits(40000 - 32769, 14);
        literals(w);
        w.EndOfBlock();
        std::string out = history;
        for (int i = 0; i < 65538; ++i)
            out += out[out.size() - 65536];
        out += out.substr(out.size() - 40000, 10);
        out += tail;
        cases.push_back({"matches across a room's start", w.bytes, dsOk, out});
    }
    {
        // a distance reaching before the start reads zeros, as in Deflate
        TFixedWriter w;
        w.FixedHeader(true);
        w.Literal('x');
        w.LengthSymbol(257);
        w.DistSymbol(31);
        w.Bits(0, 14);
        literals(w);
        w.EndOfBlock();
        cases.push_back({"before the start", w.bytes, dsOk, std::string("x") + std::string(3, '\0') + tail});
    }
    {
        // literal/length symbols 286 and 287 stay invalid
        TFixedWriter w;
        w.FixedHeader(true);
        literals(w);
        w.LengthSymbol(286);
        for (int i = 0; i < (trailer ? 12 : 1); ++i)
            w.Bits(0, 32);
        cases.push_back({"symbol 286", w.bytes, dsBadData, ""});
    }
    return cases;
}

TEST(Inflate64, CodesThatDifferFromDeflate)
{
    // the build of the fast loop this processor gets, then the plain one
    for (bool bmi2 : {true, false}) {
        SetInflateBmi2Allowed(bmi2);
        for (bool trailer : {false, true}) {
            for (const Case& c : Cases(trailer)) {
                SCOPED_TRACE(std::string(c.name) + (trailer ? ", literals after" : "") + (bmi2 ? "" : ", plain build"));
                // into the window, into rooms of 140000 bytes, into one large room
                for (size_t room : {size_t(0), size_t(140000), size_t(1) << 20})
                    for (size_t step : {SIZE_MAX, size_t(1), size_t(5)}) {
                        TStepSource src(c.stream, step);
                        TRoomSink sink({room});
                        const int status = Inflate64(src, sink);
                        EXPECT_EQ(status, c.status) << step << " room " << room;
                        if (c.status == dsOk) {
                            EXPECT_TRUE(std::string(sink.out.begin(), sink.out.end()) == c.expected)
                                << step << " room " << room;
                        }
                    }
            }
        }
    }
    SetInflateBmi2Allowed(true);
}

// Deflate keeps its own meaning of the same codes: 285 is 258 with no extra
// bits, distance codes 30 and 31 are invalid.
TEST(Inflate64, DeflateKeepsItsMeaning)
{
    TFixedWriter a;
    a.FixedHeader(true);
    a.Literal('a');
    a.LengthSymbol(285);
    a.DistSymbol(0);
    a.EndOfBlock();
    TStepSource src(a.bytes);
    TCollectSink sink;
    EXPECT_EQ(Inflate(src, sink), dsOk);
    EXPECT_EQ(sink.out.size(), 259u);

    TFixedWriter b;
    b.FixedHeader(true);
    b.Literal('a');
    b.LengthSymbol(257);
    b.DistSymbol(30);
    b.Bits(0, 14);
    b.EndOfBlock();
    TStepSource src2(b.bytes);
    TCollectSink sink2;
    EXPECT_EQ(Inflate(src2, sink2), dsBadData);
}

}  // namespace
