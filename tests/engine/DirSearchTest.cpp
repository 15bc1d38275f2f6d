/*
 * Tests TDirSearch, which walks a start directory, optionally into subfolders, and returns one
 * matching path per Next call while filling a TSearchEntry with the entry's name, size, time and
 * attributes. Each test builds a tree under a fresh base folder made by mkdtemp, runs a search and
 * compares the results relative to that base. The expectations fix mask matching (case, hidden
 * names, names without a dot), depth-first name order, link handling, masks in directory parts,
 * the OnLeftOut callback and the EmptyFolders and LinksAsLinks switches. TearDown gives
 * permissions back before removing the tree, because one test makes a folder unreadable.
 */
#include "DirSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace movrel;
namespace fs = std::filesystem;

namespace {

class DirSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "dirsearch-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer; on
        // success tmpl holds the created folder's path.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        // The trailing '/' lets Run check and strip the base as a plain prefix of every returned
        // path.
        base_ = tmpl + "/";
    }
    void TearDown() override
    {
        // Give back permissions taken away by a test so the tree can go.
        for (const auto& e : fs::recursive_directory_iterator(base_, fs::directory_options::skip_permission_denied))
            if (e.is_directory() && !e.is_symlink())
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        // The base itself is not among the iterator's entries, so its permissions are restored
        // separately before remove_all.
        fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(base_);
    }

    // Parent folders are created first, so a path such as "sub/deeper/d.TXT" works in one call;
    // binary mode keeps the file size equal to the content's length, which the size test relies
    // on.
    void File(const std::string& rel, const std::string& content = "x")
    {
        fs::create_directories(fs::path(base_ + rel).parent_path());
        std::ofstream(base_ + rel, std::ios::binary) << content;
    }
    void Dir(const std::string& rel) { fs::create_directories(base_ + rel); }

    // Every result of a search, relative to the base directory.
    std::vector<std::string> Run(const std::string& startRel, bool recurse, const std::string& mask)
    {
        // The list keeps the order Next returns, so each expected list below also states the walk
        // order.
        TDirSearch search(base_ + startRel, recurse, mask);
        std::vector<std::string> found;
        TSearchEntry entry;
        // An empty path marks the end of the search.
        for (std::string path = search.Next(entry); !path.empty(); path = search.Next(entry)) {
            EXPECT_EQ(path.compare(0, base_.size(), base_), 0) << path;
            EXPECT_EQ(fs::path(path).filename().string(), entry.Name);
            found.push_back(path.substr(base_.size()));
        }
        // One more call after the end must still return nothing rather than restart or fail.
        EXPECT_EQ(search.Next(entry), "");  // stays exhausted
        return found;
    }

    // A tree with hidden entries, a file without extension, links and nesting.
    void MakeTree()
    {
        // a.txt, b.log, noext and y.txt are plain files; .hidden and .hdir are hidden names; sub
        // nests two levels; zz is an empty folder.
        File("a.txt");
        File("b.log");
        File("noext");
        File(".hidden");
        File(".hdir/inner.txt");
        File("sub/c.txt");
        File("sub/deeper/d.TXT");
        File("y.txt");
        Dir("zz");
        // loop points back at the base itself, so a search that followed folder links would never
        // end.
        fs::create_directory_symlink(base_, base_ + "loop");
        fs::create_symlink(base_ + "a.txt", base_ + "link.txt");
        // dangling.txt points at a path that does not exist.
        fs::create_symlink(base_ + "missing", base_ + "dangling.txt");
    }

    std::string base_;  // ends in '/'
};

using TList = std::vector<std::string>;

}  // namespace

// Only files are returned here: the folders sub, zz and .hdir, the folder link loop and the
// dangling link are all absent, while link.txt, a link to a file, is present.
TEST_F(DirSearchTest, OneDirectoryFindsHiddenFilesAndFilesWithoutExtension)
{
    MakeTree();
    EXPECT_EQ(Run("", false, "*.*"), (TList{".hidden", "a.txt", "b.log", "link.txt", "noext", "y.txt"}));
    EXPECT_EQ(Run("", false, "*"), (TList{".hidden", "a.txt", "b.log", "link.txt", "noext", "y.txt"}));
    // "*." takes only names without any dot, so of the files only noext matches.
    EXPECT_EQ(Run("", false, "*."), (TList{"noext"}));
    // "?.LOG" finding b.log shows that matching ignores case and that ? takes exactly one
    // character.
    EXPECT_EQ(Run("", false, "?.LOG"), (TList{"b.log"}));
    EXPECT_EQ(Run("", false, "*.zip"), TList{});
}

