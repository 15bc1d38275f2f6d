// Multi-volume writing: numbered blocks and spanned "disks" (folders whose
// free space is simulated), read back by the engine and by 7-Zip.
#include "EngineErrors.h"
#include "FileUtils.h"
#include "KestroZip.h"
#include "TestSupport.h"
#include "VolumeWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using namespace movrel;
using namespace movrel::test;

namespace {

// Returns -1 when stat fails, so a missing volume shows up as a size mismatch rather than an
// exception.
int64_t SizeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// A few hundred KB of mixed files: text that compresses, noise that does not.
struct Sources {
    TempDir dir;
    std::map<std::string, std::string> files;
    Sources()
    {
        // The lines reuse the numbers i*31 % 977, so the text compresses well.
        std::string text;
        for (int i = 0; i < 6000; ++i)
            text += "line " + std::to_string(i * 31 % 977) + " of a text that compresses\n";
        std::string noise;
        // A linear congruential generator with a fixed seed yields the same 180000
        // hard-to-compress bytes on every run.
        uint32_t x = 12345;
        for (int i = 0; i < 180000; ++i) {
            x = x * 1664525u + 1013904223u;
            noise += char(x >> 24);
        }
        // The set includes a five-byte file and an empty one alongside the large ones.
        files = {{"text.txt", text}, {"noise.bin", noise}, {"small.txt", "small"}, {"empty", ""}};
        for (int i = 0; i < 40; ++i)
            files["many" + std::to_string(i) + ".txt"] = std::string(size_t(100 + i * 37), char('a' + i % 26));
        for (const auto& [name, data] : files)
            WriteFile(dir / name, data);
    }
    void AddAll(TKestroZip& zip) const
    {
        for (const auto& f : files)
            zip.FilesList.push_back(dir / f.first);
        // Without stored paths each entry is only its file name, which is why ExpectReadsBack
        // reads out / name directly.
        zip.SetStorePaths(false);
        zip.AddFiles();
    }
};

// Extracts through the engine, finding volumes with names(n), and compares.
void ExpectReadsBack(const std::string& last, const std::function<std::string(int)>& names, const Sources& src)
{
    TKestroUnZip reader;
    // The reader opens the last volume and asks for volume n through names(n).
    reader.OnGetNextDisk = [&](TKestroUnZip*, int n, std::string& fname) { fname = names(n); };
    reader.SetZipName(last);
    reader.ReadDirectory();
    ASSERT_EQ(reader.EntryCount(), int(src.files.size()));
    TempDir out;
    reader.SetDestDir(out.Path());
    reader.DoAll = true;
    EXPECT_EQ(reader.ExtractFiles(), int(src.files.size()));
    for (const auto& [name, data] : src.files)
        EXPECT_EQ(ReadFile(out / name), data) << name;
}

}  // namespace

