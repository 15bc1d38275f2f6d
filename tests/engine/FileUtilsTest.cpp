/*
 * Tests the file helpers in two groups: pure text helpers that slice strings and split paths on a
 * chosen separator, and disk helpers run inside a fresh folder per test. The fixture makes that
 * folder with mkdtemp in SetUp and deletes it whole in TearDown, so every disk test starts empty
 * and leaves nothing behind. Failures are checked through FileErrorOf, which hands back the
 * EFileError message so a test can check that it names the path at fault. TMPDIR, the current
 * directory and the free space hook are process-wide; the tests that change them set them back
 * before they end.
 */
#include "FileUtils.h"

#include "EngineErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace movrel;
namespace fs = std::filesystem;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so after the call tmpl holds the name of the
        // folder it created.
        std::string tmpl = (fs::temp_directory_path() / "fileutils-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
    void Write(const std::string& rel, const std::string& content) const
    {
        // The temporary stream is destroyed at the end of this statement, which closes and flushes
        // the file before any later call reads it.
        std::ofstream(Path(rel), std::ios::binary) << content;
    }
    std::string Read(const std::string& rel) const
    {
        std::ifstream in(Path(rel), std::ios::binary);
        // Reads the whole file as bytes; a missing file makes the stream fail and yields an empty
        // string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Path adds exactly one '/', and the TempFileName checks rely on dir_ + "/" being the prefix.
    std::string dir_;  // without a trailing '/'
};

// The message of the EFileError fn throws (fails the test when none is thrown).
template <class Fn>
std::string FileErrorOf(Fn fn)
{
    // Only EFileError is caught; any other exception escapes and fails the test as uncaught.
    try {
        fn();
    } catch (const EFileError& e) {
        return e.what();
    }
    // Reached only when fn returned normally.
    ADD_FAILURE() << "no EFileError";
    return {};
}

}  // namespace

TEST(FileUtilsText, LeftRightAndSlashes)
{
    EXPECT_EQ(LeftStr("abcdef", 2), "ab");
    EXPECT_EQ(LeftStr("ab", 5), "ab");
    EXPECT_EQ(LeftStr("ab", 0), "");
    EXPECT_EQ(RightStr("abcdef", 2), "ef");
    EXPECT_EQ(RightStr("ab", 5), "ab");
    EXPECT_EQ(RightStr("ab", 0), "");
    EXPECT_EQ(ToForwardSlashes("dir\\sub\\a.txt"), "dir/sub/a.txt");
    EXPECT_EQ(ToBackslashes("/home/u/a.txt"), "\\home\\u\\a.txt");
}

