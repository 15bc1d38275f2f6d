// An archive held open (KeepZipOpen, as the window keeps it) and replaced
// by rename from another program: the engine reads the file the name names
// now, and an update never writes the old entries over the new file.
#include "EngineErrors.h"
#include "KestroZip.h"
#include "TestSupport.h"
#include "WriterSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

using namespace movrel;
using namespace movrel::test;

namespace {

std::vector<std::string> Names(const std::string& archive)
{
    std::vector<std::string> names;
    for (const RawRecord& r : RawRecords(ReadFile(archive)))
        names.push_back(r.name);
    return names;
}

// What another program does: writes a new archive beside it and renames it
// over the name, keeping the old file's time to the nanosecond (so only the
// file's identity, and sometimes its size, tell them apart).
void ReplaceByRename(const std::string& archive, const std::vector<CraftEntry>& entries)
{
    std::string bytes = CraftZip(entries);
    WriteFile(archive + ".new", bytes);
    struct stat st;
    ASSERT_EQ(::stat(archive.c_str(), &st), 0);
    timespec times[2] = {st.st_mtim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (archive + ".new").c_str(), times, 0), 0);
    ASSERT_EQ(std::rename((archive + ".new").c_str(), archive.c_str()), 0);
}

}  // namespace

TEST(ReplacedArchive, HeldOpenAndReplacedThenAddedToLosesNothing)
{
    TempDir dir;
    std::string archive = dir / "a.zip";
    WriteFile(archive, CraftZip({{.name = "mine.txt", .data = "mine"}, {.name = "both.txt", .data = "old!"}}));
    WriteFile(dir / "new.txt", "added by us");

    TKestroZip zip;
    zip.DoProcessMessages = false;
    zip.KeepZipOpen = true;
    zip.SetZipName(archive);
    zip.ReadDirectory();
    ASSERT_EQ(zip.EntryCount(), 2);

    ReplaceByRename(archive, {{.name = "mine.txt", .data = "mine"}, {.name = "both.txt", .data = "new!"},
                              {.name = "them.txt", .data = "their entry"}});
    zip.ReadDirectory();
    EXPECT_EQ(zip.EntryCount(), 3);  // the file the name names now

    ReplaceByRename(archive, {{.name = "mine.txt", .data = "mine"}, {.name = "both.txt", .data = "NEW!"},
                              {.name = "them.txt", .data = "their entry"}});
    zip.FilesList = {dir / "new.txt"};
    EXPECT_EQ(zip.AddFiles(), 1);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"mine.txt", "both.txt", "them.txt", "new.txt"}));
    TempDir out;
    zip.SetDestDir(out.Path());
    zip.DoAll = true;
    zip.OverwriteMode = Always;
    EXPECT_EQ(zip.ExtractFiles(), 4);
    EXPECT_EQ(ReadFile(out / "both.txt"), "NEW!");
    EXPECT_EQ(ReadFile(out / "them.txt"), "their entry");
}

TEST(ReplacedArchive, ReplacedDuringTheUpdateIsLeftAsTheOtherProgramWroteIt)
{
    TempDir dir;
    std::string archive = dir / "a.zip";
    WriteFile(archive, CraftZip({{.name = "mine.txt", .data = "mine"}}));
    WriteFile(dir / "new.txt", "added by us");

    TKestroZip zip;
    zip.DoProcessMessages = false;
    zip.KeepZipOpen = true;
    zip.SetZipName(archive);
    zip.ReadDirectory();
    std::string theirs;
    zip.OnStartZip = [&](TKestroZip*, const std::string&, TZipHeaderInfo&, bool&) {
        ReplaceByRename(archive, {{.name = "them.txt", .data = "xxxx"}});
        theirs = ReadFile(archive);
    };
    zip.FilesList = {dir / "new.txt"};
    EXPECT_THROW(zip.AddFiles(), EFileError);
    EXPECT_EQ(ReadFile(archive), theirs);
    // the next add reads their archive and keeps it
    zip.OnStartZip = nullptr;
    zip.FilesList = {dir / "new.txt"};
    EXPECT_EQ(zip.AddFiles(), 1);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"them.txt", "new.txt"}));
}
