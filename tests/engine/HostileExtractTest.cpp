// Hostile archives built here, byte by byte: each entry fails alone with
// its own message (or extracts as it should), overlapping entries are
// refused before anything is written, links are restored as links and
// never written through, deep names cannot exhaust the stack, and neither
// a failed entry nor a killed run leaves a file behind.
#include "Crc32.h"
#include "DestFile.h"
#include "EngineErrors.h"
#include "FileUtils.h"
#include "KestroUnZip.h"
#include "KestroZip.h"
#include "TempFiles.h"
#include "TestSupport.h"
#include "ZipCrypt.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace movrel;
using namespace movrel::test;

namespace {

// One entry of a hand-made archive. The defaults make a sound stored
// entry made on Unix; every field can be made to lie.
struct HEntry {
    std::string name{};
    std::string data{};                   // the bytes after the local header
    uint16_t method = 0;
    uint16_t flags = 0;
    std::optional<uint32_t> crc{};        // default: CRC-32 of plain (or of data)
    std::optional<uint32_t> size{};        // declared uncompressed size; default: plain's (or data's) size
    std::optional<uint32_t> packed{};     // declared compressed size; default: data.size()
    std::string plain{};                  // what data decodes to, when it is not data itself
    uint32_t mode = 0100644;              // Unix mode (high half of the external attributes)
    uint16_t madeBy = 0x0314;             // Unix
    uint32_t dosTime = 0x58642A00;        // 2024-03-04 05:16:00
    std::optional<std::string> localName{}; // default: name
    uint32_t localSig = 0x04034B50;
    int sharesHeaderOf = -1;              // no local record: the central record points at this entry's
    int64_t offsetShift = 0;              // added to the central record's offset
    uint16_t disk = 0;
};

uint32_t CrcOf(const std::string& s)
{
    return Crc32Of(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string BuildZip(const std::vector<HEntry>& entries)
{
    std::string out;
    std::vector<uint32_t> offsets(entries.size());
    auto crcOf = [](const HEntry& e) { return e.crc ? *e.crc : CrcOf(e.plain.empty() ? e.data : e.plain); };
    auto sizeOf = [](const HEntry& e) {
        return e.size ? *e.size : uint32_t(e.plain.empty() ? e.data.size() : e.plain.size());
    };
    auto packedOf = [](const HEntry& e) { return e.packed ? *e.packed : uint32_t(e.data.size()); };
    for (size_t i = 0; i < entries.size(); ++i) {
        const HEntry& e = entries[i];
        if (e.sharesHeaderOf >= 0) {
            offsets[i] = offsets[size_t(e.sharesHeaderOf)];
            continue;
        }
        offsets[i] = uint32_t(out.size());
        std::string local = e.localName ? *e.localName : e.name;
        AppendLe32(out, e.localSig);
        AppendLe16(out, 20);
        AppendLe16(out, e.flags);
        AppendLe16(out, e.method);
        AppendLe32(out, e.dosTime);
        AppendLe32(out, crcOf(e));
        AppendLe32(out, packedOf(e));
        AppendLe32(out, sizeOf(e));
        AppendLe16(out, uint32_t(local.size()));
        AppendLe16(out, 0);
        out += local;
        out += e.data;
    }
    uint32_t central = uint32_t(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const HEntry& e = entries[i];
        AppendLe32(out, 0x02014B50);
        AppendLe16(out, e.madeBy);
        AppendLe16(out, 20);
        AppendLe16(out, e.flags);
        AppendLe16(out, e.method);
        AppendLe32(out, e.dosTime);
        AppendLe32(out, crcOf(e));
        AppendLe32(out, packedOf(e));
        AppendLe32(out, sizeOf(e));
        AppendLe16(out, uint32_t(e.name.size()));
        AppendLe16(out, 0);
        AppendLe16(out, 0);
        AppendLe16(out, e.disk);
        AppendLe16(out, 0);
        AppendLe32(out, (e.mode << 16) | (e.mode & 0200 ? 0 : 1));
        AppendLe32(out, uint32_t(int64_t(offsets[i]) + e.offsetShift));
        out += e.name;
    }
    uint32_t centralSize = uint32_t(out.size()) - central;
    AppendLe32(out, 0x06054B50);
    AppendLe16(out, 0);
    AppendLe16(out, 0);
    AppendLe16(out, uint32_t(entries.size()));
    AppendLe16(out, uint32_t(entries.size()));
    AppendLe32(out, centralSize);
    AppendLe32(out, central);
    AppendLe16(out, 0);
    return out;
}

std::string RawDeflate(const std::string& plain)
{
    z_stream s{};
    deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, plain.size()) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    s.avail_in = uInt(plain.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Stored data encrypted with a 12-byte header whose check byte is checkCrc's top byte.
std::string Encrypt(const std::string& plain, const std::string& password, uint32_t checkCrc)
{
    TZipCrypt c;
    c.InitKeys(password);
    std::string out;
    for (int i = 0; i < 10; ++i)
        out += char(c.EncryptByte(uint8_t(i * 41)));
    out += char(c.EncryptByte(uint8_t(checkCrc >> 16)));
    out += char(c.EncryptByte(uint8_t(checkCrc >> 24)));
    for (char ch : plain)
        out += char(c.EncryptByte(uint8_t(ch)));
    return out;
}

// Every event of a run, by the entry's index (the archive's order here).
struct Outcome {
    std::map<int, std::string> failed;  // index -> message
    std::set<int> ok, badCrc, skipped;
    int starts = 0;
    void Wire(TKestroUnZip& z)
    {
        z.OnEndUnZip = [this](TKestroUnZip*, int i, const std::string&) { ok.insert(i); };
        z.OnBadCRC = [this](TKestroUnZip*, uint32_t, uint32_t, int i) { badCrc.insert(i); };
        z.OnSkippingFile = [this](TKestroUnZip*, TSkipReason, int i) { skipped.insert(i); };
        z.OnEntryError = [this](TKestroUnZip*, int i, const std::string& m) { failed[i] = m; };
        z.OnStartUnZip = [this](TKestroUnZip*, int, const std::string&, bool&) { ++starts; };
    }
};

// The names of everything below dir, one per line ("find" order sorted).
std::string Listing(const std::string& dir)
{
    std::string found;
    RunCommand("cd " + ShellQuote(dir) + " && find . -mindepth 1 | LC_ALL=C sort", &found);
    return found;
}

struct Extraction {
    TempDir dir;
    TKestroUnZip zip;
    Outcome ev;
    std::string dest;
    explicit Extraction(const std::string& bytes, bool recreate = true)
    {
        WriteFile(dir / "a.zip", bytes);
        dest = dir / "out";
        zip.SetZipName(dir / "a.zip");
        zip.SetDestDir(dest);
        zip.RecreateDirs = recreate;
        zip.DoAll = true;
        zip.DoProcessMessages = false;
        zip.OverwriteMode = Always;
        zip.Password = "pw";
        ev.Wire(zip);
    }
};

}  // namespace

// The table the issue asks for: one archive of hostile entries, each with
// the outcome expected of it. Every failure names its own reason; the good
// entries around the bad ones are all written; no failed entry leaves a file.
TEST(HostileExtract, EachDamagedEntryFailsAloneWithItsOwnMessage)
{
    std::string text = "the quick brown fox jumps over the lazy dog\n";
    std::string big;
    for (int i = 0; i < 4000; ++i)
        big += "line " + std::to_string(i) + " " + text;
    std::string deflated = RawDeflate(big);
    uint32_t rightCrc = CrcOf(text);

    struct Row {
        HEntry entry;
        std::string expect;  // "ok", "crc", or a piece of the failure message
        std::string path;    // where an "ok" entry lands below the destination
    };
    std::vector<Row> rows = {
        {{.name = "first.txt", .data = text}, "ok", "first.txt"},
        {{.name = "blocktype3", .data = "\x07\x00\x00\x00", .method = 8, .plain = "x"}, "invalid block type", ""},
        {{.name = "cut-stream", .data = deflated.substr(0, deflated.size() / 2), .method = 8, .plain = big},
         "invalid compressed data", ""},
        {{.name = "declared-longer", .data = "five!", .size = 1000000}, "decode to 5 bytes", ""},
        {{.name = "declared-zero", .data = std::string(16, 'z'), .size = 0}, "more than the declared 0", ""},
        {{.name = "inflates-past-size", .data = deflated, .method = 8, .size = 50000, .plain = big},
         "more than the declared 50000", ""},
        {{.name = "zip64-marker", .data = deflated, .method = 8, .size = 0xFFFFFFFFu, .plain = big}, "ZIP64", ""},
        {{.name = "enc-header-only", .data = Encrypt("", "pw", rightCrc), .flags = 1, .crc = rightCrc,
          .size = 1u << 30},
         "decode to 0 bytes", ""},
        {{.name = "enc-11-bytes", .data = Encrypt("", "pw", rightCrc).substr(0, 11), .flags = 1}, "12-byte header",
         ""},
        {{.name = "enc-empty", .data = "", .flags = 1}, "12-byte header", ""},
        // right password (the check byte passes), wrong CRC: a CRC error, not "wrong password"
        {{.name = "enc-bad-crc", .data = Encrypt(text, "pw", rightCrc ^ 0x00FF), .flags = 1,
          .crc = rightCrc ^ 0x00FF, .size = uint32_t(text.size())},
         "crc", ""},
        {{.name = "method-7.bin", .data = "abc", .method = 7}, "Unknown compression method 7", ""},
        {{.name = "blocker", .data = "a file"}, "ok", "blocker"},
        {{.name = "blocker/inner.txt", .data = text}, "a file has that name", ""},
        {{.name = std::string("evil.txt\0.jpg", 13), .data = text}, "NUL", ""},
        {{.name = std::string("nul\0dir/x.txt", 13), .data = text}, "NUL", ""},
        {{.name = std::string(300, 'n') + "/x.txt", .data = text}, "Name too long", ""},
        {{.name = "dir-with-data/", .data = "xyz", .mode = 040755}, "cannot be placed", ""},
        {{.name = "", .data = "xyz"}, "cannot be placed", ""},
        {{.name = "../", .data = "xyz", .mode = 040755}, "cannot be placed", ""},
        {{.name = "encdir/", .data = Encrypt("", "pw", 0), .flags = 1, .crc = 0, .size = 0, .mode = 040755},
         "cannot be placed", ""},
        {{.name = "abc:def.txt", .data = "colon"}, "ok", "abc:def.txt"},
        {{.name = "x/a:b:c.txt", .data = "colons"}, "ok", "x/a:b:c.txt"},
        {{.name = "C:drive.txt", .data = "drive", .madeBy = 0x0014}, "ok", "drive.txt"},
        {{.name = "bad-signature", .data = text, .localSig = 0x58585858}, "no local header", ""},
        {{.name = "other-local-name", .data = text, .localName = "other-local-nam3"}, "local header", ""},
        {{.name = "sizes-past-end", .data = text, .packed = 0x7FFFFFF0u}, "past the end of the archive", ""},
        {{.name = "link-out", .data = "/elsewhere", .mode = 0120777}, "ok", "link-out"},
        {{.name = "link-out/evil.txt", .data = "evil"}, "symbolic link \"link-out\"", ""},
        {{.name = "link-in", .data = "first.txt", .mode = 0120777}, "ok", "link-in"},
        {{.name = "found-link/evil.txt", .data = "evil"}, "symbolic link \"found-link\"", ""},
        {{.name = "last.txt", .data = text}, "ok", "last.txt"},
    };
    std::vector<HEntry> entries;
    for (const auto& r : rows)
        entries.push_back(r.entry);
    Extraction run(BuildZip(entries));
    ForceDirectories(run.dest);
    TempDir elsewhere;
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), (run.dest + "/found-link").c_str()), 0);

