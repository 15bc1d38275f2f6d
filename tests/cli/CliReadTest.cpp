// movrel-cli list, info, test and extract as a script sees them: output,
// files and exit statuses.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace movrel::test;

namespace {

// Runs the CLI with stdin from /dev/null, so no answer can ever be typed, and with stderr joined
// to stdout, so one string holds every message; it answers what RunCommand answers, which these
// tests compare with the CLI's exit statuses.
int Cli(const std::string& args, std::string* out = nullptr)
{
    return RunCommand(ShellQuote(CliPath()) + " " + args + " </dev/null 2>&1", out);
}

// ShellQuote keeps spaces and wildcards in a path or pattern from being split or expanded by the
// shell.
std::string Q(const std::string& s) { return ShellQuote(s); }

}  // namespace

TEST(CliRead, ExitStatuses)
{
    TempDir dir;
    WriteFile(dir / "text.txt", "not an archive at all");
    struct Case { std::string args; int status; std::string says; };
    // Read from the rows: 0 is success, 1 a failed or refused entry (CRC error, missing or wrong
    // password), 2 a usage error, 3 an archive that cannot be opened at all.
    const Case cases[] = {
        {"list " + Q(TestData("made/comment.zip")), 0, "readme.txt"},
        {"list", 2, "usage"},
        {"frobnicate x.zip", 2, "unknown command"},
        {"list --sort=sideways " + Q(TestData("made/comment.zip")), 2, "unknown sort order"},
        {"list " + Q(dir / "missing.zip"), 3, "No such file or directory"},
        {"list " + Q(dir.Path()), 3, "is a folder"},
        {"list " + Q(dir / "text.txt"), 3, "Incomplete Zip File"},
        {"list --scan " + Q(TestData("made/truncated_no_eocd.zip")), 0, "three.txt"},
        {"test " + Q(TestData("made/bad_crc.zip")), 1, "CRC error"},
        {"test " + Q(TestData("made/enc_deflated.zip")), 1, "password needed (-p)"},
        {"test -p wrong " + Q(TestData("made/enc_deflated.zip")), 1, "wrong password"},
        {"test -p secret " + Q(TestData("made/enc_deflated.zip")), 0, "2 tested OK, 0 skipped, 0 failed"},
        {"test " + Q(TestData("made/blocks.003")), 0, "3 tested OK"},
        {"test " + Q(TestData("made/split.zip")), 0, "3 tested OK"},
        {"info " + Q(TestData("made/comment.zip")), 0, "line 2 of the archive comment"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(Cli(c.args, &out), c.status) << c.args << "\n" << out;
        // "says" is a fragment: the output need only contain it somewhere.
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
}

TEST(CliRead, ListSortOrders)
{
    std::string out;
    ASSERT_EQ(Cli("list --tsv --sort=size " + Q(TestData("made/comment.zip")), &out), 0);
    // notes.txt holds 1500 bytes and readme.txt 4000 (the extract test reads those sizes), so
    // --sort=size lists the larger one first, while --sort=name puts notes before readme.
    EXPECT_LT(out.find("readme.txt"), out.find("notes.txt"));
    ASSERT_EQ(Cli("list --tsv --sort=name " + Q(TestData("made/comment.zip")), &out), 0);
    EXPECT_LT(out.find("notes.txt"), out.find("readme.txt"));
}

TEST(CliRead, ExtractPatternsOverwriteAndSummary)
{
    TempDir dir;
    std::string out;
    // The single quotes keep the shell from expanding note*, so the CLI matches it against entry
    // names; only notes.txt matches, hence "1 extracted".
    ASSERT_EQ(Cli("extract -d " + Q(dir / "o") + " " + Q(TestData("made/comment.zip")) + " 'note*'", &out), 0);
    EXPECT_NE(out.find("1 extracted, 0 skipped, 0 failed"), std::string::npos) << out;
    ASSERT_EQ(Cli("extract -q --overwrite=always -d " + Q(dir / "o") + " " + Q(TestData("made/comment.zip")) +
                      " 'note*'",
                  &out),
              0);
    EXPECT_EQ(out, "");  // quiet: nothing at all on success
    EXPECT_TRUE(ReadFile(dir / "o/notes.txt").size() == 1500);

    WriteFile(dir / "o/readme.txt", "mine");
    // no terminal to ask: an existing file is kept
    EXPECT_EQ(Cli("extract -d " + Q(dir / "o") + " " + Q(TestData("made/comment.zip")), &out), 1);
    EXPECT_EQ(ReadFile(dir / "o/readme.txt"), "mine");
    EXPECT_NE(out.find("skipped, the file exists"), std::string::npos) << out;
    // --overwrite=always replaces without asking, so readme.txt gets the archive's 4000 bytes back
    // and the run ends with 0.
    EXPECT_EQ(Cli("extract --overwrite=always -d " + Q(dir / "o") + " " + Q(TestData("made/comment.zip")), &out), 0);
    EXPECT_EQ(ReadFile(dir / "o/readme.txt").size(), 4000u);

    // --flat writes entries without their folders, so data.bin is read straight from flat.
    ASSERT_EQ(Cli("extract --flat -p secret -d " + Q(dir / "flat") + " " + Q(TestData("made/enc_stored.zip")), &out), 0);
    EXPECT_EQ(ReadFile(dir / "flat/data.bin").size(), 6000u);
}

// The same messages in the same order, the same exit status and the same
// files with one thread and with two, over good, damaged and encrypted
// archives.
TEST(CliRead, ThreadsChangeNothingAScriptSees)
{
    struct Case { std::string command, archive; };
    const Case cases[] = {
        {"test", "made/bad_crc.zip"},
        {"extract", "made/bad_crc.zip"},
        {"extract -p wrong", "made/enc_deflated.zip"},
        {"extract -p secret", "made/enc_deflated.zip"},
        {"extract", "made/corrupt_stored_byte.zip"},
        {"extract", "made/names_utf8.zip"},
        {"extract", "made/split.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.archive);
        TempDir dir;
        std::string outputs[2];
        int statuses[2];
        for (int i = 0; i < 2; ++i) {
            const std::string dest = dir / (i ? "two" : "one");
            // rfind("extract", 0) is a prefix test: only extract commands get a -d; test writes
            // nothing.
            const std::string to = c.command.rfind("extract", 0) == 0 ? " -d " + Q(dest) : std::string();
            statuses[i] = Cli(c.command + " --threads " + std::to_string(i + 1) + to + " " + Q(TestData(c.archive)),
                              &outputs[i]);
            std::string::size_type at;
            // The two runs have different destinations, so each run's path is replaced by <dest>
            // before the outputs are compared.
            while ((at = outputs[i].find(dest)) != std::string::npos)
                outputs[i].replace(at, dest.size(), "<dest>");
        }
        EXPECT_EQ(statuses[1], statuses[0]);
        EXPECT_EQ(outputs[1], outputs[0]);
        std::string listing[2];
        // sha256sum of every file with its relative path, sorted, compares names and contents
        // whatever order find walks in; where no folder was made, cd fails and both listings stay
        // empty.
        RunCommand("cd " + Q(dir / "one") + " 2>/dev/null && find . -type f -exec sha256sum {} + | sort", &listing[0]);
        RunCommand("cd " + Q(dir / "two") + " 2>/dev/null && find . -type f -exec sha256sum {} + | sort", &listing[1]);
        EXPECT_EQ(listing[1], listing[0]);
    }
}
