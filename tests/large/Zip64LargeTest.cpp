// Archives past the classic limits, made and read for real: a 5 GiB file,
// an archive of more than 4 GiB of stored incompressible data, 70,000
// entries. Each archive we write is judged by unzip, 7-Zip and Python's
// zipfile; the big archives of those programs read back here. Sources are
// sparse files or hard links of one block, so they take little disk; every
// big file goes with its test's folder.
#include "KestroZip.h"
#include "TestSupport.h"
#include "VolumeWriter.h"
#include "WriterSupport.h"
#include "ZipFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace movrel;
using namespace movrel::test;

namespace {

constexpr uint64_t kGiB = uint64_t(1) << 30;

void Sparse(const std::string& path, uint64_t size)
{
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
}

int64_t SizeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// unzip -t, 7-Zip's test and Python's zipfile (every CRC checked); the
// answer names the programs that refused the archive.
std::string Judges(const std::string& archive, int entries)
{
    std::string refused, out;
    if (RunCommand("unzip -tqq " + ShellQuote(archive) + " >/dev/null 2>&1") != 0)
        refused += "unzip ";
    std::string seven = SevenZip();
    if (!seven.empty() && RunCommand(seven + " t " + ShellQuote(archive) + " >/dev/null 2>&1") != 0)
        refused += "7-Zip ";
    std::string py = "python3 -c \"import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                     "assert len(z.infolist()) == int(sys.argv[2]), len(z.infolist())\n"
                     "assert z.testzip() is None\" " +
                     ShellQuote(archive) + " " + std::to_string(entries) + " 2>&1";
    if (RunCommand(py, &out) != 0)
        refused += "Python(" + out + ") ";
    return refused;
}

// The archive's last bytes hold a ZIP64 end record and locator.
bool HasZip64End(const std::string& archive)
{
    std::string out;
    RunCommand("tail -c 65600 " + ShellQuote(archive) + " | grep -c -a -F \"$(printf 'PK\\006\\007')\"", &out);
    return out.substr(0, 1) != "0" && !out.empty();
}

TKestroZip& Quiet(TKestroZip& zip)
{
    zip.DoProcessMessages = false;
    return zip;
}

}  // namespace

// A 5 GiB file: added, listed, tested, extracted, copied by an update,
// repaired; the same file zipped by Info-ZIP and 7-Zip reads back.
TEST(Zip64Large, FiveGiBFile)
{
    TempDir dir;
    const uint64_t size = 5 * kGiB;
    Sparse(dir / "disk.img", size);
    WriteFile(dir / "note.txt", "a small file after the big one");
    const std::string archive = dir / "big.zip";
    {
        TKestroZip zip;
        Quiet(zip).SetZipName(archive);
        zip.PackLevel = 1;
        zip.SetStorePaths(false);
        zip.FilesList = {dir / "disk.img", dir / "note.txt"};
        ASSERT_EQ(zip.AddFiles(), 2);
    }
    EXPECT_EQ(Judges(archive, 2), "");

    TKestroZip zip;
    Quiet(zip).SetZipName(archive);
    zip.ReadDirectory();
    ASSERT_EQ(zip.EntryCount(), 2);
    EXPECT_EQ(zip.EntryUncompressedSize(0), size);
    std::string out;
    ASSERT_EQ(RunCommand(ShellQuote(CliPath()) + " list " + ShellQuote(archive) + " --tsv", &out), 0);
    EXPECT_NE(out.find("\t5368709120\t"), std::string::npos) << out;
    zip.DoAll = true;
    EXPECT_EQ(zip.TestFiles(), 2);
    {
        TempDir to;
        zip.SetDestDir(to.Path());
        EXPECT_EQ(zip.ExtractFiles(), 2);
        EXPECT_EQ(SizeOf(to / "disk.img"), int64_t(size));
        EXPECT_EQ(RunCommand("cmp -s -n " + std::to_string(size) + " " + ShellQuote(to / "disk.img") + " /dev/zero"),
                  0);
    }

    // an update copies the 5 GiB entry whole; a repair finds it again
    zip.FilesList = {"note.txt"};
    ASSERT_EQ(zip.DeleteFiles(), 1);
    ASSERT_EQ(zip.EntryCount(), 1);
    EXPECT_EQ(zip.TestFiles(), 1);
    EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(archive) + " >/dev/null 2>&1"), 0);
    EXPECT_EQ(zip.RepairArchive(archive, dir / "fixed.zip"), 1);
    TKestroUnZip fixed;
    fixed.DoProcessMessages = false;
    fixed.SetZipName(dir / "fixed.zip");
    fixed.DoAll = true;
    fixed.ReadDirectory();
    ASSERT_EQ(fixed.EntryCount(), 1);
    EXPECT_EQ(fixed.EntryUncompressedSize(0), size);
    EXPECT_EQ(fixed.TestFiles(), 1);
    ::unlink((dir / "fixed.zip").c_str());
    ::unlink(archive.c_str());

    // 7-Zip's big archive (Info-ZIP's ZIP64 form is read in the engine
    // tests, from zip -fz)
    if (SevenZip().empty()) {
        std::printf("note: 7-Zip is not installed; its archive is left out\n");
    } else {
        ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && " + SevenZip() +
                             " a -tzip -mx1 theirs.zip disk.img >/dev/null"),
                  0);
        TKestroUnZip theirs;
        theirs.DoProcessMessages = false;
        theirs.SetZipName(dir / "theirs.zip");
        theirs.DoAll = true;
        theirs.ReadDirectory();
        ASSERT_EQ(theirs.EntryCount(), 1);
        EXPECT_EQ(theirs.EntryUncompressedSize(0), size);
        EXPECT_EQ(theirs.TestFiles(), 1);
    }
}