    int ok = 0;
    for (const auto& r : rows)
        ok += r.expect == "ok";
    EXPECT_EQ(run.zip.ExtractFiles(), ok);
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row& r = rows[size_t(i)];
        SCOPED_TRACE("entry \"" + r.entry.name + "\"");
        if (r.expect == "ok") {
            EXPECT_TRUE(run.ev.ok.count(i));
            struct stat st;
            EXPECT_EQ(::lstat((run.dest + "/" + r.path).c_str(), &st), 0);
        } else if (r.expect == "crc") {
            EXPECT_TRUE(run.ev.badCrc.count(i));
        } else {
            ASSERT_TRUE(run.ev.failed.count(i));
            EXPECT_NE(run.ev.failed[i].find(r.expect), std::string::npos) << run.ev.failed[i];
        }
    }
    EXPECT_TRUE(run.ev.skipped.empty()) << "no entry is called a wrong password";

    // links are links; nothing went through them
    char target[256] = {};
    ASSERT_GT(::readlink((run.dest + "/link-out").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/elsewhere");
    EXPECT_EQ(ReadFile(run.dest + "/link-in"), text);
    EXPECT_EQ(Listing(elsewhere.Path()), "");

    // what is on disk is exactly the good entries (and the link found there)
    EXPECT_EQ(Listing(run.dest), "./abc:def.txt\n./blocker\n./drive.txt\n./first.txt\n./found-link\n./last.txt\n"
                                 "./link-in\n./link-out\n./x\n./x/a:b:c.txt\n");
    EXPECT_EQ(ReadFile(run.dest + "/x/a:b:c.txt"), "colons");

    // testing reports the same entries (the folder and link ones aside)
    TKestroUnZip tester;
    Outcome tested;
    tested.Wire(tester);
    tester.SetZipName(run.dir / "a.zip");
    tester.DoAll = true;
    tester.Password = "pw";
    tester.DoProcessMessages = false;
    tester.TestFiles();
    for (const auto& [index, message] : run.ev.failed) {
        if (message.find("folder") != std::string::npos || message.find("link") != std::string::npos ||
            message.find("too long") != std::string::npos)
            continue;
        EXPECT_TRUE(tested.failed.count(index)) << rows[size_t(index)].entry.name << ": " << message;
    }
    EXPECT_EQ(tested.badCrc, run.ev.badCrc);

    // the command line: every entry is counted, the run goes on, exit 1
    ForceDirectories(run.dir / "cli");
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), (run.dir / "cli/found-link").c_str()), 0);
    std::string output;
    int status = RunCommand(ShellQuote(CliPath()) + " extract " + ShellQuote(run.dir / "a.zip") + " -p pw -d " +
                                ShellQuote(run.dir / "cli") + " --overwrite=always 2>&1",
                            &output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find(std::to_string(ok) + " extracted"), std::string::npos) << output;
    EXPECT_TRUE(FileExists(run.dir / "cli/last.txt"));
}

