/*
 * Tests Explode, the decoder used for entries the manifest lists with method 6, against fixture
 * archives and against streams written bit by bit. TImploder writes a stream shaped by the entry
 * flags: bit 4 adds a literal tree and raises the shortest match from 2 to 3 bytes, bit 2 widens
 * the raw low part of a distance from 6 to 7 bits. Decode runs such bytes through a TStepSource
 * into a TCollectSink and returns the status with the output. The cases cover all four flag
 * combinations, the choice of distance lookup bits, matches reaching before the start, malformed
 * trees and randomly damaged input.
 */
#include "Explode.h"

#include "BitWriter.h"
#include "Crc32.h"
#include "EngineErrors.h"
#include "RawEntry.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace movrel;
using namespace movrel::test;

namespace {

using TBytes = std::vector<uint8_t>;

// Implode stores its codes bit-complemented, first bit the code's top.
void PutImplodeCode(TBitWriter& w, uint32_t code, unsigned len)
{
    w.PutCode(~code, len);
}

// Trees where every symbol has a code of the same length: 64 codes of 6 bits
// (lengths, distances), 256 codes of 8 bits (literals). Symbol i's code is i.
void PutFlatTree(TBitWriter& w, unsigned symbols)
{
    // Literal trees have 256 symbols of 8 bits; the length and distance trees have 64 symbols of 6
    // bits.
    const unsigned len = symbols == 256 ? 8 : 6;
    // The first byte holds the number of tree bytes minus one; each following byte packs a repeat
    // count minus one in its high nibble and a code length minus one in its low one, so 0xF0 |
    // (len - 1) stands for 16 codes of length len, and 64 symbols take 4 such bytes.
    w.Put(symbols / 16 - 1, 8);
    for (unsigned i = 0; i < symbols / 16; ++i)
        w.Put(0xF0 | (len - 1), 8);
}

struct TImploder {
    uint16_t flags;
    TBitWriter w;

    // Trees come in the order the decoder reads them: the literal tree only when flag 4 is set,
    // then the two 64-symbol trees.
    explicit TImploder(uint16_t f) : flags(f)
    {
        if (flags & 4)
            PutFlatTree(w, 256);
        PutFlatTree(w, 64);
        PutFlatTree(w, 64);
    }
    void Literal(uint8_t b)
    {
        // A 1 bit starts a literal, a 0 bit a match.
        w.Put(1, 1);
        if (flags & 4)
            PutImplodeCode(w, b, 8);
        else
            w.Put(b, 8);
    }
    void Match(unsigned dist, unsigned length)
    {
        // Distance minus one is split: its low 6 or 7 bits go out raw, the rest through the
        // distance tree. For dist 200 with flags 0, 199 gives raw bits 7 and a high part of 3.
        const unsigned lowBits = (flags & 2) ? 7 : 6;
        const unsigned minLength = (flags & 4) ? 3 : 2;
        w.Put(0, 1);
        w.Put((dist - 1) & ((1u << lowBits) - 1), lowBits);
        PutImplodeCode(w, (dist - 1) >> lowBits, 6);
        // Lengths from minLength + 63 upward use symbol 63 plus an extra byte; with flags 4 the
        // length 266 gives symbol 63 and extra byte 200.
        const unsigned sym = length - minLength < 63 ? length - minLength : 63;
        PutImplodeCode(w, sym, 6);
        if (sym == 63)
            w.Put(length - minLength - 63, 8);
    }
};

struct TResult {
    int status;
    TBytes out;
};

// compressedSize defaults to 1000 for tests where the lookup table choice does not matter.
TResult Decode(const TBytes& data, uint16_t flags, uint32_t size, uint32_t compressedSize = 1000)
{
    TStepSource src(data, 3);
    TCollectSink sink;
    const int status = Explode(src, sink, flags, compressedSize, size);
    return {status, sink.out};
}

}  // namespace

// Every fixture entry with method 6 that should decode must give the manifest's size and CRC, both
// when read one byte at a time and in one piece.
TEST(Explode, FixtureEntriesOfEveryKindMatchTheirCrc)
{
    bool kindSeen[8] = {};
    for (const auto& row : ReadManifest()) {
        if (row.method != 6 || row.expected != "ok")
            continue;
        const TRawEntry e = ReadRawEntry(TestZip(row.file), row.entry);
        for (size_t step : {size_t{1}, SIZE_MAX}) {
            TCollectSink sink(row.uncompressedSize);
            EXPECT_EQ(DecodeRawEntry(e, sink, step), dsOk) << row.file << " " << row.entry;
            EXPECT_EQ(sink.out.size(), row.uncompressedSize) << row.file << " " << row.entry;
            EXPECT_EQ(Crc32Of(sink.out.data(), sink.out.size()), row.crc) << row.file << " " << row.entry;
        }
        // Indexing by flags & 6 records which dictionary and tree combination each entry uses, so
        // the loop below can demand that all four occur.
        kindSeen[row.flags & 6] = true;
    }
    for (unsigned flags : {0u, 2u, 4u, 6u})
        EXPECT_TRUE(kindSeen[flags]) << "flags " << flags;
}

