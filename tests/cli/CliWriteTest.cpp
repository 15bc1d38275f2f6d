// movrel-cli add, delete, comment and repair, run as a user would.
#include "FileUtils.h"
#include "TestSupport.h"
#include "WriterSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace movrel::test {
namespace {

class CliWrite : public ::testing::Test {
protected:
    // One temporary folder per test; every archive is written in it, one level above src.
    TempDir dir;

    void SetUp() override
    {
        // Three .txt files at three depths plus x.bak, so patterns and --move can pick some files
        // and leave others.
        MakeTree(dir / "src", {{"top.txt", "top"}, {"docs/a.txt", "a"}, {"docs/deep/b.txt", "b"}, {"x.bak", "x"}});
    }

    // Runs movrel-cli in src (or in folder below the test's folder); answers
    // its exit status, output in *out. A run that hangs is ended after 60 s.
    int Cli(const std::string& args, std::string* out = nullptr, const std::string& folder = "src")
    {
        std::string text;
        // timeout ends a hung run; the status RunCommand then answers is timeout's own (124 in GNU
        // coreutils), which none of these tests expect.
        int rc = RunCommand("cd " + ShellQuote(dir / folder) + " && timeout 60 " + ShellQuote(CliPath()) + " " +
                                args + " 2>&1",
                            &text);
        // out may be null when only the status matters.
        if (out)
            *out = text;
        return rc;
    }

