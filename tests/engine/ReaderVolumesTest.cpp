// Reading sets of volumes made by a small generator: comments read during
// the directory read, headers continued on the next volume, volumes that do
// not exist or that a handler finds in the archive itself.
#include "EngineErrors.h"
#include "KestroUnZip.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace movrel;
using namespace movrel::test;

namespace {

struct VolEntry {
    std::string name, data;
    int volume = 0;  // where its local header and data lie
    int64_t sizes = -1;  // -1: data.size(); else both sizes say this
    int disk = -1;   // the disk number its central header gives; -1: volume
};

struct VolSet {
    int volumes = 2;
    std::string comment;
    // Bytes of the central directory at the end of the volume before the
    // last (the rest starts the last volume); -1: all on the last.
    int centralOnPrevious = -1;
    int claimedEntries = -1;  // the end record's count; -1: the real one
    std::string entryComment;  // on the first entry
};

// The volumes' bytes; the last holds the end record.
std::vector<std::string> CraftVolumes(const std::vector<VolEntry>& entries, const VolSet& set)
{
    std::vector<std::string> vols(size_t(set.volumes));
    std::string central;
    for (size_t i = 0; i < entries.size(); ++i) {
        const VolEntry& e = entries[i];
        std::string& v = vols[size_t(e.volume)];
        uint32_t offset = uint32_t(v.size());
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
        uint32_t size = e.sizes < 0 ? uint32_t(e.data.size()) : uint32_t(e.sizes);
        AppendLe32(v, 0x04034B50);
        AppendLe16(v, 20);
        AppendLe16(v, 0);
        AppendLe16(v, 0);
        AppendLe32(v, 0x58642A00);
        AppendLe32(v, crc);
        AppendLe32(v, size);
        AppendLe32(v, size);
        AppendLe16(v, uint32_t(e.name.size()));
        AppendLe16(v, 0);
        v += e.name + e.data;
        std::string comment = i == 0 ? set.entryComment : std::string();
        AppendLe32(central, 0x02014B50);
        AppendLe16(central, 20);
        AppendLe16(central, 20);
        AppendLe16(central, 0);
        AppendLe16(central, 0);
        AppendLe32(central, 0x58642A00);
        AppendLe32(central, crc);
        AppendLe32(central, size);
        AppendLe32(central, size);
        AppendLe16(central, uint32_t(e.name.size()));
        AppendLe16(central, 0);
        AppendLe16(central, uint32_t(comment.size()));
        AppendLe16(central, uint32_t(e.disk < 0 ? e.volume : e.disk));
        AppendLe16(central, 0);
        AppendLe32(central, 0x20);
        AppendLe32(central, offset);
        central += e.name + comment;
    }
    int last = set.volumes - 1;
    int startDisk = last;
    uint32_t centralOffset = uint32_t(vols[size_t(last)].size());
    if (set.centralOnPrevious >= 0) {
        startDisk = last - 1;
        centralOffset = uint32_t(vols[size_t(startDisk)].size());
        vols[size_t(startDisk)] += central.substr(0, size_t(set.centralOnPrevious));
        vols[size_t(last)] += central.substr(size_t(set.centralOnPrevious));
    } else {
        vols[size_t(last)] += central;
    }
    std::string& v = vols[size_t(last)];
    int count = set.claimedEntries < 0 ? int(entries.size()) : set.claimedEntries;
    AppendLe32(v, 0x06054B50);
    AppendLe16(v, uint32_t(last));
    AppendLe16(v, uint32_t(startDisk));
    AppendLe16(v, uint32_t(count));
    AppendLe16(v, uint32_t(count));
    AppendLe32(v, uint32_t(central.size()));
    AppendLe32(v, centralOffset);
    AppendLe16(v, uint32_t(set.comment.size()));
    v += set.comment;
    return vols;
}

// The set written as set.z01, set.z02, ..., set.zip, with a reader whose
// handler names those files and counts its calls.
struct OnDisk {
    TempDir dir;
    std::vector<std::string> names;
    TKestroUnZip zip;
    std::vector<int> asked;
    explicit OnDisk(const std::vector<std::string>& vols, bool handler = true)
    {
        for (size_t i = 0; i < vols.size(); ++i) {
            names.push_back(i + 1 == vols.size() ? dir / "set.zip" : dir / ("set.z0" + std::to_string(i + 1)));
            WriteFile(names.back(), vols[i]);
        }
        if (handler)
            zip.OnGetNextDisk = [this](TKestroUnZip*, int n, std::string& fname) {
                asked.push_back(n);
                fname = n >= 1 && n <= int(names.size()) ? names[size_t(n - 1)] : std::string();
            };
        zip.SetZipName(names.back());
    }
    std::vector<std::string> Listed()
    {
        std::vector<std::string> out;
        for (int i = 0; i < zip.EntryCount(); ++i)
            out.push_back(zip.Entry(i).FullName());
        return out;
    }
};

}  // namespace