// 200000 is the last compressed size that still uses 7 lookup bits; one byte more switches to 8.
TEST(Explode, DistanceTableLookupBitsFollowTheCompressedSize)
{
    EXPECT_EQ(ExplodeDistanceBits(200000), 7u);
    EXPECT_EQ(ExplodeDistanceBits(200001), 8u);
    // Either table decodes the same.
    const TRawEntry e = ReadRawEntry(TestZip("made/hw_implode_8k3t.zip"), "TEXT.TXT");
    for (uint32_t compressed : {200000u, 200001u}) {
        TStepSource src(e.data);
        TCollectSink sink;
        EXPECT_EQ(Explode(src, sink, e.flags, compressed, e.uncompressedSize), dsOk);
        EXPECT_EQ(Crc32Of(sink.out.data(), sink.out.size()), e.crc) << compressed;
    }
}

TEST(Explode, MatchesInEveryDictionaryAndTreeCombination)
{
    for (uint16_t flags : {0, 2, 4, 6}) {
        TImploder s(flags);
        TBytes expected;
        // 9000 literals lie beyond the 8192-byte dictionary, so even the farthest match copies
        // real data.
        for (int i = 0; i < 9000; ++i) {
            const uint8_t b = static_cast<uint8_t>(i * 7 + i / 300);
            s.Literal(b);
            expected.push_back(b);
        }
        // The longest distance of the dictionary, a length with the extra
        // byte, and a distance whose high part is not 0.
        const unsigned far = (flags & 2) ? 8192 : 4096;
        const unsigned minLength = (flags & 4) ? 3 : 2;
        for (auto [dist, length] : {std::pair{far, 5u}, std::pair{200u, minLength + 63 + 200}, std::pair{1u, 4u}}) {
            s.Match(dist, length);
            // Copying one byte at a time mirrors an overlapping match: distance 1 with length 4
            // repeats the last byte four times.
            for (unsigned k = 0; k < length; ++k)
                expected.push_back(expected[expected.size() - dist]);
        }
        const TResult r = Decode(s.w.bytes, flags, static_cast<uint32_t>(expected.size()));
        EXPECT_EQ(r.status, dsOk) << "flags " << flags;
        EXPECT_TRUE(r.out == expected) << "flags " << flags;
    }
}

TEST(Explode, MatchBeforeTheStartCopiesZeros)
{
    TImploder s(0);
    s.Literal('a');
    // Distance 10 after a single literal reaches before the output's start; those bytes must
    // decode as zeros.
    s.Match(10, 3);
    const TResult r = Decode(s.w.bytes, 0, 4);
    EXPECT_EQ(r.status, dsOk);
    EXPECT_TRUE(r.out == (TBytes{'a', 0, 0, 0}));
}

TEST(Explode, BadTreesAndInputStopWithAnError)
{
    // Builds a stream for flags 0 whose first tree is the given length tree, followed by a valid
    // distance tree and 32 zero bits.
    auto tree = [](std::initializer_list<uint8_t> lengthTree) {
        TBitWriter w;
        w.Put(static_cast<uint32_t>(lengthTree.size() - 1), 8);
        for (uint8_t b : lengthTree)
            w.Put(b, 8);
        PutFlatTree(w, 64);
        w.Put(0, 32);
        return w.bytes;
    };
    struct Case {
        const char* name;
        TBytes data;
        int status;
    };
    // 0xF5 means 16 codes of length 6, so three bytes give 48 codes and five give 65, both wrong
    // counts. Four 0xF6 bytes give 64 codes of length 7, which fill only half the code space; four
    // 0xF4 bytes give 64 codes of length 5, twice what fits.
    const Case cases[] = {
        {"lengths add up to fewer than 64 codes", tree({0xF5, 0xF5, 0xF5}), dsBadTree},
        {"lengths add up to more than 64 codes", tree({0xF5, 0xF5, 0xF5, 0xF5, 0x05}), dsBadTree},
        {"incomplete code", tree({0xF6, 0xF6, 0xF6, 0xF6}), dsBadData},
        {"over-subscribed code", tree({0xF4, 0xF4, 0xF4, 0xF4}), dsBadData},
        {"no input at all", {}, dsBadTree},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decode(c.data, 0, 10).status, c.status) << c.name;

    // A stream cut short with a large size to reach stops soon after the end.
    TImploder s(4);
    s.Literal('a');
    // After the one literal the input runs out long before 0xFFFFFFFF bytes are produced, and the
    // decoder must report that instead of going on.
    EXPECT_EQ(Decode(s.w.bytes, 4, 0xFFFFFFFFu).status, dsBadData);
}

TEST(Explode, DamagedDataNeverCrashes)
{
    const TRawEntry good = ReadRawEntry(TestZip("made/hw_implode_8k3t.zip"), "TEXT.TXT");
    // The status is ignored: 400 damaged copies with random flags need only decode without
    // crashing.
    ForEachDamagedCopy(good.data, 400, [&](TStepSource& src, int, std::mt19937& rng) {
        TCollectSink any;
        Explode(src, any, static_cast<uint16_t>(rng() & 6), static_cast<uint32_t>(src.Size()), good.uncompressedSize);
    });
}
