// movrel-cli with AES (add --aes128/--aes256, list, info, the self-extracting
// programs) and exact times across time zones, run as a user would.
#include "TestSupport.h"
#include "WriterSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace movrel::test {
namespace {

// Shorthand for ShellQuote, used for every folder and path spliced into a shell command line.
std::string Q(const std::string& s) { return ShellQuote(s); }

// Runs movrel-cli in folder with TZ set (empty: as it is); answers its exit
// status, its output (both streams) in *out.
int Cli(const std::string& folder, const std::string& args, std::string* out = nullptr, const std::string& tz = {})
{
    std::string text;
    // The TZ assignment prefixes only this command, so the test process keeps its own zone; an
    // empty tz leaves the inherited environment as it is.
    std::string env = tz.empty() ? "" : "TZ=" + tz + " ";
    // timeout 60 stops a run that hangs, and stdin from /dev/null means any prompt sees end of
    // input instead of waiting for a keyboard.
    int rc = RunCommand("cd " + Q(folder) + " && " + env + "timeout 60 " + Q(CliPath()) + " " + args + " </dev/null 2>&1",
                        &text);
    if (out)
        *out = text;
    return rc;
}

std::time_t MTime(const std::string& path)
{
    struct stat st;
    // A failed stat answers -1, which none of the expected times equals, so a missing extracted
    // file fails the comparison.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

TEST(CliAes, AddListInfoAndUsage)
{
    TempDir dir;
    MakeTree(dir / "src", {{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}});
    std::string out;
    struct Usage {
        std::string args, says;
    } const usage[] = {
        {"add x.zip --aes256 a.txt", "--aes128 and --aes256 go with -p PASSWORD"},
        {"add x.zip -p pw --aes128 --aes256 a.txt", "choose one of --aes128 and --aes256"},
    };
    for (const Usage& u : usage) {
        // Each contradictory option set is a usage error: status 2 and a message naming the rule.
        EXPECT_EQ(Cli(dir / "src", u.args, &out), 2) << u.args;
        EXPECT_NE(out.find(u.says), std::string::npos) << out;
    }

    // Three adds into one archive: a.txt as AES-256 deflated, b.txt as AES-128 stored, then b.txt
    // again without an AES flag, which the list below expects as traditional encryption.
    ASSERT_EQ(Cli(dir / "src", "add -q ../aes.zip -p pw --aes256 a.txt", &out), 0) << out;
    ASSERT_EQ(Cli(dir / "src", "add -q ../aes.zip -p pw --aes128 -0 b.txt", &out), 0) << out;
    ASSERT_EQ(Cli(dir / "src", "add -q ../aes.zip -p pw b.txt", &out), 0) << out;  // traditional replaces it
    ASSERT_EQ(Cli(dir.Path(), "list aes.zip", &out), 0) << out;
    // The list shows the method of the data under the encryption (deflate) rather than the AES
    // wrapper, as the JSON data_method 8 confirms below.
    EXPECT_NE(out.find("Defl:N       "), std::string::npos) << out;
    EXPECT_NE(out.find("  AES  a.txt"), std::string::npos) << out;
    EXPECT_NE(out.find("  yes  b.txt"), std::string::npos) << out;
    ASSERT_EQ(Cli(dir.Path(), "info aes.zip", &out), 0) << out;
    EXPECT_NE(out.find("Encrypted:          yes (AES-256, Traditional)"), std::string::npos) << out;
    ASSERT_EQ(Cli(dir.Path(), "list --json aes.zip", &out), 0) << out;
    EXPECT_NE(out.find("\"data_method\": 8"), std::string::npos) << out;
    EXPECT_NE(out.find("\"encryption\": \"AES-256\""), std::string::npos) << out;

    // With a wrong password, test exits 1 and names the skipped entry.
    EXPECT_EQ(Cli(dir.Path(), "test aes.zip -p nope", &out), 1) << out;
    EXPECT_NE(out.find("a.txt: skipped, wrong password"), std::string::npos) << out;
    EXPECT_EQ(Cli(dir.Path(), "extract aes.zip -p pw -d got", &out), 0) << out;
    EXPECT_EQ(ReadTree(dir / "got"), ReadTree(dir / "src"));
}

TEST(CliAes, LinuxProgramReadsAesAndWindowsStubsAreRefused)
{
    TempDir dir;
    MakeTree(dir / "in", {{"deep/rows.txt", std::string(20000, 'r')}, {"top.txt", "top\n"}});
    std::string out;
    ASSERT_EQ(Cli(dir / "in", "add -q -r -p secret --aes256 ../own.zip .", &out), 0) << out;
    WriteFile(dir / "stub.bin", "a stand-in for a Windows stub");  // refused before it is read
    for (const char* platform : {"win32", "win32std"}) {
        // Each Windows stub platform is refused with status 3, and the message quotes the AES
        // entry that causes it.
        EXPECT_EQ(Cli(dir.Path(), std::string("sfx own.zip --stub stub.bin --platform=") + platform, &out), 3) << out;
        EXPECT_NE(out.find("is encrypted with AES, which the"), std::string::npos) << out;
        EXPECT_NE(out.find("\"deep/rows.txt\""), std::string::npos) << out;
    }
    EXPECT_EQ(ReadTree(dir.Path()).count("own.exe"), 0u);

    // The Linux target needs no --stub; the program it writes is own.run beside the archive.
    ASSERT_EQ(Cli(dir.Path(), "sfx own.zip --platform=linux", &out), 0) << out;
    // The program itself checks the password: a wrong one gives status 1.
    EXPECT_EQ(RunCommand("cd " + Q(dir.Path()) + " && ./own.run -d none -p wrong </dev/null 2>&1", &out), 1) << out;
    EXPECT_NE(out.find("wrong password"), std::string::npos) << out;
    ASSERT_EQ(RunCommand("cd " + Q(dir.Path()) + " && ./own.run -d got -p secret </dev/null 2>&1", &out), 0) << out;
    EXPECT_EQ(ReadTree(dir / "got"), ReadTree(dir / "in"));
}

TEST(CliTimes, ExactTimesSurviveAChangeOfTimeZone)
{
    TempDir dir;
    MakeTree(dir / "src", {{"odd.txt", "odd second\n"}, {"sub/even.txt", "even\n"}});
    // An odd second because DOS times in the ZIP header hold only even seconds; only an exact
    // timestamp field brings 1600000001 back unchanged.
    const std::time_t odd = 1600000001;  // 2020-09-13 12:26:41 UTC
    SetMTime(dir / "src/odd.txt", odd);
    SetMTime(dir / "src/sub/even.txt", odd + 1);
    std::string out;
    // Written in one zone and extracted in another, so a time kept as local DOS time would come
    // back shifted by the zones' difference.
    ASSERT_EQ(Cli(dir / "src", "add -q -r ../t.zip .", &out, "Asia/Tokyo"), 0) << out;
    ASSERT_EQ(Cli(dir / "src", "add -q -r -p pw --aes256 ../t-aes.zip .", &out, "Asia/Tokyo"), 0) << out;

    for (const std::string zip : {"t.zip", "t-aes.zip"}) {
        SCOPED_TRACE(zip);
        // Emptied each round so the times read belong to the archive just extracted.
        RunCommand("rm -rf " + Q(dir / "got"));
        ASSERT_EQ(Cli(dir.Path(), "extract " + zip + " -p pw -d got", &out, "America/New_York"), 0) << out;
        EXPECT_EQ(MTime(dir / "got/odd.txt"), odd);
        EXPECT_EQ(MTime(dir / "got/sub/even.txt"), odd + 1);
    }

    // the other programs see the same moment
    if (HaveTool("zipinfo")) {
        // zipinfo prints the UT extra field in UTC, so the New York zone must not change the
        // moment shown.
        RunCommand("TZ=America/New_York zipinfo -v " + Q(dir / "t.zip") + " odd.txt", &out);
        EXPECT_NE(out.find("file last modified on (UT extra field modtime): 2020 Sep 13 12:26:41 UTC"),
                  std::string::npos)
            << out;
    }
    const std::string seven = SevenZip();
    ASSERT_FALSE(seven.empty());
    // With TZ=UTC, 7-Zip's local display equals the UTC moment written in Tokyo.
    RunCommand("TZ=UTC " + seven + " l -slt " + Q(dir / "t.zip") + " odd.txt", &out);
    EXPECT_NE(out.find("Modified = 2020-09-13 12:26:41"), std::string::npos) << out;
    // and Python's zipfile, unzip and 7-Zip accept the entries with the field
    for (const PeerVerdict& v : CheckWithPeers(dir / "t.zip", "", ReadTree(dir / "src")))
        EXPECT_TRUE(v.missing || v.error.empty()) << v.peer << ": " << v.error;
}

}  // namespace
}  // namespace movrel::test