TEST(HostileExtract, OverlappingEntriesAreRefusedBeforeAnythingIsWritten)
{
    std::string zeros(100000, '\0');
    // a local header of its own inside another entry's data
    std::string inner = BuildZip({{.name = "inner", .data = zeros.substr(0, 1000)}});
    inner = inner.substr(0, 30 + 5 + 1000);

    struct Case {
        const char* what;
        std::vector<HEntry> entries;
        std::string first, second;
    };
    std::vector<Case> cases;
    cases.push_back({"a header inside another entry's data",
                     {{.name = "outer", .data = inner + zeros},
                      {.name = "inner", .data = "", .crc = CrcOf(zeros.substr(0, 1000)), .size = 1000,
                       .packed = 1000, .sharesHeaderOf = 0, .offsetShift = 30 + 5}},
                     "outer", "inner"});
    {
        // 200 records of the same data told apart only by their disk numbers
        Case c{"one header under many disk numbers", {}, "bomb0", "bomb1"};
        c.entries.push_back({.name = "bomb0", .data = zeros});
        for (int i = 1; i < 200; ++i)
            c.entries.push_back({.name = "bomb" + std::to_string(i), .data = "", .crc = CrcOf(zeros),
                                 .size = uint32_t(zeros.size()), .packed = uint32_t(zeros.size()),
                                 .sharesHeaderOf = 0, .disk = uint16_t(i)});
        cases.push_back(c);
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int test = 0; test < 2; ++test) {
            Extraction run(BuildZip(c.entries));
            try {
                test ? run.zip.TestFiles() : run.zip.ExtractFiles();
                ADD_FAILURE() << "not refused";
            } catch (const EOverlappingEntries& e) {
                EXPECT_NE(std::string(e.what()).find("\"" + c.first + "\""), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("\"" + c.second + "\""), std::string::npos) << e.what();
            }
            EXPECT_EQ(run.ev.starts, 0);
            EXPECT_FALSE(DirectoryExists(run.dest)) << "nothing is written";
        }
    }

    // two records of one local header on the same disk: refused as the directory is read, naming both
    Extraction same(BuildZip({{.name = "one", .data = zeros}, {.name = "two", .data = "", .crc = CrcOf(zeros),
                        .size = uint32_t(zeros.size()), .packed = uint32_t(zeros.size()), .sharesHeaderOf = 0}}));
    try {
        same.zip.ReadDirectory();
        ADD_FAILURE() << "not refused";
    } catch (const EOverlappingEntries& e) {
        EXPECT_NE(std::string(e.what()).find("\"one\" and \"two\""), std::string::npos) << e.what();
    }

    std::string output;
    WriteFile(same.dir / "bomb.zip", BuildZip(cases[1].entries));
    EXPECT_EQ(RunCommand(ShellQuote(CliPath()) + " extract " + ShellQuote(same.dir / "bomb.zip") + " -d " +
                             ShellQuote(same.dir / "cli") + " 2>&1",
                         &output),
              3);
    EXPECT_NE(output.find("share their data"), std::string::npos) << output;
    EXPECT_FALSE(DirectoryExists(same.dir / "cli"));
}