TEST(MultiVolume, BlocksOfAFixedSizeReadBackHereAndBy7Zip)
{
    Sources src;
    TempDir dir;
    TKestroZip zip;
    zip.MultiZipInfo().MultiMode = mmBlocks;
    // Every volume, including the first, is limited to 65536 bytes.
    zip.MultiZipInfo().FirstBlockSize = zip.MultiZipInfo().BlockSize = 65536;
    zip.SetZipName(dir / "set.zip");
    src.AddAll(zip);
    ASSERT_GT(zip.DiskCount, 2);
    // Once the set is written, ZipName points at the numbered last volume, and the plain set.zip
    // is never created.
    EXPECT_EQ(zip.ZipName(), TVolumeWriter::BlockName(dir / "set.zip", zip.DiskCount));
    for (int n = 1; n < zip.DiskCount; ++n)
        EXPECT_EQ(SizeOf(TVolumeWriter::BlockName(dir / "set.zip", n)), 65536) << n;
    EXPECT_LE(SizeOf(zip.ZipName()), 65536);
    EXPECT_FALSE(FileExists(dir / "set.zip"));
    ExpectReadsBack(zip.ZipName(), [&](int n) { return TVolumeWriter::BlockName(dir / "set.zip", n); }, src);

    // An empty path means 7-Zip was not found, and the remaining check is skipped.
    std::string seven = SevenZip();
    if (seven.empty()) {
        std::printf("skipped: 7-Zip is not installed\n");
        return;
    }
    // 7-Zip reads a set in the .z01, .z02, ... .zip naming
    for (int n = 1; n <= zip.DiskCount; ++n) {
        char ext[8];
        // The last volume becomes copy.zip and the others copy.z01, copy.z02 and so on. With 4
        // volumes that gives z01, z02, z03, zip.
        std::snprintf(ext, sizeof ext, n == zip.DiskCount ? "zip" : "z%02d", n);
        ReplaceWithCopy(TVolumeWriter::BlockName(dir / "set.zip", n), dir / (std::string("copy.") + ext));
    }
    std::string out;
    // "t" is 7-Zip's test command. Its stderr is merged into out, so a failure prints the whole
    // report.
    EXPECT_EQ(RunCommand(seven + " t " + ShellQuote(dir / "copy.zip") + " 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("Everything is Ok"), std::string::npos) << out;
}

TEST(MultiVolume, FirstBlockSizeAndSingleBlock)
{
    Sources src;
    {
        TempDir dir;
        TKestroZip zip;
        zip.MultiZipInfo().MultiMode = mmBlocks;
        // A larger first block: the first volume, b.001, takes 100000 bytes, and the rest take
        // 50000 each.
        zip.MultiZipInfo().FirstBlockSize = 100000;
        zip.MultiZipInfo().BlockSize = 50000;
        zip.SetZipName(dir / "b.zip");
        src.AddAll(zip);
        EXPECT_EQ(SizeOf(dir / "b.001"), 100000);
        for (int n = 2; n < zip.DiskCount; ++n)
            EXPECT_EQ(SizeOf(TVolumeWriter::BlockName(dir / "b.zip", n)), 50000);
        ExpectReadsBack(zip.ZipName(), [&](int n) { return TVolumeWriter::BlockName(dir / "b.zip", n); }, src);
    }
    {
        TempDir dir;
        TKestroZip zip;
        zip.MultiZipInfo().MultiMode = mmBlocks;
        // A 10000000-byte block is larger than the whole archive, so it all fits in one volume
        // under the plain name.
        zip.MultiZipInfo().FirstBlockSize = zip.MultiZipInfo().BlockSize = 10000000;
        zip.SetZipName(dir / "one.zip");
        src.AddAll(zip);
        EXPECT_EQ(zip.DiskCount, 1);
        EXPECT_EQ(zip.ZipName(), dir / "one.zip");
        EXPECT_FALSE(FileExists(dir / "one.001"));
        std::string out;
        // Info-ZIP's quiet test has to accept the single volume as an ordinary archive.
        EXPECT_EQ(RunCommand("unzip -tq " + ShellQuote(dir / "one.zip"), &out), 0) << out;
    }
}

TEST(MultiVolume, SpanningOverSimulatedDisks)
{
    Sources src;
    TempDir dir;
    // disk k is folder dk; its capacity is set per folder
    std::map<std::string, uint64_t> capacity = {{dir / "d1", 70000}, {dir / "d2", 30011}, {dir / "d3", 90000},
                                                {dir / "d4", 200000}, {dir / "d5", 200000}};
    for (const auto& c : capacity)
        ForceDirectories(c.first);
    // The hook strips trailing slashes before the lookup, and any folder not in the map reports no
    // free space. It is global, so the test clears it again once writing is done.
    SetDiskFreeSpaceHook([&](const std::string& path) {
        std::string p = path;
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        return capacity.count(p) ? capacity[p] : uint64_t(0);
    });
    std::vector<int> asked;
    TKestroZip zip;
    zip.MultiZipInfo().MultiMode = mmSpan;
    // Records each disk number requested and points it at folder d<n>. Disk 1 is the ZipName
    // itself, so the first request is for disk 2.
    zip.OnGetNextDisk = [&](TKestroUnZip*, int n, std::string& fname) {
        asked.push_back(n);
        fname = dir / ("d" + std::to_string(n)) + "/span.zip";
    };
    zip.SetZipName(dir / "d1/span.zip");
    src.AddAll(zip);
    SetDiskFreeSpaceHook(nullptr);
    ASSERT_GE(zip.DiskCount, 3);
    EXPECT_EQ(asked.front(), 2);
    // The first disk is filled to its whole 70000 bytes.
    EXPECT_EQ(SizeOf(dir / "d1/span.zip"), 70000 - 0) << "the first disk is filled";
    EXPECT_LE(SizeOf(dir / "d2/span.zip"), 30011);
    ExpectReadsBack(zip.ZipName(), [&](int n) { return dir / ("d" + std::to_string(n)) + "/span.zip"; }, src);
}

TEST(MultiVolume, RefusedNextDiskCancelsAndKeepsFinishedVolumes)
{
    Sources src;
    TempDir dir;
    ForceDirectories(dir / "d1");
    ForceDirectories(dir / "d2");
    // Every disk reports 60000 bytes free.
    SetDiskFreeSpaceHook([](const std::string&) { return uint64_t(60000); });
    TKestroZip zip;
    zip.MultiZipInfo().MultiMode = mmSpan;
    int asked = 0;
    zip.OnGetNextDisk = [&](TKestroUnZip*, int n, std::string& fname) {
        ++asked;
        // Only disk 2 gets a name. The empty name given for disk 3 is a refusal and cancels the
        // operation.
        fname = n == 2 ? dir / "d2/s.zip" : std::string();
    };
    zip.SetZipName(dir / "d1/s.zip");
    try {
        src.AddAll(zip);
        FAIL();
    } catch (const EUserCanceled& e) {
        EXPECT_STREQ(e.what(), "User canceled Zip operation.");
    }
    SetDiskFreeSpaceHook(nullptr);
    // Two requests were made, one for disk 2 and one for disk 3.
    EXPECT_EQ(asked, 2);
    // Both volumes finished before the refusal stay on disk at their full size.
    EXPECT_EQ(SizeOf(dir / "d1/s.zip"), 60000);
    EXPECT_EQ(SizeOf(dir / "d2/s.zip"), 60000);

    // without a handler the next disk counts as refused
    TempDir other;
    SetDiskFreeSpaceHook([](const std::string&) { return uint64_t(60000); });
    TKestroZip bare;
    bare.MultiZipInfo().MultiMode = mmSpan;
    bare.SetZipName(other / "s.zip");
    EXPECT_THROW(src.AddAll(bare), EUserCanceled);
    SetDiskFreeSpaceHook(nullptr);
}

TEST(MultiVolume, AnExistingArchiveIsNotRewrittenAsASet)
{
    Sources src;
    TempDir dir;
    WriteFile(dir / "old.zip", CraftZip({{.name = "a", .data = "a"}}));
    std::string before = ReadFile(dir / "old.zip");
    TKestroZip zip;
    zip.SetZipName(dir / "old.zip");
    zip.ReadDirectory();
    // Block mode is switched on only after an existing single archive has been read, and adding to
    // it must fail without touching its bytes.
    zip.MultiZipInfo().MultiMode = mmBlocks;
    zip.FilesList.push_back(src.dir / "small.txt");
    EXPECT_THROW(zip.AddFiles(), EZipError);
    EXPECT_EQ(ReadFile(dir / "old.zip"), before);
}

// The refused update leaves the set loaded as it was read: its volumes are
// still found where its entries lie.
TEST(MultiVolume, ARefusedUpdateLeavesTheLoadedSetReadable)
{
    Sources src;
    TempDir dir;
    std::string last;
    {
        TKestroZip writer;
        writer.MultiZipInfo().MultiMode = mmBlocks;
        writer.MultiZipInfo().FirstBlockSize = writer.MultiZipInfo().BlockSize = 65536;
        writer.SetZipName(dir / "set.zip");
        src.AddAll(writer);
        ASSERT_GT(writer.DiskCount, 2);
        last = writer.ZipName();
    }
    TKestroZip zip;
    // The handler lets the loaded set find its earlier blocks again.
    zip.OnGetNextDisk = [&](TKestroUnZip*, int n, std::string& fname) {
        fname = TVolumeWriter::BlockName(dir / "set.zip", n);
    };
    zip.SetZipName(last);
    zip.ReadDirectory();
    zip.FilesList.push_back(src.dir / "small.txt");
    EXPECT_THROW(zip.AddFiles(), EZipError);
    zip.FilesList.clear();
    zip.DoAll = true;
    // Testing every entry after the refused update shows that the loaded directory still resolves
    // each volume.
    EXPECT_EQ(zip.TestFiles(), int(src.files.size()));
}

TEST(MultiVolume, SmallBlocksSplitDataAndTheCentralDirectoryAnywhere)
{
    Sources src;
    // Small and odd block sizes put volume boundaries inside headers, inside data and inside the
    // central directory.
    for (int blockSize : {997, 1500, 4096, 30011}) {
        SCOPED_TRACE(blockSize);
        TempDir dir;
        TKestroZip zip;
        zip.MultiZipInfo().MultiMode = mmBlocks;
        zip.MultiZipInfo().FirstBlockSize = zip.MultiZipInfo().BlockSize = blockSize;
        zip.SetZipName(dir / "s.zip");
        src.AddAll(zip);
        if (blockSize < 2000) {
            // With blocks under 2000 bytes, the central directory starts on an earlier volume than
            // the one holding the end record.
            EXPECT_GT(zip.EndCentral().ThisDisk, zip.EndCentral().CentralStartDisk) << "the directory spans volumes";
        }
        ExpectReadsBack(zip.ZipName(), [&](int n) { return TVolumeWriter::BlockName(dir / "s.zip", n); }, src);
    }
}