TEST(FileUtilsText, PathParts)
{
    const struct {
        const char* path;
        char sep;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"/home/u/report.final.txt", '/', "/home/u/", "report.final.txt", ".txt"},
        {"/home/u.d/noext", '/', "/home/u.d/", "noext", ""},
        {"/home/u/.profile", '/', "/home/u/", ".profile", ".profile"},
        {"/home/u/", '/', "/home/u/", "", ""},
        {"a.zip", '/', "", "a.zip", ".zip"},
        {"", '/', "", "", ""},
        {"dir\\sub\\a.txt", '\\', "dir\\sub\\", "a.txt", ".txt"},
        {"dir\\sub\\a.txt", '/', "", "dir\\sub\\a.txt", ".txt"},
    };
    // The separator decides what counts as a folder: ".profile" is all extension, and with '/' the
    // backslash path is a single name with an empty folder part.
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path, c.sep), c.dir) << c.path;
        EXPECT_EQ(ExtractFileName(c.path, c.sep), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path, c.sep), c.ext) << c.path;
    }
    EXPECT_EQ(IncludeTrailingSlash("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingSlash("/tmp/"), "/tmp/");
    // An empty path gets no slash, so it never turns into the root.
    EXPECT_EQ(IncludeTrailingSlash(""), "");
}

TEST(FileUtilsText, NoVolumesOrShortNames)
{
    // Labels and short names have no meaning here: the label is empty, setting one reports false,
    // and the path comes back unchanged.
    EXPECT_EQ(GetVolumeLabel("/"), "");
    EXPECT_FALSE(SetVolumeLabel("/", "LABEL"));
    EXPECT_EQ(ShortPathName("/home/user/Long File Name.text"), "/home/user/Long File Name.text");
}

TEST_F(FileUtilsTest, ForceDirectoriesAndExistence)
{
    ForceDirectories(Path("a/b/c/"));
    EXPECT_TRUE(DirectoryExists(Path("a/b/c")));
    // Calling it on a folder that already exists must not throw.
    ForceDirectories(Path("a/b"));  // existing: nothing to do
    // FileExists answers only for files, not folders.
    EXPECT_FALSE(FileExists(Path("a/b")));

    Write("file", "x");
    EXPECT_TRUE(FileExists(Path("file")));
    EXPECT_FALSE(DirectoryExists(Path("file")));
    EXPECT_FALSE(FileExists(Path("missing")));
    EXPECT_FALSE(DirectoryExists(Path("missing")));
    EXPECT_FALSE(FileExists(""));

    // The message names the part that is in the way.
    std::string msg = FileErrorOf([&] { ForceDirectories(Path("file/sub")); });
    EXPECT_NE(msg.find("\"" + Path("file") + "\": File exists"), std::string::npos) << msg;
    // An empty path is an error, not a no-op.
    FileErrorOf([&] { ForceDirectories(""); });
}

TEST_F(FileUtilsTest, ChangeDirectory)
{
    const std::string saved = CurrentDirectory();
    ChangeDirectory(dir_);
    // dir_ may pass through links that the current directory reports resolved, so both sides are
    // compared in canonical form.
    EXPECT_EQ(fs::path(CurrentDirectory()), fs::canonical(dir_));
    ChangeDirectory(saved);
    EXPECT_EQ(CurrentDirectory(), saved);
    std::string msg = FileErrorOf([&] { ChangeDirectory(Path("missing")); });
    EXPECT_NE(msg.find(Path("missing")), std::string::npos) << msg;
    // A failed change leaves the current directory where it was.
    EXPECT_EQ(CurrentDirectory(), saved);
}

TEST_F(FileUtilsTest, ReplaceWithCopyPutsAWholeCopyInPlace)
{
    std::string data;
    for (int i = 0; i < 200001; ++i)  // several blocks and a partial one
        data += static_cast<char>(i * 7 + (i >> 9));
    Write("src", data);
    ::chmod(Path("src").c_str(), 0640);
    Write("dst", std::string(300000, 'z'));  // longer
    // The hard link keeps the old inode reachable, so the check below can tell whether it was
    // written into.
    fs::create_hard_link(Path("dst"), Path("old-dst"));
    ReplaceWithCopy(Path("src"), Path("dst"));
    EXPECT_EQ(Read("dst"), data);
    // a new file took the name: the old one was never written into
    EXPECT_EQ(Read("old-dst"), std::string(300000, 'z'));
    struct stat st;
    ASSERT_EQ(::stat(Path("dst").c_str(), &st), 0);
    // The copy takes the source's mode, 0640, not the default one.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    Write("empty", "");
    // An empty source onto a name that does not exist yet still creates the file.
    ReplaceWithCopy(Path("empty"), Path("new"));
    EXPECT_TRUE(FileExists(Path("new")));
    EXPECT_EQ(FileSize(Path("new")), 0u);
}

TEST_F(FileUtilsTest, ReplaceWithCopyErrors)
{
    std::string msg = FileErrorOf([&] { ReplaceWithCopy(Path("missing"), Path("dst")); });
    EXPECT_NE(msg.find(Path("missing")), std::string::npos) << msg;
    EXPECT_FALSE(FileExists(Path("dst")));  // nothing created for a source that is not there

    Write("src", "keep me");
    FileErrorOf([&] { ReplaceWithCopy(Path("src"), Path("no/such/dir/dst")); });
    // A folder as the source is refused.
    FileErrorOf([&] { ReplaceWithCopy(dir_, Path("dst")); });
    EXPECT_FALSE(FileExists(Path("dst")));

    // Copying a file onto itself (directly or through a link) would empty it.
    FileErrorOf([&] { ReplaceWithCopy(Path("src"), Path("src")); });
    fs::create_symlink(Path("src"), Path("alias"));
    FileErrorOf([&] { ReplaceWithCopy(Path("src"), Path("alias")); });
    EXPECT_EQ(Read("src"), "keep me");

    // nothing is left beside the names after the failures
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_))
        left.insert(e.path().filename().string());
    // Only the two names made here remain, so no temporary file survives the failures.
    EXPECT_EQ(left, (std::set<std::string>{"alias", "src"}));
}

