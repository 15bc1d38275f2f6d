// Entries whose sizes are only in a data descriptor behind their data
// (written to a pipe, or with zip -fd), in an archive whose central
// directory is cut: the local-header scan measures each entry from its
// bytes, and repair keeps exactly the entries that verify.
#include "EngineErrors.h"
#include "KestroZip.h"
#include "TestSupport.h"
#include "WriterSupport.h"

#include <gtest/gtest.h>

using namespace movrel;
using namespace movrel::test;

namespace {

uint32_t Le32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// The bytes in front of the central directory (the end record tells where it starts).
std::string WithoutDirectory(const std::string& zip)
{
    size_t end = zip.rfind("PK\x05\x06");
    return zip.substr(0, Le32(zip, end + 16));
}

std::vector<std::string> Listed(TKestroUnZip& zip)
{
    std::vector<std::string> names;
    for (int i = 0; i < zip.EntryCount(); ++i)
        names.push_back(zip.Entry(i).FullName());
    return names;
}

struct Scanned {
    TempDir dir;
    TKestroZip zip;
    explicit Scanned(const std::string& bytes)
    {
        WriteFile(dir / "cut.zip", bytes);
        zip.DoProcessMessages = false;
        zip.IncompleteZipMode = izAssumeBad;
        zip.SetZipName(dir / "cut.zip");
        zip.ReadDirectory();
    }
};

}  // namespace

// Fixtures of other programs, each with its directory cut: deflated and
// stored entries, descriptors with and without their signature.
TEST(DescriptorScan, EveryEntryOfACutArchiveIsFoundAndTests)
{
    struct Case {
        const char* file;
        std::vector<std::string> names;
    } cases[] = {
        {"made/forced_dd.zip", {"readme.txt", "data.bin", "notes.txt"}},
        {"made/streamed_dd.zip", {"-"}},
        {"go/dd.zip", {"filename"}},
        {"go/go-no-datadesc-sig.zip", {"foo.txt", "bar.txt"}},
        {"sharpcompress/Zip.none.datadescriptors.zip", {"first.txt", "second.txt"}},
    };
    for (const Case& c : cases) {
        Scanned s(WithoutDirectory(ReadFile(TestData(c.file))));
        EXPECT_TRUE(s.zip.RebuiltFromLocal()) << c.file;
        EXPECT_EQ(Listed(s.zip), c.names) << c.file;
        s.zip.DoAll = true;
        EXPECT_EQ(s.zip.TestFiles(), int(c.names.size())) << c.file;
    }
}

// An archive written to a pipe: every entry has a descriptor; all are
// found, not just those before the first one.
TEST(DescriptorScan, ArchiveWrittenToAPipe)
{
    if (!HaveTool("zip"))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    TempDir dir;
    FileTree tree;
    for (int i = 0; i < 120; ++i) {
        std::string text;
        for (int j = 0; j < i * 7; ++j)
            text += "line " + std::to_string(j * i % 101) + "\n";
        tree["d/sub" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".txt"] = text;
    }
    tree["d/empty"] = "";
    MakeTree(dir.Path(), tree);
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && zip -q -r - d | cat > piped.zip"), 0);
    std::string piped = ReadFile(dir / "piped.zip");
    Scanned s(WithoutDirectory(piped));
    int files = 0;
    for (const std::string& name : Listed(s.zip))
        files += name.back() != '\\';
    EXPECT_EQ(files, int(tree.size()));
    s.zip.DoAll = true;
    EXPECT_EQ(s.zip.TestFiles(), int(tree.size()));
}

// Repair keeps every entry whose bytes are whole and verify, and no other;
// other programs accept what it writes.
TEST(DescriptorScan, RepairKeepsExactlyTheEntriesThatVerify)
{
    const std::string original = ReadFile(TestData("made/forced_dd.zip"));
    const std::string cut = WithoutDirectory(original);
    size_t second = cut.find("PK\x03\x04", 4), third = cut.find("PK\x03\x04", second + 4);
    ASSERT_NE(third, std::string::npos);
    std::string badData = cut;
    badData[second + 30 + 8 + 200] ^= 0x55;  // inside data.bin's Deflate stream
    std::string badDescriptor = cut;
    badDescriptor[third - 12] ^= 0x01;  // data.bin's descriptor CRC
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> kept;
    } cases[] = {
        {"directory cut", cut, {"readme.txt", "data.bin", "notes.txt"}},
        {"cut inside the last entry", cut.substr(0, third + 100), {"readme.txt", "data.bin"}},
        {"damaged data", badData, {"readme.txt", "notes.txt"}},
        {"a descriptor that disagrees", badDescriptor, {"readme.txt", "notes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "damaged.zip", c.bytes);
        TKestroZip zip;
        zip.DoProcessMessages = false;
        std::vector<std::string> warnings;
        zip.OnWarning = [&](TKestroUnZip*, const std::string& text) { warnings.push_back(text); };
        EXPECT_EQ(zip.RepairArchive(dir / "damaged.zip", dir / "fixed.zip"), int(c.kept.size()));
        EXPECT_EQ(warnings.size(), 3 - c.kept.size());
        TKestroUnZip check;
        check.SetZipName(dir / "fixed.zip");
        check.ReadDirectory();
        EXPECT_FALSE(check.RebuiltFromLocal());
        EXPECT_EQ(Listed(check), c.kept);
        check.DoAll = true;
        EXPECT_EQ(check.TestFiles(), int(c.kept.size()));
        if (HaveTool("unzip")) {
            std::string out;
            EXPECT_EQ(RunCommand("unzip -t " + ShellQuote(dir / "fixed.zip") + " 2>&1", &out), 0) << out;
        }
    }
}