TEST_F(DirSearchTest, RecursionIsDepthFirstInNameOrderEntersHiddenFoldersAndSkipsLinks)
{
    MakeTree();
    // sub is searched where it is met, before y.txt; the hidden .hdir is
    // entered, the link back to the base is not.
    EXPECT_EQ(Run("", true, "*.txt"),
              (TList{".hdir/inner.txt", "a.txt", "link.txt", "sub/c.txt", "sub/deeper/d.TXT", "y.txt"}));
    // The start folder may be given with or without a trailing slash; returned paths always carry
    // the start path.
    EXPECT_EQ(Run("sub", true, "*.*"), (TList{"sub/c.txt", "sub/deeper/d.TXT"}));
    EXPECT_EQ(Run("sub/", false, "*.*"), (TList{"sub/c.txt"}));
}

// Each directory part of the start path may itself hold a mask, and only folders are taken for
// those parts.
TEST_F(DirSearchTest, WildcardDirectoryParts)
{
    File("app1/logs/x.log");
    File("app1/logs/z.txt");
    File("app1/logs/old/y.log");
    File("app2/logs/w.log");
    File("app2/other/v.log");
    File("app3/nologs/u.log");
    File(".cache/logs/h.log");
    File("file.log");
    // A file named logs must not be taken for a matching directory.
    File("app4/logs");  // a file, not a directory

    // .cache/logs is not reached, so "*" in a directory part does not take the hidden folder, and
    // app3/nologs does not match "logs".
    EXPECT_EQ(Run("*/logs", false, "*.log"), (TList{"app1/logs/x.log", "app2/logs/w.log"}));
    // With recursion the walk goes on inside each matched folder, reaching app1/logs/old.
    EXPECT_EQ(Run("*/logs/", true, "*.log"), (TList{"app1/logs/old/y.log", "app1/logs/x.log", "app2/logs/w.log"}));
    // "<2-9>" takes app2 and app3 but not app1; app4/logs is a file, so "*" as the last part skips
    // it.
    EXPECT_EQ(Run("app<2-9>/*", false, "*.log"), (TList{"app2/logs/w.log", "app2/other/v.log", "app3/nologs/u.log"}));
    // Directory parts match regardless of case, as file masks do.
    EXPECT_EQ(Run("*/LOGS/old", false, "*"), (TList{"app1/logs/old/y.log"}));
    EXPECT_EQ(Run("nothing*/logs", true, "*"), TList{});
}

TEST_F(DirSearchTest, EntryCarriesSizeTimeAndAttributes)
{
    File("data.bin", std::string(1234, 'd'));
    File("ro.txt", "r");
    // UTIME_OMIT in the first entry leaves the access time alone; the second sets the modification
    // time to exactly 1000000000 seconds and 0 nanoseconds.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (base_ + "data.bin").c_str(), times, 0), 0);
    ASSERT_EQ(::chmod((base_ + "ro.txt").c_str(), 0444), 0);

    // Next is called directly here so each entry's fields can be checked right after its path;
    // data.bin comes before ro.txt by name.
    TDirSearch search(base_, false, "*");
    TSearchEntry entry;
    EXPECT_EQ(search.Next(entry), base_ + "data.bin");
    EXPECT_EQ(entry.Name, "data.bin");
    EXPECT_EQ(entry.Size, 1234u);
    EXPECT_EQ(entry.ModTime, 1000000000);
    // A plain writable file carries only faArchive; the 0444 mode on ro.txt adds faReadOnly.
    EXPECT_EQ(entry.Attributes, TSearchEntry::faArchive);
    EXPECT_EQ(search.Next(entry), base_ + "ro.txt");
    EXPECT_EQ(entry.Size, 1u);
    EXPECT_EQ(entry.Attributes, TSearchEntry::faArchive | TSearchEntry::faReadOnly);
    EXPECT_EQ(search.Next(entry), "");
}

TEST_F(DirSearchTest, UnreadableOrMissingDirectoriesYieldNothing)
{
    // A start folder that does not exist gives an empty result, not an error.
    EXPECT_EQ(Run("missing", true, "*"), TList{});
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root from reading a directory";
    File("a/1.txt");
    File("b/2.txt");
    File("c/3.txt");
    // Mode 0 makes b unreadable; the search must skip it and still go on to c.
    ASSERT_EQ(::chmod((base_ + "b").c_str(), 0), 0);
    EXPECT_EQ(Run("", true, "*.txt"), (TList{"a/1.txt", "c/3.txt"}));
}

