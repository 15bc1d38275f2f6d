// movrel-cli sfx: options into the block, the stub folder, exit statuses.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace movrel::test;

namespace {

// Runs the CLI with stdin from /dev/null and stderr joined to stdout, so every message lands in
// *out.
int Cli(const std::string& args, std::string* out = nullptr)
{
    return RunCommand(ShellQuote(CliPath()) + " " + args + " </dev/null 2>&1", out);
}

std::string Q(const std::string& s) { return ShellQuote(s); }

}  // namespace

TEST(CliSfx, LinuxProgramWithOptions)
{
    TempDir dir;
    ::mkdir((dir / "in").c_str(), 0755);
    WriteFile(dir / "in/hello.txt", "hello\n");
    ASSERT_EQ(RunCommand("cd " + Q(dir / "in") + " && zip -q ../pack.zip hello.txt"), 0);
    std::string out;
    // No --stub-dir: from the build tree the CLI finds the stubs in sfx/.
    ASSERT_EQ(Cli("sfx " + Q(dir / "pack.zip") +
                      " --platform=linux --caption 'Say hello' --dir out --overwrite=always --hide-overwrite"
                      " --run 'touch|><done'",
                  &out),
              0)
        << out;
    // On success the CLI prints only the path of the program it wrote: pack.zip becomes pack.run
    // beside it.
    EXPECT_EQ(out, dir / "pack.run" + "\n");
    std::string program = ReadFile(dir / "pack.run");
    std::string zip = ReadFile(dir / "pack.zip");
    // Checked first so that the subtraction below cannot wrap around in size_t.
    ASSERT_GT(program.size(), zip.size() + 256);
    // The zip's bytes are taken to end the program, with 256 bytes just before them; the block is
    // read from the start of those 256 bytes.
    size_t block = program.size() - zip.size() - 256;
    EXPECT_EQ(program.substr(block, 7), std::string("MPU\x0C\x09\x03\x0C", 7));
    // The 24 bytes after the 7 compared are the three options joined without separators: "Say
    // hello" (9) + "out" (3) + "touch|><done" (12) = 24.
    EXPECT_EQ(program.substr(block + 7, 24), "Say helloouttouch|><done");

    // Run with no terminal input, the program extracts into the --dir folder; out/done exists only
    // if the --run text was carried out there.
    ASSERT_EQ(RunCommand("cd " + Q(dir.Path()) + " && ./pack.run </dev/null 2>&1", &out), 0) << out;
    EXPECT_EQ(ReadFile(dir / "out/hello.txt"), "hello\n");
    struct stat st;
    EXPECT_EQ(::stat((dir / "out/done").c_str(), &st), 0) << out;
}