TEST_F(FileUtilsTest, TempFileNameCreatesUniqueEmptyFiles)
{
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string name = TempFileName(dir_);
        // With no prefix given, names start with "QZT".
        EXPECT_EQ(name.rfind(dir_ + "/QZT", 0), 0u) << name;
        EXPECT_TRUE(FileExists(name));
        EXPECT_EQ(FileSize(name), 0u);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);
    // A trailing slash on the folder does not double the separator, and the prefix argument
    // replaces "QZT".
    EXPECT_EQ(TempFileName(dir_ + "/", "OUT").rfind(dir_ + "/OUT", 0), 0u);
    FileErrorOf([&] { TempFileName(Path("missing")); });
}

TEST_F(FileUtilsTest, TempDirectoryFollowsTmpdir)
{
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", (dir_ + "/").c_str(), 1);
    EXPECT_EQ(TempDirectory(), dir_);
    // An empty folder argument means TempDirectory.
    std::string name = TempFileName("");
    EXPECT_EQ(name.rfind(dir_ + "/QZT", 0), 0u) << name;
    ::setenv("TMPDIR", "", 1);
    // An empty TMPDIR is treated like an unset one and falls back to /tmp.
    EXPECT_EQ(TempDirectory(), "/tmp");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(TempDirectory(), "/tmp");
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
}

TEST_F(FileUtilsTest, TimesAndSizes)
{
    Write("f", "12345");
    EXPECT_EQ(FileSize(Path("f")), 5u);
    SetFileModTime(Path("f"), 946684800);  // 2000-01-01
    EXPECT_EQ(FileModTime(Path("f")), 946684800);
    FileErrorOf([&] { FileSize(Path("missing")); });
    FileErrorOf([&] { FileModTime(Path("missing")); });
    FileErrorOf([&] { SetFileModTime(Path("missing"), 0); });
}

TEST_F(FileUtilsTest, DiskFreeSpaceHook)
{
    EXPECT_GT(DiskFreeSpace(dir_), 0u);
    FileErrorOf([&] { DiskFreeSpace(Path("missing")); });

    std::string asked;
    // While set, the hook replaces the real query and receives the path exactly as passed; 1440 *
    // 1024 gives 1474560.
    SetDiskFreeSpaceHook([&](const std::string& path) {
        asked = path;
        return uint64_t{1440 * 1024};
    });
    EXPECT_EQ(DiskFreeSpace(Path("volume")), 1440u * 1024u);
    EXPECT_EQ(asked, Path("volume"));
    // Passing nullptr restores the real query.
    SetDiskFreeSpaceHook(nullptr);
    EXPECT_GT(DiskFreeSpace(dir_), 0u);
}

TEST_F(FileUtilsTest, SameFileSystem)
{
    Write("a", "1");
    ForceDirectories(Path("d"));
    EXPECT_TRUE(SameFileSystem(Path("a"), Path("d")));
    // A missing path answers false instead of throwing.
    EXPECT_FALSE(SameFileSystem(Path("a"), Path("missing")));
    // /proc is normally its own file system, so this check runs only where it exists.
    if (DirectoryExists("/proc/self")) {
        EXPECT_FALSE(SameFileSystem(Path("a"), "/proc/self"));
    }
}