TEST_F(DirSearchTest, WhatIsLeftOutIsToldAndEmptyFoldersOrLinksAreReturnedWhenAsked)
{
    MakeTree();
    Dir("sub/empty");
    // Named pipes match the masks by name but must be reported as left out, never returned.
    ASSERT_EQ(::mkfifo((base_ + "pipe.txt").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((base_ + "pipe.log").c_str(), 0644), 0);
    struct Case {
        std::string mask;
        bool emptyFolders, linksAsLinks;
        TList found, leftOut;
    };
    // Each case lists the sorted paths found and the sorted OnLeftOut reports; folder entries
    // appear as "name/" only with EmptyFolders and a mask that takes every name, and links are
    // returned as such only with LinksAsLinks.
    const Case cases[] = {
        {"*.txt", false, false, {".hdir/inner.txt", "a.txt", "link.txt", "sub/c.txt", "sub/deeper/d.TXT", "y.txt"},
         {"dangling.txt: a link to nothing", "loop: a link to a folder, not followed", "pipe.txt: a named pipe"}},
        {"*", true, false,
         {".hdir/inner.txt", ".hidden", "a.txt", "b.log", "link.txt", "noext", "sub/c.txt", "sub/deeper/d.TXT",
          "sub/empty/", "y.txt", "zz/"},
         {"dangling.txt: a link to nothing", "loop: a link to a folder, not followed", "pipe.log: a named pipe",
          "pipe.txt: a named pipe"}},
        {"*.txt", true, true,  // a mask that does not take every name: no folder entries
         {".hdir/inner.txt", "a.txt", "dangling.txt", "link.txt", "sub/c.txt", "sub/deeper/d.TXT", "y.txt"},
         {"pipe.txt: a named pipe"}},
        {"*", false, true,
         {".hdir/inner.txt", ".hidden", "a.txt", "b.log", "dangling.txt", "link.txt", "loop", "noext", "sub/c.txt",
          "sub/deeper/d.TXT", "y.txt"},
         {"pipe.log: a named pipe", "pipe.txt: a named pipe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask + (c.emptyFolders ? " folders" : "") + (c.linksAsLinks ? " links" : ""));
        TDirSearch search(base_, true, c.mask);
        TList leftOut, found;
        // The callback receives the full path and a reason; the base is cut off so the case tables
        // stay short.
        search.OnLeftOut = [&](const std::string& path, const std::string& why) {
            leftOut.push_back(path.substr(base_.size()) + ": " + why);
        };
        search.EmptyFolders = c.emptyFolders;
        search.LinksAsLinks = c.linksAsLinks;
        TSearchEntry entry;
        for (std::string path = search.Next(entry); !path.empty(); path = search.Next(entry)) {
            found.push_back(path.substr(base_.size()));
            // A returned path ends in '/' exactly when its entry has faDirectory set.
            EXPECT_EQ(path.back() == '/', (entry.Attributes & TSearchEntry::faDirectory) != 0) << path;
        }
        // Both lists are sorted because this test checks what is found and reported, not the
        // order.
        std::sort(found.begin(), found.end());
        std::sort(leftOut.begin(), leftOut.end());
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(leftOut, c.leftOut);
    }
    TList told;
    // A missing start folder is reported once through OnLeftOut, with a '/' added to its path.
    TDirSearch missing(base_ + "missing", true, "*");
    missing.OnLeftOut = [&](const std::string& path, const std::string&) { told.push_back(path); };
    TSearchEntry entry;
    EXPECT_EQ(missing.Next(entry), "");
    EXPECT_EQ(told, TList{base_ + "missing/"});
}

TEST_F(DirSearchTest, DescendsBeyondTwentyOneLevels)
{
    std::string rel;
    // Thirty nested folders, d0/ through d29/, each one level below the last.
    for (int i = 0; i < 30; ++i)
        rel += "d" + std::to_string(i) + "/";
    File(rel + "bottom.txt");
    File("top.txt");
    EXPECT_EQ(Run("", true, "*.txt"), (TList{rel + "bottom.txt", "top.txt"}));
}

TEST_F(DirSearchTest, EmptyStartPathSearchesTheCurrentDirectoryWithoutChangingIt)
{
    File("one.txt");
    File("sub/two.txt");
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(base_.c_str()), 0);

    // With an empty start path the results are relative to the current directory, and the search
    // must not change that directory while it runs.
    TDirSearch search("", true, "*.txt");
    TSearchEntry entry;
    std::vector<std::string> found;
    for (std::string path = search.Next(entry); !path.empty(); path = search.Next(entry)) {
        found.push_back(path);
        // parent_path drops the trailing '/' of base_, so it compares equal to current_path.
        EXPECT_EQ(fs::current_path(), fs::path(base_).parent_path());
    }
    // The saved directory is restored before the final check, so a failed expectation does not
    // leave later tests in the temporary folder.
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_EQ(found, (TList{"one.txt", "sub/two.txt"}));
}
