// ZIP64 archives read: the 0x0001 field of central and local headers, the
// ZIP64 end record and its locator (also behind a program in front), and
// what other programs write in ZIP64 form. Hostile values fail with a
// message, never with a crash or an allocation they ask for.
#include "Crc32.h"
#include "EngineErrors.h"
#include "FileUtils.h"
#include "KestroZip.h"
#include "TestSupport.h"
#include "WriterSupport.h"
#include "LFNFileStream.h"
#include "ZipFormat.h"

#include <gtest/gtest.h>

#include <map>

using namespace movrel;
using namespace movrel::test;

namespace {

void Add16(std::string& s, uint64_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Add32(std::string& s, uint64_t v)
{
    Add16(s, v & 0xFFFF);
    Add16(s, (v >> 16) & 0xFFFF);
}
void Add64(std::string& s, uint64_t v)
{
    Add32(s, v & 0xFFFFFFFF);
    Add32(s, v >> 32);
}

// A stored entry of a hand-made ZIP64 archive. Each value marked escaped
// is written as all ones in the central header and put into its 0x0001
// field (replace, when set, stands for that field's body).
struct Z64Entry {
    std::string name, data;
    bool escapeSizes = true, escapeOffset = true, escapeDisk = false, localField = true;
    std::optional<std::string> replace;
};

struct Z64Options {
    std::string prefix;              // a program in front, not counted by the offsets
    bool zip64End = true;            // the ZIP64 end record and locator
    bool escapeEnd = true;           // classic end record fields all ones
    std::optional<uint64_t> locatorOffset;  // where the locator points (default: the record)
    std::optional<uint64_t> total;   // the ZIP64 end record's entry count
    std::optional<uint64_t> centralSize;
};

std::string MakeZip64(const std::vector<Z64Entry>& entries, const Z64Options& o = {})
{
    std::string out = o.prefix, central;
    const size_t base = o.prefix.size();
    for (const Z64Entry& e : entries) {
        uint64_t offset = out.size() - base;
        uint32_t crc = Crc32Of(reinterpret_cast<const uint8_t*>(e.data.data()), e.data.size());
        std::string local, localExtra;
        if (e.localField) {
            Add16(localExtra, 1);
            Add16(localExtra, 16);
            Add64(localExtra, e.data.size());
            Add64(localExtra, e.data.size());
        }
        Add32(local, kLocalSig);
        Add16(local, 45);
        Add16(local, 0);
        Add16(local, 0);
        Add32(local, 0x58642A00);
        Add32(local, crc);
        Add32(local, e.localField ? 0xFFFFFFFF : e.data.size());
        Add32(local, e.localField ? 0xFFFFFFFF : e.data.size());
        Add16(local, e.name.size());
        Add16(local, localExtra.size());
        out += local + e.name + localExtra + e.data;

        std::string body;
        if (e.escapeSizes) {
            Add64(body, e.data.size());
            Add64(body, e.data.size());
        }
        if (e.escapeOffset)
            Add64(body, offset);
        if (e.escapeDisk)
            Add32(body, 0);
        if (e.replace)
            body = *e.replace;
        std::string extra;
        if (!body.empty() || e.replace) {
            Add16(extra, 1);
            Add16(extra, body.size());
            extra += body;
        }
        Add32(central, kCentralSig);
        Add16(central, (3 << 8) | 45);
        Add16(central, 45);
        Add16(central, 0);
        Add16(central, 0);
        Add32(central, 0x58642A00);
        Add32(central, crc);
        Add32(central, e.escapeSizes ? 0xFFFFFFFF : e.data.size());
        Add32(central, e.escapeSizes ? 0xFFFFFFFF : e.data.size());
        Add16(central, e.name.size());
        Add16(central, extra.size());
        Add16(central, 0);
        Add16(central, e.escapeDisk ? 0xFFFF : 0);
        Add16(central, 0);
        Add32(central, 0x81A40000);
        Add32(central, e.escapeOffset ? 0xFFFFFFFF : offset);
        central += e.name + extra;
    }
    uint64_t centralAt = out.size() - base;
    out += central;
    if (o.zip64End) {
        uint64_t recordAt = out.size() - base;
        Add32(out, kZip64EndSig);
        Add64(out, 44);
        Add16(out, 45);
        Add16(out, 45);
        Add32(out, 0);
        Add32(out, 0);
        Add64(out, o.total.value_or(entries.size()));
        Add64(out, o.total.value_or(entries.size()));
        Add64(out, o.centralSize.value_or(central.size()));
        Add64(out, centralAt);
        Add32(out, kZip64LocatorSig);
        Add32(out, 0);
        Add64(out, o.locatorOffset.value_or(recordAt));
        Add32(out, 1);
    }
    Add32(out, kEndSig);
    Add16(out, 0);
    Add16(out, 0);
    Add16(out, o.escapeEnd ? 0xFFFF : entries.size());
    Add16(out, o.escapeEnd ? 0xFFFF : entries.size());
    Add32(out, o.escapeEnd ? 0xFFFFFFFF : central.size());
    Add32(out, o.escapeEnd ? 0xFFFFFFFF : centralAt);
    Add16(out, 0);
    return out;
}

struct Outcome {
    int entries = 0;
    int tested = 0;  // TestFiles' answer
    std::map<int, std::string> failed;
    std::vector<std::string> warnings;
    bool rebuilt = false;
};

Outcome TestBytes(const std::string& bytes)
{
    TempDir dir;
    WriteFile(dir / "t.zip", bytes);
    TKestroUnZip zip;
    zip.DoProcessMessages = false;
    zip.IncompleteZipMode = izAssumeBad;
    zip.SetZipName(dir / "t.zip");
    Outcome o;
    zip.OnEntryError = [&](TKestroUnZip*, int i, const std::string& m) { o.failed[i] = m; };
    zip.OnWarning = [&](TKestroUnZip*, const std::string& m) { o.warnings.push_back(m); };
    zip.DoAll = true;
    zip.ReadDirectory();
    o.entries = zip.EntryCount();
    o.rebuilt = zip.RebuiltFromLocal();
    o.tested = zip.TestFiles();
    return o;
}

std::vector<Z64Entry> Two()
{
    return {{.name = "one.txt", .data = "first entry"}, {.name = "dir/two.txt", .data = std::string(3000, 'z')}};
}

}  // namespace

// Every way of leaving values to the ZIP64 records that a reader meets.
TEST(Zip64Read, FieldsAndEndRecordsAreTaken)
{
    struct Case {
        const char* title;
        std::vector<Z64Entry> entries;
        Z64Options options;
    };
    std::vector<Z64Entry> sizesOnly = Two(), offsetOnly = Two(), withDisk = Two(), noLocal = Two();
    for (auto& e : sizesOnly)
        e.escapeOffset = false;
    for (auto& e : offsetOnly)
        e.escapeSizes = false;
    for (auto& e : withDisk)
        e.escapeDisk = true;
    for (auto& e : noLocal)
        e.localField = false;
    const Case cases[] = {
        {"all values in ZIP64 form", Two(), {}},
        {"sizes only", sizesOnly, {}},
        {"offset only", offsetOnly, {}},
        {"with the disk number", withDisk, {}},
        {"no local field", noLocal, {}},
        {"classic end record values kept", Two(), {.escapeEnd = false}},
        {"program in front", Two(), {.prefix = std::string(5000, 'X')}},
        {"locator off, record right before it", Two(), {.locatorOffset = 123456789}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Outcome o = TestBytes(MakeZip64(c.entries, c.options));
        EXPECT_FALSE(o.rebuilt);
        EXPECT_EQ(o.entries, 2);
        EXPECT_EQ(o.tested, 2);
        EXPECT_TRUE(o.failed.empty()) << o.failed.begin()->second;
        EXPECT_TRUE(o.warnings.empty()) << o.warnings.front();
    }
}

// Hostile values: the entry (or the archive's records) fail with a
// message; nothing else happens.
TEST(Zip64Read, HostileValuesFailCleanly)
{
    auto with = [](std::optional<std::string> body) {
        std::vector<Z64Entry> e = Two();
        e[1].replace = std::move(body);
        return e;
    };
    std::string huge;
    Add64(huge, ~uint64_t(0));
    Add64(huge, ~uint64_t(0));
    Add64(huge, ~uint64_t(0));
    std::string pastFile;
    Add64(pastFile, 3000);
    Add64(pastFile, 3000);
    Add64(pastFile, uint64_t(1) << 40);
    struct Case {
        const char* title;
        std::vector<Z64Entry> entries;
        Z64Options options;
        int entriesRead;      // -1: whatever the local scan finds
        int good;             // entries that test sound
        std::string message;  // in the failed entry's message or a warning
    };
    const Case cases[] = {
        {"field too short", with(std::string(12, '\0')), {}, 2, 1, "ZIP64 extra field"},
        {"field missing", with(std::string()), {}, 2, 1, "ZIP64 extra field"},
        {"sizes past any file", with(huge), {}, 2, 1, "ZIP64 extra field"},
        {"offset past the file", with(pastFile), {}, 2, 1, "no local header"},
        {"locator points nowhere, no record", Two(), {.locatorOffset = ~uint64_t(0)}, -1, 2, ""},
        {"count of 2^60", Two(), {.total = uint64_t(1) << 60}, -1, 2, "impossible values"},
        {"count larger than the directory", Two(), {.total = 5}, 2, 2, "counts 5 entries"},
        {"central size past the file", Two(), {.centralSize = uint64_t(1) << 50}, -1, 2, "impossible values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::string bytes = MakeZip64(c.entries, c.options);
        if (std::string(c.title) == "locator points nowhere, no record") {
            // the record is gone: its bytes are spoiled
            size_t at = bytes.rfind("PK\x06\x06");
            bytes[at + 2] = 'x';
        }
        Outcome o = TestBytes(bytes);
        if (c.entriesRead >= 0) {
            EXPECT_EQ(o.entries, c.entriesRead);
        }
        EXPECT_EQ(o.tested, c.good);
        std::string all;
        for (const auto& [i, m] : o.failed)
            all += m + "\n";
        for (const std::string& w : o.warnings)
            all += w + "\n";
        EXPECT_NE(all.find(c.message), std::string::npos) << all;
    }
}

// What other programs write in ZIP64 form reads back, tests sound, and
// survives an update of the archive (each entry copied whole).
TEST(Zip64Read, ArchivesOfOtherProgramsReadAndStayWholeWhenCopied)
{
    struct Maker {
        const char* title;
        std::string tool;
        std::string command;  // run in the folder; makes out.zip
        int entries;
    };
    const Maker makers[] = {
        {"zip -fz", "zip", "zip -q -fz out.zip a.txt b.bin", 2},
        {"zip from a pipe", "zip", "printf 'piped text\\n' | zip -q - - > out.zip", 1},
        {"zip -fz from a pipe, deflated", "zip", "cat a.txt | zip -q -fz - - > out.zip", 1},
        {"Python, force_zip64", "python3",
         "python3 -c \"import zipfile\nwith zipfile.ZipFile('out.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
         " for n in ('a.txt','b.bin'):\n  with open(n,'rb') as f, z.open(n,'w',force_zip64=True) as o: "
         "o.write(f.read())\"",
         2},
    };
    for (const Maker& m : makers) {
        SCOPED_TRACE(m.title);
        if (!HaveTool(m.tool)) {
            std::printf("note: %s is not installed; the row is left out\n", m.tool.c_str());
            continue;
        }
        TempDir dir;
        std::string text;
        for (int i = 0; i < 4000; ++i)
            text += "line " + std::to_string(i * 31 % 977) + "\n";
        WriteFile(dir / "a.txt", text);
        WriteFile(dir / "b.bin", std::string(70000, '\x01'));
        ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && " + m.command), 0);

        TKestroZip zip;
        zip.DoProcessMessages = false;
        zip.SetZipName(dir / "out.zip");
        zip.DoAll = true;
        zip.ReadDirectory();
        ASSERT_EQ(zip.EntryCount(), m.entries);
        EXPECT_FALSE(zip.RebuiltFromLocal());
        EXPECT_EQ(zip.TestFiles(), m.entries);

        // an update copies the ZIP64 entries as they are
        WriteFile(dir / "new.txt", "added later");
        zip.FilesList = {dir / "new.txt"};
        ASSERT_EQ(zip.AddFiles(), 1);
        ASSERT_EQ(zip.EntryCount(), m.entries + 1);
        EXPECT_EQ(zip.TestFiles(), m.entries + 1);
        std::string out;
        EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(dir / "out.zip") + " 2>&1", &out), 0) << out;
        if (!SevenZip().empty()) {
            EXPECT_EQ(RunCommand(SevenZip() + " t " + ShellQuote(dir / "out.zip") + " >/dev/null 2>&1"), 0);
        }
    }
}

// Sorting by size and rate uses the whole 64-bit sizes: an entry of 2 GiB
// or more sorts as large, with its own rate.
TEST(Zip64Read, LargeEntriesSortBySizeAndRate)
{
    std::string bytes = MakeZip64(Two());
    // new sizes in an entry's ZIP64 field: one.txt 100 -> 11 bytes (rate
    // 11), two.txt 6 GiB -> 3 GiB (rate 50)
    auto setSizes = [&](int index, const std::string& name, uint64_t size, uint64_t packed) {
        size_t at = bytes.find("PK\x01\x02");
        for (int i = 0; i < index; ++i)
            at = bytes.find("PK\x01\x02", at + 4);
        std::string sizes;
        Add64(sizes, size);
        Add64(sizes, packed);
        bytes.replace(at + 46 + name.size() + 4, 16, sizes);
    };
    setSizes(0, "one.txt", 100, 11);
    setSizes(1, "dir/two.txt", uint64_t(6) << 30, uint64_t(3) << 30);
    TempDir dir;
    WriteFile(dir / "t.zip", bytes);
    TKestroUnZip zip;
    zip.SetZipName(dir / "t.zip");
    zip.ReadDirectory();
    EXPECT_EQ(zip.EntryUncompressedSize(1), uint64_t(6) << 30);
    for (TZipSortMode mode : {ByUnCompressedSize, ByCompressedSize, ByRate}) {
        SCOPED_TRACE(int(mode));
        zip.SortEntries(mode);
        EXPECT_EQ(zip.EntryFileName(0), "two.txt");  // the larger size, the higher rate first
    }
    // the command line shows the whole sizes
    const std::pair<const char*, const char*> shown[] = {
        {" list --tsv ", "6442450944"}, {" list --json ", "6442450944"}, {" info --json ", "6442451044"}};
    for (const auto& [command, size] : shown) {
        std::string out;
        EXPECT_EQ(RunCommand(ShellQuote(CliPath()) + command + ShellQuote(dir / "t.zip"), &out), 0) << command;
        EXPECT_NE(out.find(size), std::string::npos) << command << out;
    }
}

// A set of volumes in ZIP64 form (Info-ZIP's -fz -s): the entries' disk
// numbers and offsets come from their ZIP64 fields, the directory's from
// the ZIP64 end record on the last volume.
TEST(Zip64Read, VolumesInZip64Form)
{
    if (!HaveTool("zip")) {
        std::printf("note: zip is not installed; the test is left out\n");
        return;
    }
    TempDir dir;
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 300000; ++i) {
        x = x * 1103515245u + 12345u;
        noise += char(x >> 24);
    }
    WriteFile(dir / "noise.bin", noise);
    WriteFile(dir / "small.txt", "small");
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) +
                         " && zip -q -fz -s 64k set.zip noise.bin small.txt >/dev/null 2>&1"),
              0);
    auto volume = [&](int n) {
        char ext[8];
        std::snprintf(ext, sizeof ext, "z%02d", n);
        return FileExists(dir / (std::string("set.") + ext)) ? dir / (std::string("set.") + ext) : dir / "set.zip";
    };
    ASSERT_TRUE(FileExists(volume(1)) && volume(1) != dir / "set.zip");
    TKestroUnZip zip;
    zip.DoProcessMessages = false;
    zip.OnGetNextDisk = [&](TKestroUnZip*, int n, std::string& fname) { fname = volume(n); };
    zip.SetZipName(dir / "set.zip");
    zip.ReadDirectory();
    ASSERT_EQ(zip.EntryCount(), 2);
    EXPECT_GT(zip.DiskCount, 3);
    TempDir out;
    zip.SetDestDir(out.Path());
    zip.DoAll = true;
    EXPECT_EQ(zip.ExtractFiles(), 2);
    EXPECT_EQ(ReadFile(out / "noise.bin"), noise);
    EXPECT_EQ(ReadFile(out / "small.txt"), "small");
}