// More than 4 GiB of incompressible data stored: 70 entries of one 64 MiB
// pseudo-random block (hard links), then a small file whose local header
// lies past 4 GiB. The central directory starts past 4 GiB too.
TEST(Zip64Large, StoredArchivePast4GiB)
{
    TempDir dir;
    std::string block(64 << 20, '\0');
    std::mt19937_64 gen(20261212);
    for (size_t i = 0; i < block.size(); i += 8) {
        uint64_t v = gen();
        std::memcpy(&block[i], &v, 8);
    }
    ::mkdir((dir / "src").c_str(), 0755);
    WriteFile(dir / "src/part00.bin", block);
    std::vector<std::string> files;
    for (int i = 0; i < 70; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "src/part%02d.bin", i);
        if (i) {
            ASSERT_EQ(::link((dir / "src/part00.bin").c_str(), (dir / name).c_str()), 0);
        }
        files.push_back(dir / name);
    }
    WriteFile(dir / "src/last.txt", "behind 4 GiB");
    files.push_back(dir / "src/last.txt");
    const std::string archive = dir / "stored.zip";
    {
        TKestroZip zip;
        Quiet(zip).SetZipName(archive);
        zip.StoreOnly = true;
        zip.SetStorePaths(false);
        zip.FilesList = files;
        ASSERT_EQ(zip.AddFiles(), 71);
    }
    EXPECT_GT(SizeOf(archive), int64_t(4 * kGiB));
    EXPECT_TRUE(HasZip64End(archive));
    EXPECT_EQ(Judges(archive, 71), "");

    TKestroZip zip;
    Quiet(zip).SetZipName(archive);
    zip.ReadDirectory();
    ASSERT_EQ(zip.EntryCount(), 71);
    EXPECT_GT(zip.Entry(70).LocalHeaderOffset, 4 * kGiB);
    EXPECT_GT(zip.EndCentral().CentralOffset, 4 * kGiB);
    zip.DoAll = true;
    EXPECT_EQ(zip.TestFiles(), 71);
    {
        TempDir to;
        zip.DoAll = false;
        zip.FilesList = {"last.txt", "part69.bin"};
        zip.SetDestDir(to.Path());
        EXPECT_EQ(zip.ExtractFiles(), 2);
        EXPECT_EQ(ReadFile(to / "last.txt"), "behind 4 GiB");
        EXPECT_TRUE(ReadFile(to / "part69.bin") == block);
    }
    // deleting the first entry moves every other one: offsets still past 4 GiB
    zip.FilesList = {"part00.bin"};
    ASSERT_EQ(zip.DeleteFiles(), 1);
    zip.DoAll = true;
    EXPECT_EQ(zip.TestFiles(), 70);
    EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(archive) + " >/dev/null 2>&1"), 0);
}

