// Deleting entries, saving comments, repairing damaged archives, and
// updating archives that other programs wrote.
#include "Crc32.h"
#include "EngineErrors.h"
#include "FileUtils.h"
#include "KestroZip.h"
#include "TestSupport.h"
#include "WriterSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace movrel::test {
namespace {

// Each line is the word, a space, its index and a newline, so Lines(2, "one") gives "one 0\none
// 1\n": repetitive enough to compress, yet no two lines are alike.
std::string Lines(int n, const std::string& word)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += word + " " + std::to_string(i) + "\n";
    return s;
}

// Each test gets a fresh TempDir; its sources go below dir/src and its archive is dir/a.zip unless
// a test names another.
class WriterRewrite : public ::testing::Test {
protected:
    TempDir dir;
    std::string Archive() const { return dir / "a.zip"; }

    // Entry names come out relative to dir/src, such as "docs/a.txt", which is what every expected
    // name list below relies on.
    void Prepare(TKestroZip& z, const std::string& archive) const
    {
        z.DoProcessMessages = false;
        z.SetZipName(archive);
        z.SetRelativePaths(true);
        z.SetRootDir(dir / "src");
    }

    // Writes tree below src and an archive of it; answers the archive's bytes.
    std::string MakeArchive(const FileTree& tree, const std::string& archive)
    {
        MakeTree(dir / "src", tree);
        TKestroZip z;
        Prepare(z, archive);
        z.FilesList = {">" + dir / "src/*"};
        // The writer answers how many files it added; each file of the tree must become one entry.
        EXPECT_EQ(z.AddFiles(), int(tree.size()));
        return ReadFile(archive);
    }

    // Names in archive order, taken from the raw records of the file's bytes rather than from the
    // writer's own directory.
    std::vector<std::string> Names(const std::string& archive) const
    {
        std::vector<std::string> names;
        for (const RawRecord& r : RawRecords(ReadFile(archive)))
            names.push_back(r.name);
        return names;
    }

    // Only the peers that are installed are judged; a missing tool adds no check.
    void ExpectPeersAccept(const std::string& archive, const FileTree& expected) const
    {
        for (const PeerVerdict& v : CheckWithPeers(archive, "", expected)) {
            if (!v.missing) {
                EXPECT_EQ(v.error, "") << v.peer;
            }
        }
    }
};

// Two "a.txt" at different depths and two ".bak" files let a case tell a match on the file name
// from a match on the whole path.
const FileTree kTree = {
    {"docs/a.txt", "a"}, {"docs/b.bak", "b"}, {"keep.txt", "k"}, {"sub/docs/a.txt", "s"}, {"x.bak", "x"},
};

