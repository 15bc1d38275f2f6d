// Extraction of the methods other archivers write beyond Deflate: Deflate64,
// bzip2, LZMA, Zstandard and xz, from archives made by the real programs
// (7-Zip, Python's zipfile, Info-ZIP zip) and from entries built here around
// streams of the zstd and xz programs. Each extracts byte for byte; a damaged
// stream fails its entry alone, with a reason; progress and cancel work as
// for Deflate.
#include "CompressionMethods.h"
#include "Crc32.h"
#include "EngineErrors.h"
#include "FileUtils.h"
#include "KestroUnZip.h"
#include "RawEntry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace movrel;
using namespace movrel::test;

namespace {

// Text, a random block repeated past 32 KiB (Deflate64's far distances), a
// long run (its long lengths) and random bytes, so that every method's
// stream is larger than the input chunks the driver reads (and checks for
// cancel between): about 560 KB.
std::string Sample()
{
    std::string s;
    for (int i = 0; i < 4000; ++i)
        s += "entry " + std::to_string(i * 7919 % 2000) + " of the sample text\n";
    std::string block;
    uint32_t x = 12345;
    for (int i = 0; i < 40000; ++i) {
        x = x * 1103515245u + 12345u;
        block += char(x >> 23);
    }
    s += block + block + block;
    s += std::string(150000, 'z');
    for (int i = 0; i < 150000; ++i) {
        x = x * 1103515245u + 12345u;
        s += char(x >> 23);
    }
    return s;
}

uint32_t CrcOf(const std::string& s)
{
    return Crc32Of(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

struct Writer {
    const char* name;
    const char* tool;      // must be on PATH ("7z" stands for 7z or 7zz)
    std::string command;   // run in the folder holding sample.bin; writes out.zip
    uint16_t method;
};

std::vector<Writer> Writers()
{
    const std::string seven = SevenZip();
    const std::string python =
        "python3 -c 'import sys, zipfile; "
        "zipfile.ZipFile(\"out.zip\", \"w\", getattr(zipfile, sys.argv[1])).write(\"sample.bin\")' ";
    // An entry built around a raw stream of a compressing program.
    const std::string craft = "python3 -c 'import sys, zipfile, zlib, struct, subprocess\n"
                              "d = open(\"sample.bin\", \"rb\").read()\n"
                              "c = subprocess.run(sys.argv[2:], input=d, capture_output=True, check=True).stdout\n"
                              "m = int(sys.argv[1]); crc = zlib.crc32(d); n = b\"sample.bin\"\n"
                              "loc = struct.pack(\"<IHHHHHIIIHH\", 0x04034b50, 63, 0, m, 0, 0x5864, crc, len(c), len(d), len(n), 0)\n"
                              "cen = struct.pack(\"<IHHHHHHIIIHHHHHII\", 0x02014b50, 63, 63, 0, m, 0, 0x5864, crc, len(c),"
                              " len(d), len(n), 0, 0, 0, 0, 0, 0)\n"
                              "end = struct.pack(\"<IHHHHIIH\", 0x06054b50, 0, 0, 1, 1, len(cen) + len(n), len(loc) + len(n) + len(c), 0)\n"
                              "open(\"out.zip\", \"wb\").write(loc + n + c + cen + n + end)' ";
    return {
        {"7-Zip Deflate64", "7z", seven + " a -tzip -mm=Deflate64 out.zip sample.bin >/dev/null", 9},
        {"7-Zip Deflate64, fastest", "7z", seven + " a -tzip -mm=Deflate64 -mx=1 out.zip sample.bin >/dev/null", 9},
        {"7-Zip BZip2", "7z", seven + " a -tzip -mm=BZip2 out.zip sample.bin >/dev/null", 12},
        {"7-Zip LZMA", "7z", seven + " a -tzip -mm=LZMA out.zip sample.bin >/dev/null", 14},
        {"Python ZIP_BZIP2", "python3", python + "ZIP_BZIP2", 12},
        {"Python ZIP_LZMA", "python3", python + "ZIP_LZMA", 14},
        {"Info-ZIP zip -Z bzip2", "zip", "zip -q -Z bzip2 out.zip sample.bin", 12},
        {"zstd stream", "zstd", craft + "93 zstd -q -c", 93},
        {"zstd stream, two frames", "zstd",
         craft + "93 sh -c 'f=$(mktemp); cat > $f; head -c 200000 $f | zstd -q -c; tail -c +200001 $f | zstd -q -c; rm $f'",
         93},
        {"xz stream", "xz", craft + "95 xz -c", 95},
    };
}

// The first writer of each method.
std::vector<Writer> OneWriterPerMethod()
{
    std::vector<Writer> first;
    std::set<uint16_t> seen;
    for (const Writer& w : Writers())
        if (seen.insert(w.method).second)
            first.push_back(w);
    return first;
}

// Makes the archive of a writer from the sample; empty when its tool is missing.
std::string MakeArchive(const TempDir& dir, const Writer& w)
{
    if (std::string(w.tool) == "7z" ? SevenZip().empty() : !HaveTool(w.tool))
        return {};
    ::unlink((dir / "out.zip").c_str());
    EXPECT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && " + w.command), 0) << w.command;
    return ReadFile(dir / "out.zip");
}

struct TRun {
    TKestroUnZip zip;
    std::map<int, std::string> errors;  // entry -> message
    std::set<int> ok, badCrc;
    std::string dest;

    TRun(const std::string& archive, const std::string& destDir) : dest(destDir)
    {
        zip.SetZipName(archive);
        zip.SetDestDir(dest);
        zip.DoAll = true;
        zip.OverwriteMode = Always;
        zip.OnEndUnZip = [this](TKestroUnZip*, int i, const std::string&) { ok.insert(i); };
        zip.OnBadCRC = [this](TKestroUnZip*, uint32_t, uint32_t, int i) { badCrc.insert(i); };
        zip.OnEntryError = [this](TKestroUnZip*, int i, const std::string& m) { errors[i] = m; };
        zip.ReadDirectory();
    }
};

TEST(MethodsExtract, ArchivesOfOtherArchiversExtractByteForByte)
{
    TempDir dir;
    const std::string plain = Sample();
    WriteFile(dir / "sample.bin", plain);
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const std::string archive = MakeArchive(dir, w);
        if (archive.empty()) {
            ADD_FAILURE() << "missing tool " << w.tool;
            continue;
        }
        WriteFile(dir / "a.zip", archive);
        TRun run(dir / "a.zip", dir / "out");
        ASSERT_EQ(run.zip.EntryCount(), 1);
        EXPECT_EQ(run.zip.Entry(0).CompressionMethod, w.method);
        EXPECT_EQ(run.zip.TestFiles(), 1) << run.errors[0];
        EXPECT_EQ(run.zip.ExtractFiles(), 1) << run.errors[0];
        EXPECT_TRUE(ReadFile(dir / "out/sample.bin") == plain);
        ::unlink((dir / "out/sample.bin").c_str());
    }
}

// Every writer's stream, damaged three ways, in an archive between two good
// entries: the damaged entry fails with a reason, leaves no file, and the
// good ones around it extract.
TEST(MethodsExtract, DamagedStreamsFailTheirEntryAlone)
{
    TempDir dir;
    const std::string plain = Sample();
    WriteFile(dir / "sample.bin", plain);
    for (const Writer& w : OneWriterPerMethod()) {
        SCOPED_TRACE(w.name);
        if (MakeArchive(dir, w).empty())
            continue;
        TRawEntry raw = ReadRawEntry(dir / "out.zip", "sample.bin");
        const std::string data(raw.data.begin(), raw.data.end());
        struct Damage {
            const char* what;
            std::string data;
        };
        std::string flipped = data;
        flipped[flipped.size() / 2] ^= 0x5A;
        std::string garbage(data.size(), '\0');
        for (size_t i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 2654435761u) >> 11);
        const std::vector<Damage> damages = {
            {"cut in half", data.substr(0, data.size() / 2)},
            {"one byte flipped", flipped},
            {"garbage", garbage},
            {"empty", ""},
        };
        for (const Damage& d : damages) {
            SCOPED_TRACE(d.what);
            WriteFile(dir / "bad.zip",
                      CraftZip({{.name = "before.txt", .data = "before"},
                                {.name = "bad.bin", .data = d.data, .method = raw.method, .flags = raw.flags,
                                 .crc = raw.crc, .size = raw.uncompressedSize},
                                {.name = "after.txt", .data = "after"}}));
            TRun run(dir / "bad.zip", dir / "bad");
            EXPECT_EQ(run.zip.ExtractFiles(), 2);
            EXPECT_TRUE(run.errors.count(1) || run.badCrc.count(1));
            if (run.errors.count(1)) {
                EXPECT_NE(run.errors[1].find("Damaged"), std::string::npos) << run.errors[1];
            }
            EXPECT_FALSE(FileExists(dir / "bad/bad.bin"));
            EXPECT_EQ(ReadFile(dir / "bad/before.txt"), "before");
            EXPECT_EQ(ReadFile(dir / "bad/after.txt"), "after");
        }
    }
}

// A stream that decodes to more than the declared size stops at it, and an
// LZMA entry without the end-marker flag ends at the declared size.
TEST(MethodsExtract, DeclaredSizeBoundsTheOutput)
{
    TempDir dir;
    const std::string plain = Sample();
    WriteFile(dir / "sample.bin", plain);
    ASSERT_EQ(RunCommand("zstd -q -c " + ShellQuote(dir / "sample.bin") + " > " + ShellQuote(dir / "s.zst")), 0);
    ASSERT_EQ(RunCommand("xz --format=lzma -c " + ShellQuote(dir / "sample.bin") + " > " + ShellQuote(dir / "s.lzma")),
              0);
    const std::string zst = ReadFile(dir / "s.zst");
    const std::string alone = ReadFile(dir / "s.lzma");
    const std::string zipLzma = std::string("\x10\x02\x05\x00", 4) + alone.substr(0, 5) + alone.substr(13);
    WriteFile(dir / "a.zip", CraftZip({{.name = "short.bin", .data = zst, .method = 93, .crc = CrcOf(plain),
                                        .size = uint32_t(plain.size() - 1000)},
                                       {.name = "lzma-no-flag.bin", .data = zipLzma, .method = 14,
                                        .crc = CrcOf(plain), .size = uint32_t(plain.size())}}));
    TRun run(dir / "a.zip", dir / "out");
    EXPECT_EQ(run.zip.ExtractFiles(), 1);
    EXPECT_NE(run.errors[0].find("more than the declared"), std::string::npos) << run.errors[0];
    EXPECT_TRUE(ReadFile(dir / "out/lzma-no-flag.bin") == plain);
}

// A Zstandard frame whose window is 2 GiB is refused before its window is
// allocated, with a message that says why.
TEST(MethodsExtract, ZstandardFrameWithHugeWindowIsRefused)
{
    TempDir dir;
    WriteFile(dir / "small.txt", "a small file\n");
    // From a pipe the frame keeps the window of --long=31 in its header.
    ASSERT_EQ(RunCommand("zstd -q --long=31 -c < " + ShellQuote(dir / "small.txt") + " | cat > " +
                         ShellQuote(dir / "s.zst")),
              0);
    WriteFile(dir / "a.zip", CraftZip({{.name = "huge-window.txt", .data = ReadFile(dir / "s.zst"), .method = 93,
                                        .crc = CrcOf("a small file\n"), .size = 13},
                                       {.name = "next.txt", .data = "next"}}));
    TRun run(dir / "a.zip", dir / "out");
    EXPECT_EQ(run.zip.ExtractFiles(), 1);
    EXPECT_NE(run.errors[0].find("Refused"), std::string::npos) << run.errors[0];
    EXPECT_NE(run.errors[0].find("256 MiB"), std::string::npos) << run.errors[0];
    EXPECT_EQ(ReadFile(dir / "out/next.txt"), "next");
}

TEST(MethodsExtract, ProgressAndCancelAsForDeflate)
{
    TempDir dir;
    const std::string plain = Sample();
    WriteFile(dir / "sample.bin", plain);
    for (const Writer& w : OneWriterPerMethod()) {
        SCOPED_TRACE(w.name);
        if (MakeArchive(dir, w).empty())
            continue;
        {
            TRun run(dir / "out.zip", dir / "out");
            std::vector<int> percents;
            run.zip.OnFilePercentDone = [&](TKestroUnZip*, int p) { percents.push_back(p); };
            EXPECT_EQ(run.zip.TestFiles(), 1);
            ASSERT_GT(percents.size(), 10u);
            EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
            EXPECT_EQ(percents.back(), 100);
        }
        {
            ::unlink((dir / "out/sample.bin").c_str());
            TRun run(dir / "out.zip", dir / "out");
            int calls = 0;
            run.zip.OnFilePercentDone = [&](TKestroUnZip* z, int) {
                if (++calls == 3)
                    z->CancelOperation();
            };
            EXPECT_THROW(run.zip.ExtractFiles(), EUserCanceled);
            EXPECT_FALSE(FileExists(dir / "out/sample.bin"));
        }
    }
}

TEST(MethodsExtract, MethodNames)
{
    struct Row {
        uint16_t method, flags;
        const char* name;
    };
    const Row rows[] = {
        {0, 0, "Stored"},   {1, 0, "Shrunk"},  {5, 0, "Reduce4"}, {6, 2, "Impl:8K"}, {8, 0, "Defl:N"},
        {8, 2, "Defl:X"},   {9, 4, "Def64:F"}, {12, 0, "BZip2"},  {14, 2, "LZMA"},    {93, 0, "Zstd"},
        {95, 0, "XZ"},      {7, 0, "Unk:7"},   {98, 0, "Unk:98"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MethodName(r.method, r.flags), r.name) << r.method;
}

}  // namespace