TEST(HostileExtract, DeepFoldersAreMadeOneLevelAtATime)
{
    std::string deepest;  // 32,767 nested folders: a 65,535-byte name
    for (int i = 0; i < 32767; ++i)
        deepest += "a/";
    deepest += "f";
    std::string fits;  // 300 levels still fit a path
    for (int i = 0; i < 300; ++i)
        fits += "b/";
    fits += "f";
    Extraction run(
        BuildZip({{.name = deepest, .data = "deep"}, {.name = fits, .data = "fits"}, {.name = "after", .data = "x"}}));
    EXPECT_EQ(run.zip.ExtractFiles(), 2);
    ASSERT_TRUE(run.ev.failed.count(0));
    EXPECT_NE(run.ev.failed[0].find("Name too long"), std::string::npos);
    EXPECT_FALSE(DirectoryExists(run.dest + "/a")) << "a refused name leaves no folders";
    EXPECT_EQ(ReadFile(run.dest + "/" + fits), "fits");
    EXPECT_EQ(ReadFile(run.dest + "/after"), "x");
}

TEST(HostileExtract, FoldersGetTheirStoredModesAndTimesAfterTheirContents)
{
    mode_t old = ::umask(022);
    uint32_t folderTime = 0x4A6B3000;  // 2017-03-11 06:00:00
    Extraction run(BuildZip({{.name = "private/", .data = "", .mode = 040700, .dosTime = folderTime},
                      {.name = "private/secret.txt", .data = "s", .mode = 0100600},
                      {.name = "shared/", .data = "", .mode = 040755, .dosTime = folderTime},
                      {.name = "shared/sub/", .data = "", .mode = 040750, .dosTime = folderTime},
                      {.name = "shared/sub/late.txt", .data = "l"}}));
    ForceDirectories(run.dest);
    ASSERT_EQ(::chmod(run.dest.c_str(), 02775), 0);  // folders made in here would inherit setgid
    EXPECT_EQ(run.zip.ExtractFiles(), 5);
    ::umask(old);
    struct Want {
        const char* path;
        mode_t mode;
    };
    for (const Want& w : {Want{"private", 0700}, Want{"shared", 0755}, Want{"shared/sub", 0750}}) {
        SCOPED_TRACE(w.path);
        struct stat st;
        ASSERT_EQ(::stat((run.dest + "/" + w.path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, w.mode);
        EXPECT_EQ(st.st_mtime, DosToTime(folderTime));
    }
}

// Killing the program while an entry is written leaves no temporary file,
// whether the file system gives unnamed files or a hidden name is used.
TEST(HostileExtract, ASignalLeavesNoTemporaryFile)
{
    std::string big(3000000, 'q');
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        Extraction run(BuildZip({{.name = "big.bin", .data = big}}));
        ForceDirectories(run.dest);
        pid_t pid = fork();
        if (pid == 0) {
            TDestFile::SetUnnamedAllowed(unnamed);
            RemoveTempFilesOnSignals();
            run.zip.OnFilePercentDone = [](TKestroUnZip*, int percent) {
                if (percent >= 50)
                    ::raise(SIGTERM);
            };
            run.zip.ExtractFiles();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        EXPECT_EQ(Listing(run.dest), "");
    }
}

// One rule for the local header: an entry that extraction calls damaged is
// damaged for the writer's copying too.
TEST(HostileExtract, TheLocalHeaderRuleIsSharedWithTheWriter)
{
    for (bool badName : {false, true}) {
        SCOPED_TRACE(badName ? "another name" : "no signature");
        HEntry bad{.name = "bad.txt", .data = "bad"};
        if (badName)
            bad.localName = "bad.exe";
        else
            bad.localSig = 0x58585858;
        Extraction run(BuildZip({{.name = "good.txt", .data = "good"}, bad}));
        EXPECT_EQ(run.zip.ExtractFiles(), 1);
        EXPECT_TRUE(run.ev.failed.count(1));

        TKestroZip writer;
        writer.DoProcessMessages = false;
        writer.SetZipName(run.dir / "a.zip");
        writer.FilesList = {"good.txt"};
        EXPECT_THROW(writer.DeleteFiles(), EFatalUnzipError);
    }
}