// The headers and end records the writer makes: only the values that do
// not fit go into ZIP64 form, in the format's order, and read back as
// they were; values that fit leave the classic records as they are.
TEST(Zip64Write, HeadersAndEndRecordsRoundTrip)
{
    struct Case {
        const char* title;
        uint64_t size, packed, offset;
        uint32_t disk;
        bool zip64Local;
        size_t fieldBytes;  // the 0x0001 field written in the central header (0: none)
    };
    const uint64_t big = uint64_t(5) << 30;
    const Case cases[] = {
        {"everything fits", 100, 50, 1000, 0, false, 0},
        {"4 GiB - 2 fits", 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFE, false, 0},
        {"all ones no longer fits", 0xFFFFFFFFu, 10, 10, 0, false, 4 + 8},
        {"size only", big, 1000, 10, 0, false, 4 + 8},
        {"packed only", 10, big, 10, 0, false, 4 + 8},
        {"offset only", 10, 10, big, 0, false, 4 + 8},
        {"disk only", 10, 10, 10, 70000, false, 4 + 4},
        {"all four", big, big + 1, big + 2, 70000, false, 4 + 28},
        {"local ZIP64 field: both sizes", 10, 9, 10, 0, true, 4 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TZipHeaderInfo e;
        e.SetPath("dir\\name.txt");
        e.UncompressedSize = c.size;
        e.CompressedSize = int64_t(c.packed);
        e.LocalHeaderOffset = c.offset;
        e.DiskNumberStart = c.disk;
        e.Zip64Local = c.zip64Local;
        e.SetExtraField(std::string("\x0a\x00\x04\x00" "abcd", 8));  // another program's field stays
        TempDir dir;
        {
            TLFNFileStream out(dir / "h", TOpenMode::Create);
            e.WriteCentral(out);
            TZipHeaderInfo local;
            local.Assign(e);
            local.WriteLocal(out);
        }
        std::string bytes = ReadFile(dir / "h");
        EXPECT_EQ(Get16(reinterpret_cast<const uint8_t*>(bytes.data()) + cdh::ExtraLen), c.fieldBytes + 8);
        TLFNFileStream in(dir / "h", TOpenMode::Read);
        TLFNFileStream* stream = &in;
        TZipHeaderInfo back;
        ASSERT_TRUE(back.ReadCentral(stream));
        EXPECT_FALSE(back.BadZip64);
        EXPECT_EQ(back.UncompressedSize, c.size);
        EXPECT_EQ(uint64_t(back.CompressedSize), c.packed);
        EXPECT_EQ(back.LocalHeaderOffset, c.offset);
        EXPECT_EQ(back.DiskNumberStart, c.disk);
        EXPECT_EQ(back.ExtraField, e.ExtraField);
        TZipHeaderInfo local;
        ASSERT_TRUE(local.ReadLocal(in));
        if (c.zip64Local || c.size < 0xFFFFFFFFu) {  // the writer gives any larger entry a local field
            EXPECT_EQ(local.UncompressedSize, c.size);
        }
    }

    struct EndCase {
        const char* title;
        uint64_t entries, size, offset;
        bool zip64;
    };
    const EndCase ends[] = {
        {"classic", 65534, 1000, 0xFFFFFFFEu, false},
        {"65535 entries", 65535, 1000, 1000, true},
        {"70,000 entries", 70000, 1000, 1000, true},
        {"directory past 4 GiB", 3, 100, big, true},
    };
    for (const EndCase& c : ends) {
        SCOPED_TRACE(c.title);
        TEndCentral end;
        end.TotalEntries = end.EntriesThisDisk = c.entries;
        end.CentralSize = c.size;
        end.CentralOffset = c.offset;
        end.Comment = "note";
        end.CommentLength = 4;
        EXPECT_EQ(end.NeedsZip64(), c.zip64);
        TempDir dir;
        {
            TLFNFileStream out(dir / "e", TOpenMode::Create);
            out.WriteAll(std::string(c.entries * 46 + 64, 'x').data(), c.entries * 46 + 64);
            end.WriteToStream(out);
        }
        TLFNFileStream in(dir / "e", TOpenMode::Read);
        TEndCentral back;
        ASSERT_TRUE(back.FindInStream(in));
        EXPECT_EQ(back.Zip64RecordOffset >= 0, c.zip64);
        EXPECT_EQ(back.Zip64Problem, "");
        EXPECT_EQ(back.TotalEntries, c.entries);
        EXPECT_EQ(back.CentralOffset, c.offset);
        EXPECT_EQ(back.CommentLength, 4);
    }
}