    // One line per entry from Python's zipfile: name, date, Unix mode (octal), system, data.
    std::vector<std::string> PyEntries(const std::string& archive)
    {
        std::string out;
        // The upper 16 bits of external_attr hold the Unix mode; entry data is decoded as UTF-8
        // and printed on the same line, so each entry must hold one line of text, and a folder
        // prints empty data.
        RunCommand("python3 -c \"import zipfile,sys\n"
                   "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                   "  d = b'' if i.is_dir() else zipfile.ZipFile(sys.argv[1]).read(i)\n"
                   "  print(i.filename, '%d-%02d-%02d %02d:%02d:%02d' % i.date_time, oct(i.external_attr >> 16), "
                   "i.create_system, d.decode())\" " + ShellQuote(archive),
                   &out);
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Sorted so that comparisons do not depend on the order of entries in the archive.
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    std::vector<std::string> Names(const std::string& archive)
    {
        std::vector<std::string> names;
        // Names come from RawRecords over the file's own bytes, not from any listing the CLI
        // prints.
        for (const RawRecord& r : RawRecords(ReadFile(archive)))
            names.push_back(r.name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CliWrite, AddStoresPathsAsNamed)
{
    struct Case {
        std::string args;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"-r docs top.txt", {"docs/a.txt", "docs/deep/b.txt", "top.txt"}},
        {"docs", {"docs/a.txt"}},  // a folder without -r: its own files
        {"--flat docs/deep/b.txt top.txt", {"b.txt", "top.txt"}},
        {"-r '*.txt'", {"docs/a.txt", "docs/deep/b.txt", "top.txt"}},
        {"./docs/../top.txt", {"top.txt"}},
        {"--root docs -r docs", {"a.txt", "deep/b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ::unlink((dir / "out.zip").c_str());
        std::string out;
        EXPECT_EQ(Cli("add ../out.zip " + c.args, &out), 0) << out;
        // The count in "N added" must equal the names expected, for example 3 for "-r docs
        // top.txt".
        EXPECT_NE(out.find(std::to_string(c.names.size()) + " added"), std::string::npos) << out;
        EXPECT_EQ(Names(dir / "out.zip"), c.names);
    }
}

TEST_F(CliWrite, AddWithPasswordUpdateMoveAndErrors)
{
    std::string out;
    EXPECT_EQ(Cli("add ../p.zip -9 -p secret top.txt", &out), 0) << out;
    // unzip -tqq tests every entry quietly; with -P secret it must succeed, with a wrong password
    // it must not.
    EXPECT_EQ(RunCommand("unzip -tqq -P secret " + ShellQuote(dir / "p.zip") + " 2>&1"), 0);
    EXPECT_NE(RunCommand("unzip -tqq -P wrong " + ShellQuote(dir / "p.zip") + " >/dev/null 2>&1"), 0);

    // --update with an unchanged file adds nothing; a plain add replaces it
    EXPECT_EQ(Cli("add ../p.zip --update -p secret top.txt", &out), 0) << out;
    EXPECT_NE(out.find("0 added"), std::string::npos) << out;
    EXPECT_EQ(Cli("add ../p.zip -p secret top.txt", &out), 0) << out;
    EXPECT_NE(out.find("1 added"), std::string::npos) << out;

    // A missing name fails the run with status 1 but does not stop the others: x.bak is still
    // added.
    EXPECT_EQ(Cli("add ../p.zip missing.txt x.bak", &out), 1) << out;
    EXPECT_NE(out.find("missing.txt: no such file"), std::string::npos) << out;
    EXPECT_EQ(Names(dir / "p.zip"), (std::vector<std::string>{"top.txt", "x.bak"}));

    EXPECT_EQ(Cli("add ../none.zip missing.txt", &out), 1) << out;
    // Every name failed, so no archive is written.
    EXPECT_FALSE(FileExists(dir / "none.zip"));  // no empty archive is left for nothing

    // --move deletes the source file once it is stored.
    EXPECT_EQ(Cli("add ../m.zip --move x.bak", &out), 0) << out;
    EXPECT_FALSE(FileExists(dir / "src/x.bak"));

    // --update and --freshen together are a usage error (2); an archive in a folder that does not
    // exist fails with 3.
    EXPECT_EQ(Cli("add ../p.zip --update --freshen top.txt", &out), 2) << out;
    EXPECT_EQ(Cli("add " + ShellQuote(dir / "no/such/folder/a.zip") + " top.txt", &out), 3) << out;
    // src has lost x.bak to --move and gained no archive, since every archive here is written one
    // level up.
    EXPECT_EQ(FolderEntries(dir / "src"), (std::vector<std::string>{"docs", "top.txt"}));
}

TEST_F(CliWrite, DeleteCommentAndRepair)
{
    std::string out;
    // -r . in src takes all four files; d.zip lies outside src, so it is not taken into itself.
    ASSERT_EQ(Cli("add ../d.zip -r .", &out), 0) << out;

    EXPECT_EQ(Cli("delete ../d.zip '*.bak' docs/deep/b.txt", &out), 0) << out;
    // '*.bak' and docs/deep/b.txt each delete one entry.
    EXPECT_NE(out.find("2 deleted"), std::string::npos) << out;
    EXPECT_EQ(Names(dir / "d.zip"), (std::vector<std::string>{"docs/a.txt", "top.txt"}));
    // A name that matches no entry makes the run end with status 1.
    EXPECT_EQ(Cli("delete ../d.zip nothing.txt", &out), 1) << out;
    EXPECT_NE(out.find("nothing.txt: not in the archive"), std::string::npos) << out;

    EXPECT_EQ(Cli("comment ../d.zip --set 'Made by the CLI test'", &out), 0) << out;
    RunCommand("unzip -z " + ShellQuote(dir / "d.zip"), &out);
    EXPECT_NE(out.find("Made by the CLI test"), std::string::npos) << out;
    EXPECT_EQ(Cli("comment ../d.zip --entry docs/a.txt --set 'entry note'", &out), 0) << out;
    // Without --set, comment prints the stored comment followed by a newline.
    EXPECT_EQ(Cli("comment ../d.zip --entry docs/a.txt", &out), 0);
    EXPECT_EQ(out, "entry note\n");
    EXPECT_EQ(Cli("comment ../d.zip", &out), 0);
    EXPECT_EQ(out, "Made by the CLI test\n");

    // cut the archive inside its central directory: every entry is still there
    std::string bytes = ReadFile(dir / "d.zip");
    auto records = RawRecords(bytes);
    size_t central = 0;
    // central ends at the byte after the local record that ends last, where the central directory
    // begins; every central header is at least 46 bytes, so keeping 10 more bytes leaves only part
    // of the first one.
    for (const RawRecord& r : records)
        central = std::max(central, r.localOffset + r.localRecord.size());
    WriteFile(dir / "cut.zip", bytes.substr(0, central + 10));
    EXPECT_EQ(Cli("repair ../cut.zip -o ../fixed.zip", &out), 0) << out;
    // Both entries are found again from their local records and written to fixed.zip, which unzip
    // then tests.
    EXPECT_NE(out.find("2 entries recovered"), std::string::npos) << out;
    EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(dir / "fixed.zip") + " 2>&1"), 0);
    EXPECT_EQ(Names(dir / "fixed.zip"), (std::vector<std::string>{"docs/a.txt", "top.txt"}));
}

// add -r takes everything the folder search finds, hidden folders and
// empty ones too; what it leaves out it names and counts, and it never
// opens what is not a regular file (a named pipe would hang it).
TEST_F(CliWrite, AddTakesEverythingAndNamesWhatItLeavesOut)
{
    // Hidden folders .git and .config sit beside a.c and are taken like any other.
    MakeTree(dir / "src", {{"proj/a.c", "a"}, {"proj/.git/config", "g"}, {"proj/.config/x", "x"}});
    // An empty folder, stored as proj/empty/.
    ASSERT_EQ(::mkdir((dir / "src/proj/empty").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("missing", (dir / "src/proj/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "src/proj/fifo").c_str(), 0644), 0);
    std::string out;
    // Status 1: the dangling link and the fifo fail while the four other items (.config/x,
    // .git/config, a.c, empty/) are added.
    EXPECT_EQ(Cli("add ../r.zip -r proj", &out), 1) << out;
    EXPECT_NE(out.find("proj/dangling: a link to nothing"), std::string::npos) << out;
    EXPECT_NE(out.find("proj/fifo: a named pipe"), std::string::npos) << out;
    EXPECT_NE(out.find("4 added, 0 skipped, 2 failed"), std::string::npos) << out;
    EXPECT_EQ(Names(dir / "r.zip"),
              (std::vector<std::string>{"proj/.config/x", "proj/.git/config", "proj/a.c", "proj/empty/"}));
    EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(dir / "r.zip") + " >/dev/null 2>&1"), 0);

    // a named pipe named directly is refused before it is opened
    EXPECT_EQ(Cli("add ../f.zip proj/fifo proj/a.c", &out), 1) << out;
    EXPECT_NE(out.find("proj/fifo: a named pipe, not a regular file"), std::string::npos) << out;
    // Refusing the fifo does not end the run: a.c is still added.
    EXPECT_EQ(Names(dir / "f.zip"), std::vector<std::string>{"proj/a.c"});
}

TEST_F(CliWrite, UpdateKeepsTheArchiveOutOfItselfCommentsAndMovesFoldersAway)
{
    std::string out;
    // self.zip is made inside src, so -r . later finds it.
    ASSERT_EQ(Cli("add self.zip top.txt", &out), 0) << out;
    // named, however it is spelled: left out and said so; found by -r: left out quietly
    EXPECT_EQ(Cli("add self.zip self.zip ./self.zip ../src/self.zip", &out), 1) << out;
    // All three spellings resolve to src/self.zip; the run ends with 1 and says why.
    EXPECT_NE(out.find("this is the archive being written"), std::string::npos) << out;
    // Found by -r, the archive is left out and the run ends with 0.
    EXPECT_EQ(Cli("add self.zip -r .", &out), 0) << out;
    EXPECT_EQ(Names(dir / "src/self.zip"),
              (std::vector<std::string>{"docs/a.txt", "docs/deep/b.txt", "top.txt", "x.bak"}));

    // an updated entry keeps its comment
    ASSERT_EQ(Cli("comment self.zip --entry top.txt --set 'a note'", &out), 0) << out;
    WriteFile(dir / "src/top.txt", "top, newer");
    // An hour ahead of now, the changed file is newer than the stored entry.
    SetMTime(dir / "src/top.txt", std::time(nullptr) + 3600);
    EXPECT_EQ(Cli("add self.zip top.txt", &out), 0) << out;
    EXPECT_NE(out.find("1 added"), std::string::npos) << out;
    // FindRecord looks top.txt up in the rewritten file's raw records; the comment set before
    // survives the entry's replacement.
    EXPECT_EQ(FindRecord(RawRecords(ReadFile(dir / "src/self.zip")), "top.txt")->comment, "a note");

    // --move takes the folders it emptied along
    ASSERT_EQ(::mkdir((dir / "src/docs/hollow").c_str(), 0755), 0);
    // With --move, docs and the folders it emptied, hollow included, leave src; hollow is stored
    // as docs/hollow/.
    EXPECT_EQ(Cli("add ../m.zip -r --move docs", &out), 0) << out;
    EXPECT_EQ(Names(dir / "m.zip"), (std::vector<std::string>{"docs/a.txt", "docs/deep/b.txt", "docs/hollow/"}));
    EXPECT_EQ(FolderEntries(dir / "src"), (std::vector<std::string>{"self.zip", "top.txt", "x.bak"}));
}

TEST_F(CliWrite, NamesOutsideTheCurrentFolderKeepTheirLevelAndHideWhatIsAbove)
{
    MakeTree(dir / "home/docs", {{"v.txt", "v"}, {"w.txt", "w"}});
    MakeTree(dir / "home/work", {{"src/s.c", "s"}, {"other/o.c", "o"}});
    std::string out;
    // Run in home/work/src, the names climb two levels to home; the ../.. part is dropped and
    // docs, the first folder after it, is kept.
    EXPECT_EQ(Cli("add ../../../o1.zip ../../docs/v.txt ../../docs/w.txt", &out, "home/work/src"), 0) << out;
    EXPECT_EQ(Names(dir / "o1.zip"), (std::vector<std::string>{"docs/v.txt", "docs/w.txt"}));
    size_t said = out.find("stored from the first folder after");
    EXPECT_NE(said, std::string::npos) << out;
    // A second search from just past the first must find nothing: the note is printed once however
    // many names climb out.
    EXPECT_EQ(out.find("stored from the first folder after", said + 1), std::string::npos) << out;  // once

    EXPECT_EQ(Cli("add ../../../o2.zip -r ..", &out, "home/work/src"), 0) << out;
    // -r .. takes home/work, stored relative to it: other/o.c and src/s.c.
    EXPECT_EQ(Names(dir / "o2.zip"), (std::vector<std::string>{"other/o.c", "src/s.c"}));
    EXPECT_EQ(Cli("add ../../../o3.zip -r .", &out, "home/work/src"), 0) << out;
    // Nothing named climbs out of the current folder, so no note is printed.
    EXPECT_EQ(Names(dir / "o3.zip"), std::vector<std::string>{"s.c"});
    EXPECT_EQ(out.find("stored from the first folder after"), std::string::npos) << out;
}

TEST_F(CliWrite, DatesClampToWhatTheFormatHolds)
{
    struct Case {
        const char* touched;
        const char* stored;
    };
    // The ZIP date format holds two-second steps from 1980 to 2107: an odd second is rounded down,
    // a later time is held at the last step and an earlier one at the first.
    const Case cases[] = {
        {"2100-06-15 12:00:00", "2100-06-15 12:00:00"},
        {"2107-12-31 23:59:59", "2107-12-31 23:59:58"},
        {"2150-03-01 10:00:00", "2107-12-31 23:59:58"},
        {"1975-06-01 08:00:00", "1980-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.touched);
        // touch -d sets the file's time from the row's text.
        ASSERT_EQ(RunCommand("touch -d " + ShellQuote(c.touched) + " " + ShellQuote(dir / "src/top.txt")), 0);
        ::unlink((dir / "d.zip").c_str());
        std::string out;
        ASSERT_EQ(Cli("add ../d.zip top.txt", &out), 0) << out;
        std::vector<std::string> entries = PyEntries(dir / "d.zip");
        ASSERT_EQ(entries.size(), 1u);
        // 27 characters: "top.txt " is 8, the date and time 19.
        EXPECT_EQ(entries[0].substr(0, 27), std::string("top.txt ") + c.stored);
    }
}

TEST_F(CliWrite, SymbolicLinksAreStoredAsLinksWithY)
{
    // link leads to top.txt; dangling leads to a path that does not exist.
    ASSERT_EQ(::symlink("top.txt", (dir / "src/link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere/gone", (dir / "src/dangling").c_str()), 0);
    std::string out;
    EXPECT_EQ(Cli("add ../y.zip -y link dangling top.txt", &out), 0) << out;
    std::vector<std::string> entries = PyEntries(dir / "y.zip");
    ASSERT_EQ(entries.size(), 3u);
    // Skips three spaces, so "link <date> <time> 0o120777 3 top.txt" leaves "0o120777 3 top.txt".
    auto rest = [](const std::string& line) {  // after name, date and time
        size_t at = 0;
        for (int i = 0; i < 3; ++i)
            at = line.find(' ', at) + 1;
        return line.substr(at);
    };
    // Sorted by name: dangling, link, top.txt; 0o120777 is a symbolic link's Unix mode and
    // 0o100644 a regular file's, 3 is the Unix creator system, and a link's data is its target.
    EXPECT_EQ(rest(entries[0]), "0o120777 3 nowhere/gone");
    EXPECT_EQ(rest(entries[1]), "0o120777 3 top.txt");
    EXPECT_EQ(rest(entries[2]), "0o100644 3 top");
    EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(dir / "y.zip") + " >/dev/null 2>&1"), 0);

    // without -y a link stands for the file it leads to; -r -y takes links as they are
    EXPECT_EQ(Cli("add ../n.zip link", &out), 0) << out;
    // Without -y, link is stored as a regular file holding top.txt's content.
    EXPECT_EQ(rest(PyEntries(dir / "n.zip")[0]), "0o100644 3 top");
    EXPECT_EQ(Cli("add ../r.zip -r -y .", &out), 0) << out;
    for (const std::string& line : PyEntries(dir / "r.zip"))
        if (line.rfind("link ", 0) == 0) {
            EXPECT_EQ(rest(line), "0o120777 3 top.txt");
        }
}

// An archive whose central directory could not be read whole is updated
// with its old file kept beside the new one, and the output says where.
TEST_F(CliWrite, UpdatingAPartlyReadArchiveKeepsTheOldFileAsOrig)
{
    std::string out;
    ASSERT_EQ(Cli("add ../p.zip top.txt x.bak docs/a.txt", &out), 0) << out;
    std::string bytes = ReadFile(dir / "p.zip");
    // The second "PK\1\2" signature, searched for past the first, starts the second central
    // header.
    size_t second = bytes.find(std::string("PK\1\2", 4), bytes.find(std::string("PK\1\2", 4)) + 4);
    ASSERT_NE(second, std::string::npos);
    bytes.replace(second, 4, "XXXX");  // the second central header unreadable
    WriteFile(dir / "p.zip", bytes);
    // The add still succeeds with status 0, though the central directory was read only in part.
    EXPECT_EQ(Cli("add ../p.zip docs/deep/b.txt", &out), 0) << out;
    EXPECT_NE(out.find("the old file is kept as \"../p.zip.orig\""), std::string::npos) << out;
    // The kept .orig file is the damaged archive byte for byte.
    EXPECT_EQ(ReadFile(dir / "p.zip.orig"), bytes);
    // The archive written anew passes unzip -tqq.
    EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(dir / "p.zip") + " >/dev/null 2>&1"), 0);
}

}  // namespace
}  // namespace movrel::test