TEST_F(WriterRewrite, DeleteByNamesAndPatterns)
{
    struct Case {
        const char* title;
        std::vector<std::string> items;
        std::string skipEntry;  // OnDeleteEntry keeps this one
        int dropped;
        std::vector<std::string> left;
    };
    // First case: "docs\\a.txt" takes only docs/a.txt, not sub/docs/a.txt, and "*.bak" takes both
    // .bak files, so 3 go. Second: "DOCS\\*" matches the path without regard to case and takes
    // docs/a.txt and docs/b.bak, so 2 go.
    const Case cases[] = {
        {"a name and a pattern on file names", {"docs\\a.txt", "*.bak"}, "", 3, {"keep.txt", "sub/docs/a.txt"}},
        {"a pattern with a folder matches the whole path", {"DOCS\\*"}, "", 2, {"keep.txt", "sub/docs/a.txt", "x.bak"}},
        {"a kept entry ends its pattern", {"*.bak"}, "docs\\b.bak", 0, {"docs/a.txt", "docs/b.bak", "keep.txt",
                                                                     "sub/docs/a.txt", "x.bak"}},
        {"a name that is not there", {"nothing.txt"}, "", 0, {"docs/a.txt", "docs/b.bak", "keep.txt",
                                                              "sub/docs/a.txt", "x.bak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The archive is built again for every case, because the previous case's delete changed
        // it; it is unlinked at the end of the loop.
        std::string before = MakeArchive(kTree, Archive());
        auto oldRecords = RawRecords(before);
        TKestroZip z;
        Prepare(z, Archive());
        z.FilesList = c.items;
        std::vector<std::string> asked;
        z.OnDeleteEntry = [&](TKestroZip*, const std::string& name, bool& skip) {
            asked.push_back(name);
            skip = name == c.skipEntry;
        };
        EXPECT_EQ(z.DeleteFiles(), c.dropped);
        EXPECT_EQ(Names(Archive()), c.left);
        // Each entry that stays has its local record copied byte for byte, not compressed again.
        for (const RawRecord& r : RawRecords(ReadFile(Archive())))
            EXPECT_EQ(r.localRecord, FindRecord(oldRecords, r.name)->localRecord) << r.name;
        if (!c.skipEntry.empty()) {
            // The callback is offered the name with a backslash, and only once: after docs\b.bak
            // is kept, x.bak is never offered.
            EXPECT_EQ(asked, std::vector<std::string>{c.skipEntry});
        }
        ::unlink(Archive().c_str());
    }
}

TEST_F(WriterRewrite, ADeleteThatDropsNothingWritesNothing)
{
    MakeArchive(kTree, Archive());
    // A fixed old time makes any rewrite visible in st_mtime, even one within the same second.
    SetMTime(Archive(), 1600000000);
    struct stat before;
    ASSERT_EQ(::stat(Archive().c_str(), &before), 0);
    const std::vector<std::string> cases[] = {{"nothing.txt"}, {"KEEP.TXT"}, {"*.none"}, {"*.bak"}};
    for (const std::vector<std::string>& items : cases) {
        SCOPED_TRACE(items[0]);
        TKestroZip z;
        Prepare(z, Archive());
        z.FilesList = items;
        // Every entry offered is kept, so none of the four lists can drop anything.
        z.OnDeleteEntry = [](TKestroZip*, const std::string&, bool& skip) { skip = true; };  // "*.bak": all kept
        EXPECT_EQ(z.DeleteFiles(), 0);
        struct stat after;
        ASSERT_EQ(::stat(Archive().c_str(), &after), 0);
        // The same inode and time show the archive was neither replaced by a rename nor written in
        // place.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtime, before.st_mtime);
        EXPECT_EQ(Names(Archive()).size(), kTree.size());
        if (items[0] != "*.bak") {
            EXPECT_EQ(z.FilesList, items);  // named items stay: nothing matched them
        }
    }
}

// A stored entry with a data descriptor whose central size is wrong: the
// copy takes the size its descriptor proves, never cuts the data.
TEST_F(WriterRewrite, CopyingChecksSizesAgainstWhatFollows)
{
    const std::string payload = Lines(40, "stored with a descriptor");
    std::string descriptor;
    auto put32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(char(v >> (8 * i)));
    };
    uint32_t crc = Crc32Of(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    // The descriptor holds its signature, the CRC, then the compressed and uncompressed sizes,
    // which are equal for a stored entry: 16 bytes after the payload.
    put32(descriptor, 0x08074B50);
    put32(descriptor, crc);
    put32(descriptor, uint32_t(payload.size()));
    put32(descriptor, uint32_t(payload.size()));
    std::string bytes = CraftZip({{.name = "streamed.txt", .data = payload + descriptor, .flags = 8, .crc = crc,
                                   .size = uint32_t(payload.size())},
                                  {.name = "other.txt", .data = "other"}});
    // The first entry starts at offset 0, so bytes 14, 18 and 22 are its local CRC, compressed
    // size and uncompressed size.
    for (size_t field : {14, 18, 22})  // the local header knows nothing, as a streaming writer leaves it
        bytes.replace(field, 4, std::string(4, '\0'));
    // The first central header belongs to streamed.txt, the first entry.
    size_t central = bytes.find(std::string("PK\1\2", 4));
    ASSERT_NE(central, std::string::npos);
    std::string wrong;
    put32(wrong, uint32_t(payload.size() - 14));
    // Offset 20 of a central header is the compressed size; being 14 short, trusting it would drop
    // the payload's last 14 bytes.
    bytes.replace(central + 20, 4, wrong);  // the central compressed size

    WriteFile(Archive(), bytes);
    TKestroZip z;
    Prepare(z, Archive());
    z.FilesList = {"other.txt"};
    // Deleting other.txt makes the writer copy streamed.txt into a new archive.
    EXPECT_EQ(z.DeleteFiles(), 1);
    EXPECT_EQ(Names(Archive()), std::vector<std::string>{"streamed.txt"});
    ExpectPeersAccept(Archive(), {{"streamed.txt", payload}});

    // the same archive updated: the entry is copied whole as well
    WriteFile(Archive(), bytes);
    MakeTree(dir / "src", {{"new.txt", "new"}});
    TKestroZip u;
    Prepare(u, Archive());
    u.FilesList = {dir / "src/new.txt"};
    EXPECT_EQ(u.AddFiles(), 1);
    ExpectPeersAccept(Archive(), {{"streamed.txt", payload}, {"other.txt", "other"}, {"new.txt", "new"}});
}

TEST_F(WriterRewrite, DeleteFromNoArchiveMakesAnEmptyOneAndFailureEndsDeleteMode)
{
    TKestroZip z;
    Prepare(z, dir / "none.zip");
    z.FilesList = {"*.txt"};
    EXPECT_EQ(z.DeleteFiles(), 0);
    // With no archive to delete from, the result is 22 bytes, an end record with no entries.
    EXPECT_EQ(ReadFile(dir / "none.zip").size(), 22u);

    WriteFile(dir / "bad.zip", "this is no archive at all, not even a damaged one");
    z.SetZipName(dir / "bad.zip");
    z.FilesList = {"*.txt"};
    // The same writer must still add after this failure, showing the failed delete left it ready
    // for an ordinary add.
    EXPECT_THROW(z.DeleteFiles(), EIncompleteZip);
    MakeTree(dir / "src", {{"n.txt", "n"}});
    z.SetZipName(dir / "next.zip");
    z.FilesList = {dir / "src/n.txt"};
    EXPECT_EQ(z.AddFiles(), 1);
}

TEST_F(WriterRewrite, CommentsAreSavedAndSurviveLaterUpdates)
{
    std::string before = MakeArchive(kTree, Archive());
    {
        TKestroZip z;
        Prepare(z, Archive());
        z.ReadDirectory();
        z.SetArchiveComment("The archive's comment\nsecond line");
        // Index 2 counts from zero in archive order: docs/a.txt, docs/b.bak, keep.txt.
        z.SetEntryComment(2, "a note on keep.txt");
        z.SaveModifiedArchive();
        // The saved comment no longer counts as modified, so a later change of name has nothing
        // left to save.
        EXPECT_FALSE(z.EndCentral().CommentModified);
    }
    // Three independent readers must agree: unzip for the archive comment, the raw records and
    // Python's zipfile for the entry comment.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        std::string out;
        RunCommand("unzip -z " + ShellQuote(Archive()), &out);
        EXPECT_NE(out.find("The archive's comment\nsecond line"), std::string::npos) << out;
        EXPECT_EQ(FindRecord(RawRecords(ReadFile(Archive())), "keep.txt")->comment, "a note on keep.txt");
        RunCommand("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                   "print(z.getinfo('keep.txt').comment.decode())\" " + ShellQuote(Archive()), &out);
        EXPECT_EQ(out, "a note on keep.txt\n");
    };
    check("after saving");
    {
        // a new writer that never loaded the comments still carries them
        MakeTree(dir / "src", {{"new.txt", "new"}});
        TKestroZip z;
        Prepare(z, Archive());
        z.FilesList = {dir / "src/new.txt"};
        EXPECT_EQ(z.AddFiles(), 1);
    }
    check("after an add");
    {
        // naming another archive saves a changed comment first; the same name saves nothing
        TKestroZip z;
        Prepare(z, Archive());
        z.ReadDirectory();
        z.SetArchiveComment("changed");
        std::string unchanged = ReadFile(Archive());
        // Setting the name it already has saves nothing: the file is unchanged.
        z.SetZipName(Archive());
        EXPECT_EQ(ReadFile(Archive()), unchanged);
        // Switching to another name saves the changed comment into the old archive first.
        z.SetZipName(dir / "other.zip");
        std::string out;
        RunCommand("unzip -z " + ShellQuote(Archive()), &out);
        EXPECT_NE(out.find("changed"), std::string::npos) << out;
    }
}

TEST_F(WriterRewrite, RepairRecoversEveryCompleteEntry)
{
    FileTree tree = {{"1.txt", Lines(2000, "one")}, {"2.txt", Lines(3000, "two")}, {"3.txt", Lines(1000, "three")},
                     {"4.txt", Lines(4000, "four")}};
    std::string good = MakeArchive(tree, Archive());
    auto records = RawRecords(good);
    ASSERT_EQ(records.size(), 4u);
    // The central directory starts where the last local record ends.
    size_t central = records.back().localOffset + records.back().localRecord.size();

    struct Case {
        const char* title;
        std::string damaged;
        std::vector<std::string> recovered;
    };
    std::string zeroCentral = good;
    // Everything from the central directory up to the 22-byte end record is zeroed; the end record
    // itself stays.
    std::fill(zeroCentral.begin() + long(central), zeroCentral.end() - 22, '\0');
    std::string secondHeaderGone = good;
    // 46 is the fixed part of a central header and 5 the length of "1.txt", so the zeros start
    // past the first header's name and cover most of the second header.
    std::fill(secondHeaderGone.begin() + long(central) + 46 + 5, secondHeaderGone.begin() + long(central) + 46 + 60,
              '\0');
    const Case cases[] = {
        {"intact", good, {"1.txt", "2.txt", "3.txt", "4.txt"}},
        {"cut inside the last entry", good.substr(0, records.back().localOffset + 100), {"1.txt", "2.txt", "3.txt"}},
        {"cut inside the central directory", good.substr(0, central + 30), {"1.txt", "2.txt", "3.txt", "4.txt"}},
        {"central directory destroyed", zeroCentral, {"1.txt", "2.txt", "3.txt", "4.txt"}},
        {"one central header destroyed", secondHeaderGone, {"1.txt", "2.txt", "3.txt", "4.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        WriteFile(dir / "damaged.zip", c.damaged);
        ::unlink((dir / "fixed.zip").c_str());
        TKestroZip z;
        z.DoProcessMessages = false;
        EXPECT_EQ(z.RepairArchive(dir / "damaged.zip", dir / "fixed.zip"), int(c.recovered.size()));
        // Repair reads the damaged file and leaves its bytes as they were.
        EXPECT_EQ(ReadFile(dir / "damaged.zip"), c.damaged);
        EXPECT_EQ(z.ZipName(), dir / "fixed.zip");
        EXPECT_EQ(Names(dir / "fixed.zip"), c.recovered);
        FileTree expected;
        for (const std::string& n : c.recovered)
            expected[n] = tree.at(n);
        ExpectPeersAccept(dir / "fixed.zip", expected);

        // the repair's output name is gone: the next update replaces its own archive
        MakeTree(dir / "src", {{"later.txt", "later"}});
        z.SetRelativePaths(true);
        z.SetRootDir(dir / "src");
        z.FilesList = {dir / "src/later.txt"};
        EXPECT_EQ(z.AddFiles(), 1);
        // The later add goes to fixed.zip, now the writer's archive, and its entry comes last.
        EXPECT_EQ(Names(dir / "fixed.zip").back(), "later.txt");
        EXPECT_EQ(ReadFile(dir / "damaged.zip"), c.damaged);
    }
}

// Archives of other programs keep every byte of the entries an update does
// not touch: local headers, local and central extra fields, data
// descriptors.
TEST_F(WriterRewrite, UpdatingOtherProgramsArchivesKeepsTheirEntries)
{
    FileTree tree = {{"dir/a.txt", Lines(500, "alpha")}, {"dir/b.txt", Lines(700, "beta")}, {"c.bin", "\x01\x02"},
                     {"old.txt", "to be replaced"}};
    MakeTree(dir / "src", tree);
    std::string seven = SevenZip();
    struct Maker {
        const char* tool;
        std::string command;  // run inside src, writes ../made.zip
    };
    const Maker makers[] = {
        {"zip", "zip -qr -X- ../made.zip ."},  // with extended time and Unix id fields
        {"7z", seven + " a -tzip ../made.zip . >/dev/null"},
        {"bsdtar", "bsdtar --format zip -cf ../made.zip dir c.bin old.txt"},  // data descriptors
    };
    for (const Maker& m : makers) {
        SCOPED_TRACE(m.tool);
        // SevenZip() answers an empty path when no 7z is found; the other tools are looked up by
        // name.
        bool missing = std::string(m.tool) == "7z" ? seven.empty() : !HaveTool(m.tool);
        if (missing) {
            std::printf("note: %s is not installed; its archive is not tried\n", m.tool);
            continue;
        }
        ::unlink((dir / "made.zip").c_str());
        ASSERT_EQ(RunCommand("cd " + ShellQuote(dir / "src") + " && " + m.command), 0);
        auto before = RawRecords(ReadFile(dir / "made.zip"));
        ASSERT_FALSE(before.empty());

        WriteFile(dir / "src/old.txt", "the replacement");
        // An hour ahead, old.txt is newer than its entry, so the update replaces it.
        SetMTime(dir / "src/old.txt", std::time(nullptr) + 3600);
        WriteFile(dir / "src/new.txt", "new");
        TKestroZip z;
        Prepare(z, dir / "made.zip");
        z.FilesList = {dir / "src/old.txt", dir / "src/new.txt"};
        EXPECT_EQ(z.AddFiles(), 2);

        auto after = RawRecords(ReadFile(dir / "made.zip"));
        // Every entry except the replaced one keeps its local record, central extra field, version
        // made by and flags unchanged.
        for (const RawRecord& old : before) {
            if (old.name == "old.txt")
                continue;
            const RawRecord* now = FindRecord(after, old.name);
            ASSERT_NE(now, nullptr) << old.name;
            EXPECT_EQ(now->localRecord, old.localRecord) << old.name;
            EXPECT_EQ(now->centralExtra, old.centralExtra) << old.name;
            EXPECT_EQ(now->versionMadeBy, old.versionMadeBy) << old.name;
            EXPECT_EQ(now->flags, old.flags) << old.name;
        }
        FileTree expected = tree;
        expected["old.txt"] = "the replacement";
        expected["new.txt"] = "new";
        ExpectPeersAccept(dir / "made.zip", expected);
        // The sources are put back so that the next maker archives the same tree.
        WriteFile(dir / "src/old.txt", "to be replaced");
        ::unlink((dir / "src/new.txt").c_str());
    }
}

}  // namespace
}  // namespace movrel::test
