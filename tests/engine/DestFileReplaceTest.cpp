// TDestFile::Replace, the way a new archive takes its place: made in a
// work folder (on this file system or another one, unnamed or under a
// hidden name), it replaces the target whole with the target's mode, owner
// and group and a modification time of now, or leaves the target as it was
// and no file behind in either folder.
#include "DestFile.h"
#include "EngineErrors.h"
#include "Fd.h"
#include "FileUtils.h"
#include "TestSupport.h"
#include "WriterSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace movrel::test {
namespace {

class DestFileReplace : public ::testing::Test {
protected:
    TempDir dir;
    std::string otherFs_;  // a folder on another file system, when there is one

    void SetUp() override
    {
        ::mkdir((dir / "work").c_str(), 0700);
        ::mkdir((dir / "out").c_str(), 0755);
        struct stat a, b;
        char name[] = "/dev/shm/movrel-replace-XXXXXX";
        if (::stat("/dev/shm", &a) == 0 && ::stat(dir.Path().c_str(), &b) == 0 && a.st_dev != b.st_dev &&
            ::mkdtemp(name))
            otherFs_ = name;
    }
    void TearDown() override
    {
        TDestFile::SetUnnamedAllowed(true);
        if (!otherFs_.empty())
            ::rmdir(otherFs_.c_str());
    }
    std::string Target() const { return dir / "out/t.zip"; }

    // Writes "new bytes" in work and replaces out/t.zip with it.
    void Replace(const std::string& work, const std::function<void()>& hook)
    {
        TFd workFd(::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        TFd outFd(::open((dir / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(workFd.Get(), 0);
        ASSERT_GE(outFd.Get(), 0);
        TDestFile file(workFd.Get(), work + "/(temporary file)");
        const std::string bytes = "new bytes";
        file.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        file.SetBeforeReplace(hook);
        file.Replace(outFd.Get(), "t.zip", Target());
    }
};

TEST_F(DestFileReplace, ReplacesWholeOrNotAtAllFromEitherFileSystem)
{
    enum Before { kNew, kExisting, kRefused, kFolder };  // at the name; kRefused: the hook throws
    const bool root = ::geteuid() == 0;
    std::vector<std::string> works = {dir / "work"};
    if (otherFs_.empty())
        std::printf("note: no second file system at /dev/shm; the copy across file systems is not tried\n");
    else
        works.push_back(otherFs_);
    for (const std::string& work : works)
    for (bool unnamed : {true, false})
    for (Before target : {kNew, kExisting, kRefused, kFolder}) {
        SCOPED_TRACE(work + (unnamed ? ", unnamed" : ", hidden name") + ", target " + std::to_string(target));
        TDestFile::SetUnnamedAllowed(unnamed);
        ::unlink(Target().c_str());
        ::rmdir(Target().c_str());
        if (target == kFolder) {
            ::mkdir(Target().c_str(), 0755);
        } else if (target != kNew) {
            WriteFile(Target(), "old bytes");
            ::chmod(Target().c_str(), 0640);
            SetMTime(Target(), 1000000000);
            if (root) {
                ASSERT_EQ(::chown(Target().c_str(), 4321, 4322), 0);
            }
        }

        int hooks = 0;
        const std::time_t start = std::time(nullptr);
        auto hook = [&] {
            ++hooks;
            EXPECT_EQ(ReadFile(Target()), "old bytes");  // the new file waits beside it
            if (target == kRefused)
                throw std::runtime_error("refused");
        };
        if (target == kRefused)
            EXPECT_THROW(Replace(work, hook), std::runtime_error);
        else if (target == kFolder)
            EXPECT_THROW(Replace(work, hook), EFileError);
        else
            Replace(work, hook);

        EXPECT_EQ(hooks, target == kExisting || target == kRefused ? 1 : 0);
        EXPECT_EQ(FolderEntries(work), std::vector<std::string>{});
        EXPECT_EQ(FolderEntries(dir / "out"), std::vector<std::string>{"t.zip"});
        if (target == kFolder)
            continue;
        EXPECT_EQ(ReadFile(Target()), target == kRefused ? "old bytes" : "new bytes");
        struct stat st;
        ASSERT_EQ(::stat(Target().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, target == kNew ? 0666 & ~CurrentUmask() : 0640u);
        if (target == kExisting) {
            EXPECT_GE(st.st_mtime, start - 1);
            if (root) {
                EXPECT_EQ(st.st_uid, 4321u);
                EXPECT_EQ(st.st_gid, 4322u);
            }
        }
    }
}

}  // namespace
}  // namespace movrel::test
