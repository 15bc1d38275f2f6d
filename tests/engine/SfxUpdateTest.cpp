// Updating a self-extracting program made by movrel-cli sfx: the program
// stays in front, the entries keep their comments and Unix modes (the
// directory is read through the end record, not rebuilt from the local
// headers), and the result still runs and extracts the new file.
#include "KestroZip.h"
#include "TestSupport.h"
#include "WriterSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace movrel;
using namespace movrel::test;

TEST(SfxUpdate, AddingToOurLinuxProgramKeepsItRunnable)
{
    TempDir dir;
    const uint32_t script = 0100755u << 16;
    WriteFile(dir / "pack.zip",
              CraftZip({{.name = "run.sh", .data = "#!/bin/sh\necho hi\n", .versionMadeBy = 0x0314,
                         .externalAttributes = script, .comment = "the script"},
                        {.name = "notes.txt", .data = "notes\n", .versionMadeBy = 0x0314,
                         .externalAttributes = 0100644u << 16}}));
    std::string out;
    ASSERT_EQ(RunCommand(ShellQuote(CliPath()) + " sfx " + ShellQuote(dir / "pack.zip") +
                             " --platform=linux --dir out --overwrite=always </dev/null 2>&1",
                         &out),
              0)
        << out;
    const std::string program = ReadFile(dir / "pack.run");
    const size_t front = program.size() - ReadFile(dir / "pack.zip").size();

    TKestroZip zip;
    zip.DoProcessMessages = false;
    zip.SetZipName(dir / "pack.run");
    zip.ReadDirectory();
    ASSERT_FALSE(zip.RebuiltFromLocal());
    EXPECT_EQ(zip.ArchiveStart(), int64_t(front));
    ASSERT_EQ(zip.EntryCount(), 2);
    EXPECT_EQ(zip.EntryComment(0), "the script");
    EXPECT_EQ(zip.Entry(0).ExternalAttributes, script);

    WriteFile(dir / "added.txt", "added later\n");
    zip.FilesList = {dir / "added.txt"};
    EXPECT_EQ(zip.AddFiles(), 1);
    std::string updated = ReadFile(dir / "pack.run");
    EXPECT_EQ(updated.substr(0, front), program.substr(0, front));  // the program and its block

    TKestroUnZip check;
    check.SetZipName(dir / "pack.run");
    check.ReadDirectory();
    EXPECT_FALSE(check.RebuiltFromLocal());
    EXPECT_EQ(check.ArchiveStart(), int64_t(front));  // offsets still count from the archive
    ASSERT_EQ(check.EntryCount(), 3);
    EXPECT_EQ(check.EntryComment(0), "the script");
    EXPECT_EQ(check.Entry(0).ExternalAttributes, script);

    ::chmod((dir / "pack.run").c_str(), 0755);
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && ./pack.run </dev/null 2>&1", &out), 0) << out;
    EXPECT_EQ(ReadFile(dir / "out/added.txt"), "added later\n");
    EXPECT_EQ(ReadFile(dir / "out/run.sh"), "#!/bin/sh\necho hi\n");
    struct stat st;
    ASSERT_EQ(::stat((dir / "out/run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    if (HaveTool("unzip")) {
        // unzip warns about the program's bytes (status 1), and finds no error
        RunCommand("unzip -t " + ShellQuote(dir / "pack.run") + " 2>&1", &out);
        EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
    }
}