// The archive comment is read during the directory read; the stream must
// stay open for the extraction that called the read (it once was closed
// there and then used: a crash).
TEST(ReaderVolumes, FirstCallExtractsFromTheLastVolumeOfASetWithAComment)
{
    for (bool test : {false, true})
        for (int volumes : {2, 3}) {
            OnDisk d(CraftVolumes({{.name = "first.txt", .data = "on the first volume", .volume = 0},
                                   {.name = "last.txt", .data = "on the last volume", .volume = volumes - 1}},
                                  {.volumes = volumes, .comment = "a set with a comment", .entryComment = "c1"}));
            d.zip.KeepZipOpen = false;
            d.zip.FilesList = {"last.txt"};
            TempDir out;
            d.zip.SetDestDir(out.Path());
            int done = test ? d.zip.TestFiles() : d.zip.ExtractFiles();
            EXPECT_EQ(done, 1) << volumes;
            if (!test) {
                EXPECT_EQ(ReadFile(out / "last.txt"), "on the last volume");
            }
            EXPECT_EQ(d.zip.ArchiveComment(), "a set with a comment");
            EXPECT_EQ(d.zip.EntryComment(0), "c1");
            EXPECT_EQ(d.zip.ZipName(), d.names.back());  // the volume holding the end record
            d.zip.FilesList = {"*"};
            EXPECT_EQ(d.zip.TestFiles(), 2);
        }
}

// A central header may continue on the next volume; bytes that are not the
// start of a header never do (a short read once built an entry of the end
// record, the file's first bytes and four bytes never written).
TEST(ReaderVolumes, HeadersContinueOnTheNextVolumeOnlyWhenTheyReallyDo)
{
    // the entries on the first volume; the directory starts there and
    // goes on at the start of the last
    std::vector<VolEntry> entries = {{.name = "one.txt", .data = "1111", .volume = 0},
                                     {.name = "two.txt", .data = "2222", .volume = 0},
                                     {.name = "three.txt", .data = "3333", .volume = 0}};
    const int header1 = 46 + 7 + 4;  // the first central record, with its comment
    struct Case {
        int onPrevious;
        const char* what;
    } cases[] = {{0, "all on the last"},       {header1, "at a record boundary"},
                 {2, "inside the signature"},  {20, "inside the fixed part"},
                 {50, "inside the name"},      {header1 + 46 + 3, "inside the second name"}};
    for (const Case& c : cases) {
        OnDisk d(CraftVolumes(entries, {.volumes = 2, .centralOnPrevious = c.onPrevious, .entryComment = "note"}));
        d.zip.ReadDirectory();
        EXPECT_EQ(d.Listed(), (std::vector<std::string>{"one.txt", "two.txt", "three.txt"})) << c.what;
        EXPECT_EQ(d.zip.EntryComment(0), "note") << c.what;
        d.zip.DoAll = true;
        EXPECT_EQ(d.zip.TestFiles(), 3) << c.what;
    }

    // The end record counts a fourth entry: the read stops at the end
    // record (42 bytes with its comment), warns, and asks for no volume.
    OnDisk d(CraftVolumes(entries, {.volumes = 3, .comment = std::string(20, 'c'), .claimedEntries = 4}));
    std::vector<std::string> warnings;
    d.zip.OnWarning = [&](TKestroUnZip*, const std::string& text) { warnings.push_back(text); };
    d.zip.ReadDirectory();
    EXPECT_EQ(d.Listed(), (std::vector<std::string>{"one.txt", "two.txt", "three.txt"}));
    EXPECT_TRUE(d.asked.empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("counts 4 entries"), std::string::npos) << warnings[0];
}

// A volume is never the file already open, nor one past the last: entries
// said to lie on volumes that do not exist are not read from the archive
// itself, over and over.
TEST(ReaderVolumes, MissingVolumesAreNotFoundNeverReadFromTheArchiveItself)
{
    struct Case {
        const char* what;
        int disk;              // the entry's disk number (the file itself is volume 3)
        int64_t sizes;         // the sizes its headers give
        bool handler;          // a handler that answers with the archive itself
        const char* message;
    } cases[] = {
        {"earlier volume, guessed as the archive", 0, 4, true, "Volume 1 not found: \""},
        {"earlier volume, no handler", 0, 4, false, "Volume 1 not found"},
        {"data running past the last volume", 2, 0x7FFFFFF0, true, "Volume 4 not found"},
        {"a volume past the last", 7, 4, true, "Volume 8 not found"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> vols =
            CraftVolumes({{.name = "x.txt", .data = "xxxx", .volume = 2, .sizes = c.sizes, .disk = c.disk}},
                         {.volumes = 3});
        TempDir dir;
        WriteFile(dir / "a.zip", vols[2]);
        TKestroUnZip zip;
        int asked = 0;
        if (c.handler)
            zip.OnGetNextDisk = [&](TKestroUnZip*, int, std::string& fname) {
                ++asked;
                fname = dir / "a.zip";
            };
        zip.SetZipName(dir / "a.zip");
        zip.ReadDirectory();
        zip.DoAll = true;
        // the entry fails alone, with the reason
        std::vector<std::string> reasons;
        zip.OnEntryError = [&](TKestroUnZip*, int, const std::string& message) { reasons.push_back(message); };
        EXPECT_EQ(zip.TestFiles(), 0) << c.what;
        ASSERT_EQ(reasons.size(), 1u) << c.what;
        EXPECT_EQ(reasons[0].rfind(c.message, 0), 0u) << c.what << ": " << reasons[0];
        EXPECT_LE(asked, 10) << c.what;
    }
}