TEST(CliSfx, ExitStatuses)
{
    TempDir dir;
    // Copied into the temporary folder: sfx writes its program beside the archive, as the first
    // test shows.
    WriteFile(dir / "a.zip", ReadFile(TestData("made/comment.zip")));
    struct Case {
        std::string args;
        int status;
        std::string says;
    } const cases[] = {
        {"sfx", 2, "sfx needs one ARCHIVE"},
        {"sfx " + Q(dir / "a.zip") + " --platform=amiga", 2, "unknown platform"},
        {"sfx " + Q(dir / "a.zip") + " --overwrite=maybe", 2, "--overwrite takes"},
        {"sfx " + Q(dir / "missing.zip"), 3, "Error - no zip file specified"},
        {"sfx " + Q(dir / "a.zip") + " --platform=dos", 3, "Error - SFXD.bin not found"},
        {"sfx " + Q(dir / "a.zip") + " --caption " + std::string(250, 'c'), 3,
         "exceeds 249!\nSFXCaption + SFXDefaultDir + SFXCommandLine = 250"},
    };
    for (const Case& c : cases) {
        std::string out;
        int status = Cli(c.args, &out);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
}

TEST(CliSfx, ArchiveOfOurWriterWithAPassword)
{
    TempDir dir;
    ::mkdir((dir / "in").c_str(), 0755);
    ::mkdir((dir / "in/deep").c_str(), 0755);
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "row " + std::to_string(i) + "\n";
    WriteFile(dir / "in/deep/rows.txt", text);
    WriteFile(dir / "in/top.txt", "top\n");
    std::string out;
    // The archive is written by movrel-cli add itself, -r taking the deep folder and -p encrypting
    // every entry with secret.
    ASSERT_EQ(RunCommand("cd " + Q(dir / "in") + " && " + Q(CliPath()) + " add -q -r -p secret ../own.zip . 2>&1", &out),
              0)
        << out;
    ASSERT_EQ(Cli("sfx " + Q(dir / "own.zip") + " --platform=linux", &out), 0) << out;

    // Without the password nothing is written; with it everything is.
    EXPECT_EQ(RunCommand("cd " + Q(dir.Path()) + " && ./own.run -d none </dev/null 2>&1", &out), 1) << out;
    // Run without -p and with no terminal to ask, the program reports a wrong password and exits
    // with 1.
    EXPECT_NE(out.find("wrong password"), std::string::npos) << out;
    ASSERT_EQ(RunCommand("cd " + Q(dir.Path()) + " && ./own.run -d got -p secret </dev/null 2>&1", &out), 0) << out;
    EXPECT_EQ(ReadFile(dir / "got/deep/rows.txt"), text);
    EXPECT_EQ(ReadFile(dir / "got/top.txt"), "top\n");
}

TEST(CliSfx, LinuxProgramTestsEveryEntry)
{
    TempDir dir;
    ::mkdir((dir / "in").c_str(), 0755);
    WriteFile(dir / "in/one.txt", std::string(3000, 'a'));
    WriteFile(dir / "in/two.txt", "two\n");
    // -0 stores both entries uncompressed, so one.txt's 3000 'a's appear as they are inside the
    // program.
    ASSERT_EQ(RunCommand("cd " + Q(dir / "in") + " && zip -q -0 ../pack.zip one.txt two.txt"), 0);
    std::string out;
    ASSERT_EQ(Cli("sfx " + Q(dir / "pack.zip") + " --platform=linux", &out), 0) << out;
    ASSERT_EQ(RunCommand(Q(dir / "pack.run") + " -t </dev/null 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("2 tested, 0 kept, 0 failed"), std::string::npos) << out;

    // one byte of one.txt's stored data changed: the test names it and fails
    std::string program = ReadFile(dir / "pack.run");
    // rfind takes the last run of 3000 'a's, which is the stored data in the archive at the end of
    // the program.
    size_t data = program.rfind(std::string(3000, 'a'));
    ASSERT_NE(data, std::string::npos);
    // Byte 1500 lies inside the stored data, so the headers still read but the CRC of one.txt no
    // longer matches.
    program[data + 1500] = 'b';
    WriteFile(dir / "damaged.run", program);
    ::chmod((dir / "damaged.run").c_str(), 0755);
    EXPECT_EQ(RunCommand(Q(dir / "damaged.run") + " -t </dev/null 2>&1", &out), 1) << out;
    EXPECT_NE(out.find("one.txt: CRC error"), std::string::npos) << out;
    EXPECT_NE(out.find("1 tested, 0 kept, 1 failed"), std::string::npos) << out;
}

// A bzip2 entry: the Windows stub cannot extract it, the Linux stub can.
TEST(CliSfx, RefusesAnArchiveTheStubCannotExtract)
{
    TempDir dir;
    ::mkdir((dir / "in").c_str(), 0755);
    WriteFile(dir / "in/plain.txt", "plain\n");
    WriteFile(dir / "in/packed.txt", std::string(5000, 'p'));
    // -Z bzip2 adds packed.txt with bzip2, which the expected message reports as method 12.
    ASSERT_EQ(RunCommand("cd " + Q(dir / "in") + " && zip -q ../pack.zip plain.txt && zip -q -Z bzip2 ../pack.zip packed.txt"),
              0);
    ::mkdir((dir / "stubs").c_str(), 0755);
    WriteFile(dir / "stubs/ZIPSFX.BIN", "MZ stand-in");  // found whether or not the Windows stubs were built
    std::string out;
    // --stub-dir points the win32 build at the stubs folder, so a stub is found and the refusal
    // comes from checking the archive's entries: status 3 and no pack.exe.
    EXPECT_EQ(Cli("sfx " + Q(dir / "pack.zip") + " --platform=win32 --stub-dir " + Q(dir / "stubs"), &out), 3);
    EXPECT_NE(out.find("cannot extract \"packed.txt\": its compression method 12 (BZip2)"), std::string::npos) << out;
    struct stat st;
    EXPECT_NE(::stat((dir / "pack.exe").c_str(), &st), 0);

    ASSERT_EQ(Cli("sfx " + Q(dir / "pack.zip") + " --platform=linux", &out), 0) << out;
    // -y and -d out extract without questions into out; the Linux stub handles the bzip2 entry the
    // Windows one refused.
    ASSERT_EQ(RunCommand("cd " + Q(dir.Path()) + " && ./pack.run -y -d out </dev/null 2>&1", &out), 0) << out;
    EXPECT_EQ(ReadFile(dir / "out/packed.txt"), std::string(5000, 'p'));
}
