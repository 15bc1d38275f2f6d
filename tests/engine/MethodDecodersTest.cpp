// The library decoders (bzip2, LZMA, xz, Zstandard) over streams written by
// the real programs: whole, cut short, damaged, and asking for too much memory.
#include "MethodDecoders.h"
#include "RawEntry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace movrel {
namespace {

using test::TCollectSink;
using test::TempDir;
using test::TStepSource;

// Builds 300000 bytes from repeating 1000-byte blocks. In each block the first 700 bytes are
// letters that change every 7 positions, which compress well. The last 300 bytes are the top byte
// of a 32-bit product that wraps, so they look random. For example, i = 0 to 6 give 'a' and i = 7
// gives 'b'.
std::string Sample()
{
    std::string s;
    for (int i = 0; i < 300000; ++i)
        s += (i % 1000 < 700) ? char('a' + (i / 7) % 26) : char((i * 2654435761u) >> 24);
    return s;
}

// TStepSource takes a byte vector, so each compressed string is copied into one.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Compresses file `in` into `out` with a shell command; the command sees $IN and $OUT.
std::string Compress(const TempDir& dir, const std::string& command)
{
    const std::string out = dir / "out.bin";
    // IN and OUT are set as environment assignments for sh alone. Each path and the whole command
    // are shell-quoted, so paths with spaces reach the command intact.
    const std::string full = "IN=" + test::ShellQuote(dir / "in.bin") + " OUT=" + test::ShellQuote(out) + " sh -c " +
                             test::ShellQuote(command);
    // EXPECT rather than ASSERT lets the loop go on to the other cases when one program fails.
    EXPECT_EQ(test::RunCommand(full), 0) << command;
    return test::ReadFile(out);
}

// ZIP's LZMA layout from a .lzma file: version, properties size, properties, stream.
std::string ZipLzmaFromAlone(const std::string& alone)
{
    // A .lzma file starts with 13 header bytes: one properties byte, a 4-byte dictionary size and
    // an 8-byte uncompressed size. This keeps the first 5 of them, drops the size field and puts a
    // 4-byte prefix in front, ending with the little-endian properties size 5. The dictionary size
    // therefore lands at offsets 5 to 8 of the entry.
    return std::string("\x10\x02\x05\x00", 4) + alone.substr(0, 5) + alone.substr(13);
}

struct MethodCase {
    const char* name;
    const char* command;  // makes $OUT from $IN
    // Turns the program's output into the bytes the decoder reads; only the LZMA cases change
    // anything.
    std::function<std::string(const std::string&)> toEntry;
    // The size argument is used only by the UnLzma cases, which also differ from each other in
    // their last argument.
    std::function<int(TDecodeSource&, TDecodeSink&, uint64_t size)> decode;
    bool detectsFlippedByte;  // the format carries a check of its own
};

const std::vector<MethodCase>& Cases()
{
    // Built once on first call and shared by all the tests.
    static const std::vector<MethodCase> cases = {
        {"bzip2", "bzip2 -c < \"$IN\" > \"$OUT\"", [](const std::string& s) { return s; },
         [](TDecodeSource& s, TDecodeSink& k, uint64_t) { return Bunzip2(s, k); }, true},
        {"lzma with end marker", "xz --format=lzma -c < \"$IN\" > \"$OUT\"", ZipLzmaFromAlone,
         [](TDecodeSource& s, TDecodeSink& k, uint64_t size) { return UnLzma(s, k, size, true); }, false},
        {"lzma of known size",
         "python3 -c 'import lzma,sys; d=open(sys.argv[1],\"rb\").read(); "
         "c=lzma.LZMACompressor(lzma.FORMAT_ALONE); a=c.compress(d)+c.flush(); "
         "open(sys.argv[2],\"wb\").write(a)' \"$IN\" \"$OUT\"",
         ZipLzmaFromAlone, [](TDecodeSource& s, TDecodeSink& k, uint64_t size) { return UnLzma(s, k, size, false); },
         false},
        {"xz", "xz -c < \"$IN\" > \"$OUT\"", [](const std::string& s) { return s; },
         [](TDecodeSource& s, TDecodeSink& k, uint64_t) { return UnXz(s, k); }, true},
        {"zstd", "zstd -q -c < \"$IN\" > \"$OUT\"", [](const std::string& s) { return s; },
         [](TDecodeSource& s, TDecodeSink& k, uint64_t) { return UnZstd(s, k); }, true},
        {"zstd, two frames", "(zstd -q -c < \"$IN\"; zstd -q -c < \"$IN\") > \"$OUT\"", [](const std::string& s) { return s; },
         [](TDecodeSource& s, TDecodeSink& k, uint64_t) { return UnZstd(s, k); }, true},
    };
    return cases;
}

TEST(MethodDecodersTest, DecodeWhatTheProgramsWrite)
{
    TempDir dir;
    const std::string plain = Sample();
    test::WriteFile(dir / "in.bin", plain);
    for (const MethodCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string entry = c.toEntry(Compress(dir, c.command));
        // The two-frame case is recognised by its name, and its decoded output is the sample
        // twice.
        const bool twice = std::string(c.name).find("two") != std::string::npos;
        const std::string expected = twice ? plain + plain : plain;
        // The same entry is decoded with three step sizes passed to the source.
        for (size_t step : {size_t(1) << 20, size_t(1000), size_t(1)}) {
            // A step of 1 is skipped for entries over 200000 bytes, which keeps the run short.
            if (step == 1 && entry.size() > 200000)
                continue;
            TStepSource src(Bytes(entry), step);
            TCollectSink sink;
            EXPECT_EQ(c.decode(src, sink, expected.size()), dsOk) << step;
            EXPECT_TRUE(std::string(sink.out.begin(), sink.out.end()) == expected) << step;
        }
    }
}

TEST(MethodDecodersTest, DamagedStreamsFail)
{
    TempDir dir;
    const std::string plain = Sample();
    test::WriteFile(dir / "in.bin", plain);
    for (const MethodCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string entry = c.toEntry(Compress(dir, c.command));
        // Cutting to 0 bytes, 3 bytes and just past half must each end in a status other than
        // dsOk.
        std::vector<size_t> cuts = {0, 3, entry.size() / 2 + 7};
        if (c.detectsFlippedByte)  // (a known-size LZMA entry needs no end marker)
            cuts.push_back(entry.size() - 1);
        for (size_t keep : cuts) {
            TStepSource src(Bytes(entry.substr(0, keep)));
            TCollectSink sink;
            EXPECT_NE(c.decode(src, sink, plain.size()), dsOk) << "cut to " << keep;
        }
        if (c.detectsFlippedByte) {
            std::string damaged = entry;
            // Only formats with their own check get this; either the status or the decoded text
            // must betray the flipped bit.
            damaged[damaged.size() / 2] ^= 0x10;
            TStepSource src(Bytes(damaged));
            TCollectSink sink;
            const int status = c.decode(src, sink, plain.size());
            const bool same = std::string(sink.out.begin(), sink.out.end()) == plain;
            EXPECT_TRUE(status != dsOk || !same);
        }
    }
}

TEST(MethodDecodersTest, StreamsAskingForTooMuchMemoryAreRefused)
{
    TempDir dir;
    test::WriteFile(dir / "in.bin", "a small file\n");
    {
        // A frame written from a pipe keeps its 2 GiB window in the header.
        const std::string zst = Compress(dir, "zstd -q --long=31 -c < \"$IN\" | cat > \"$OUT\"");
        TStepSource src(Bytes(zst));
        TCollectSink sink;
        EXPECT_EQ(UnZstd(src, sink), dsTooLarge);
    }
    {
        // An LZMA entry whose properties claim a 4 GiB dictionary.
        std::string entry = ZipLzmaFromAlone(Compress(dir, "xz --format=lzma -c < \"$IN\" > \"$OUT\""));
        // Sets the 4-byte dictionary size at offsets 5 to 8 to 0xFFFFFFFF, which is about 4 GiB.
        for (int i = 5; i < 9; ++i)
            entry[i] = '\xff';
        TStepSource src(Bytes(entry));
        TCollectSink sink;
        // 13 is the length of "a small file\n".
        EXPECT_EQ(UnLzma(src, sink, 13, true), dsTooLarge);
    }
}

}  // namespace
}  // namespace movrel