// 70,000 entries: written (with the ZIP64 end record), judged, listed,
// cut below 65,536 (the classic end record again), written as a set of
// volumes; Python's archive of as many entries reads back.
TEST(Zip64Large, SeventyThousandEntries)
{
    TempDir dir;
    ::mkdir((dir / "src").c_str(), 0755);
    for (int i = 0; i < 70000; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "src/d%02d/f%05d.txt", i / 1000, i);
        if (i % 1000 == 0)
            ::mkdir((dir / std::string(name).substr(0, 7)).c_str(), 0755);
        WriteFile(dir / name, std::to_string(i) + "\n");
    }
    const std::string archive = dir / "many.zip";
    {
        TKestroZip zip;
        Quiet(zip).SetZipName(archive);
        zip.SetRelativePaths(true);
        zip.SetRootDir(dir / "src");
        zip.FilesList = {">" + (dir / "src/*")};
        ASSERT_EQ(zip.AddFiles(), 70000);
    }
    EXPECT_TRUE(HasZip64End(archive));
    EXPECT_EQ(Judges(archive, 70000), "");
    std::string out;
    ASSERT_EQ(RunCommand(ShellQuote(CliPath()) + " info " + ShellQuote(archive) + " --json", &out), 0);
    EXPECT_NE(out.find("70000"), std::string::npos) << out;

    TKestroZip zip;
    Quiet(zip).SetZipName(archive);
    zip.ReadDirectory();
    ASSERT_EQ(zip.EntryCount(), 70000);
    zip.DoAll = true;
    EXPECT_EQ(zip.TestFiles(), 70000);
    zip.FilesList = {"d65\\*", "d66\\*", "d67\\*", "d68\\*", "d69\\*"};
    ASSERT_EQ(zip.DeleteFiles(), 5000);
    EXPECT_EQ(zip.EntryCount(), 65000);
    EXPECT_FALSE(HasZip64End(archive));
    EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(archive) + " >/dev/null 2>&1"), 0);

    // a set of volumes with 70,000 entries
    {
        TKestroZip split;
        Quiet(split).MultiZipInfo().MultiMode = mmBlocks;
        split.MultiZipInfo().FirstBlockSize = split.MultiZipInfo().BlockSize = 1 << 20;
        split.SetZipName(dir / "set.zip");
        split.SetRelativePaths(true);
        split.SetRootDir(dir / "src");
        split.FilesList = {">" + (dir / "src/*")};
        ASSERT_EQ(split.AddFiles(), 70000);
        ASSERT_GT(split.DiskCount, 2);
        TKestroUnZip reader;
        reader.DoProcessMessages = false;
        reader.OnGetNextDisk = [&](TKestroUnZip*, int n, std::string& fname) {
            fname = TVolumeWriter::BlockName(dir / "set.zip", n);
        };
        reader.SetZipName(split.ZipName());
        reader.ReadDirectory();
        ASSERT_EQ(reader.EntryCount(), 70000);
        reader.DoAll = true;
        EXPECT_EQ(reader.TestFiles(), 70000);
        // 7-Zip reads the set in the .z01, .z02, ... .zip naming
        std::string seven = SevenZip();
        if (!seven.empty()) {
            for (int n = 1; n <= split.DiskCount; ++n) {
                char ext[8];
                std::snprintf(ext, sizeof ext, n == split.DiskCount ? "zip" : "z%02d", n);
                ASSERT_EQ(::rename(TVolumeWriter::BlockName(dir / "set.zip", n).c_str(),
                                   (dir / (std::string("copy.") + ext)).c_str()),
                          0);
            }
            EXPECT_EQ(RunCommand(seven + " t " + ShellQuote(dir / "copy.zip") + " >/dev/null 2>&1"), 0);
        }
    }

    // Python's own archive of 70,000 entries
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) +
                         " && python3 -c \"import zipfile\nwith zipfile.ZipFile('py.zip','w') as z:\n"
                         " for i in range(70000): z.writestr('e%05d' % i, str(i))\""),
              0);
    TKestroUnZip py;
    py.DoProcessMessages = false;
    py.SetZipName(dir / "py.zip");
    py.ReadDirectory();
    ASSERT_EQ(py.EntryCount(), 70000);
    EXPECT_EQ(py.EntryFileName(69999), "e69999");
    py.DoAll = true;
    EXPECT_EQ(py.TestFiles(), 70000);
}

// A file that grows past 4 GiB between the look at its size and its
// reading is written again in ZIP64 form, whole.
TEST(Zip64Large, FileGrowingPast4GiBIsWrittenAgainInZip64Form)
{
    TempDir dir;
    Sparse(dir / "grows.bin", 4 * kGiB - 4096);
    const std::string archive = dir / "g.zip";
    TKestroZip zip;
    Quiet(zip).SetZipName(archive);
    zip.PackLevel = 1;
    zip.SetStorePaths(false);
    zip.FilesList = {dir / "grows.bin"};
    zip.OnStartZip = [&](TKestroZip*, const std::string&, TZipHeaderInfo&, bool&) {
        int fd = ::open((dir / "grows.bin").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(4 * kGiB + 4096)), 0);
        ASSERT_EQ(::pwrite(fd, "end", 3, off_t(4 * kGiB + 4093)), 3);
        ::close(fd);
    };
    ASSERT_EQ(zip.AddFiles(), 1);
    ASSERT_EQ(zip.EntryCount(), 1);
    EXPECT_EQ(zip.EntryUncompressedSize(0), 4 * kGiB + 4096);
    EXPECT_TRUE(zip.Entry(0).Zip64Local);
    zip.DoAll = true;
    EXPECT_EQ(zip.TestFiles(), 1);
    EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(archive) + " >/dev/null 2>&1"), 0);
}
