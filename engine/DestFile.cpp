#include "DestFile.h"

#include "EngineErrors.h"
#include "FileUtils.h"
#include "TempFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace movrel {

namespace {

std::atomic<bool> g_unnamedAllowed{true};

std::string NewTempName()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 rng(std::random_device{}() ^ uint32_t(::getpid()));
    std::string name = ".movrel-";
    for (int i = 0; i < 6; ++i)
        name += kChars[rng() % (sizeof kChars - 1)];
    return name;
}

// Tries names until make(name) succeeds or fails for another reason than
// an existing name; answers the name, or empty with errno set.
template <class Make>
std::string WithFreshName(Make make)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = NewTempName();
        if (make(name))
            return name;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

// Set once linkat has refused AT_EMPTY_PATH (it takes a privilege): the
// files are then linked through /proc at once, one call each.
std::atomic<bool> g_emptyPathRefused{false};

// Gives the unnamed file fd the name in dirFd; false with errno set.
bool LinkUnnamed(int fd, int dirFd, const std::string& name)
{
    if (!g_emptyPathRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno == EEXIST)
            return false;
        if (errno == ENOENT)
            g_emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Whether unnamed files can be given a name here at all (without /proc and
// without the privilege for AT_EMPTY_PATH they cannot).
bool UnnamedUsable()
{
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0;
    return usable && g_unnamedAllowed.load();
}

// The mode, owner and group of the file replaced (owner and group where
// the system allows), or 0666 less the umask for a new name.
void TakeAttributes(int fd, const struct stat* replaced, const std::string& shown)
{
    if (replaced && ::fchown(fd, replaced->st_uid, replaced->st_gid) != 0) {
        // not ours to give away: the file stays ours, with the old mode
    }
    const mode_t mode = replaced ? replaced->st_mode & 07777 : 0666 & ~CurrentUmask();
    if (::fchmod(fd, mode) != 0)
        throw EFileError(SystemErrorText("Cannot create file", shown, errno));
}

bool OnOneFileSystem(int fd, int dirFd)
{
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::fstat(dirFd, &b) == 0 && a.st_dev == b.st_dev;
}

}  // namespace

void TDestFile::SetUnnamedAllowed(bool allowed)
{
    g_unnamedAllowed.store(allowed);
}

TDestFile::TDestFile(int dirFd, const std::string& name, const std::string& shown) : name_(name), shown_(shown)
{
    dirFd_ = dirFd;
    Create(O_WRONLY);
}

// Creates the file in dirFd_ with access (O_WRONLY or O_RDWR): unnamed where
// that works, else under a fresh hidden name registered for removal on a
// signal.
void TDestFile::Create(int access)
{
    if (UnnamedUsable())
        fd_ = ::openat(dirFd_, ".", O_TMPFILE | access | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        temp_ = WithFreshName([this, access](const std::string& n) {
            fd_ = ::openat(dirFd_, n.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            return fd_ >= 0;
        });
        if (temp_.empty())
            throw EFileError(SystemErrorText("Cannot create file", shown_, errno));
        slot_ = RegisterTempFile(dirFd_, temp_.c_str());
    }
}

TDestFile::~TDestFile()
{
    Discard();
}

void TDestFile::Discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlinkat(dirFd_, temp_.c_str(), 0);
    temp_.clear();
    UnregisterTempFile(slot_);
    slot_ = -1;
}

void TDestFile::Write(const uint8_t* data, size_t n)
{
    while (n) {
        ssize_t w = ::write(fd_, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            throw EFileError(SystemErrorText("Cannot write file", shown_, w < 0 ? errno : ENOSPC));
        data += w;
        n -= size_t(w);
    }
}

void TDestFile::Sync()
{
    if (::fsync(fd_) != 0)
        throw EFileError(SystemErrorText("Cannot write file", shown_, errno));
}

// Links the unnamed file under a fresh hidden name (registered) and
// answers it.
std::string TDestFile::LinkUnderTempName()
{
    std::string name = WithFreshName([this](const std::string& n) { return LinkUnnamed(fd_, dirFd_, n); });
    if (name.empty())
        throw EFileError(SystemErrorText("Cannot create file", shown_, errno));
    slot_ = RegisterTempFile(dirFd_, name.c_str());
    return name;
}

void TDestFile::Finish(std::time_t mtime, mode_t mode)
{
    SetTimeAndMode(mtime, mode);
    PlaceUnderName();
}

void TDestFile::SetTimeAndMode(std::time_t mtime, mode_t mode)
{
    if (mtime != -1) {
        timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ::futimens(fd_, times);
    }
    ::fchmod(fd_, mode);
}

void TDestFile::PlaceUnderName()
{
    if (temp_.empty()) {
        // unnamed: straight to the name when it is free, else through a
        // hidden name and a rename that replaces what is there
        if (LinkUnnamed(fd_, dirFd_, name_)) {
            int rc = ::close(fd_);
            fd_ = -1;
            if (rc != 0) {
                int err = errno;
                ::unlinkat(dirFd_, name_.c_str(), 0);
                throw EFileError(SystemErrorText("Cannot write file", shown_, err));
            }
            return;
        }
        if (errno != EEXIST)
            throw EFileError(SystemErrorText("Cannot create file", shown_, errno));
        temp_ = LinkUnderTempName();
    }
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0)
        throw EFileError(SystemErrorText("Cannot write file", shown_, errno));
    if (::renameat(dirFd_, temp_.c_str(), dirFd_, name_.c_str()) != 0)
        throw EFileError(SystemErrorText("Cannot create file", shown_, errno));
    temp_.clear();
    UnregisterTempFile(slot_);
    slot_ = -1;
}

void TDestFile::PlaceLink(int dirFd, const std::string& name, const std::string& target, std::time_t mtime,
                          const std::string& shown)
{
    std::string temp =
        WithFreshName([&](const std::string& n) { return ::symlinkat(target.c_str(), dirFd, n.c_str()) == 0; });
    if (temp.empty())
        throw EFileError(SystemErrorText("Cannot create link", shown, errno));
    int slot = RegisterTempFile(dirFd, temp.c_str());
    if (mtime != -1) {
        timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ::utimensat(dirFd, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    int rc = ::renameat(dirFd, temp.c_str(), dirFd, name.c_str());
    int err = errno;
    if (rc != 0)
        ::unlinkat(dirFd, temp.c_str(), 0);
    UnregisterTempFile(slot);
    if (rc != 0)
        throw EFileError(SystemErrorText("Cannot create link", shown, err));
}

// ---- a file made elsewhere, put in place as a saved document ----

TDestFile::TDestFile(int workDirFd, const std::string& shown) : shown_(shown)
{
    dirFd_ = workDirFd;
    Create(O_RDWR);
}

void TDestFile::CopyFrom(int fd, const std::string& sourceShown)
{
    std::vector<uint8_t> block(256 * 1024);
    for (;;) {
        ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EFileError(SystemErrorText("Cannot read file", sourceShown, errno));
        if (got == 0)
            return;
        Write(block.data(), size_t(got));
    }
}

void TDestFile::Replace(int dirFd, const std::string& name, const std::string& shown)
{
    try {
        struct stat old;
        const bool existed = ::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
        if (existed && S_ISDIR(old.st_mode))
            throw EFileError(SystemErrorText("Cannot create file", shown, EISDIR));
        const struct stat* replaced = existed ? &old : nullptr;
        if (!OnOneFileSystem(fd_, dirFd) || !PutInPlace(dirFd, name, shown, replaced)) {
            TDestFile copy(dirFd, name, shown);
            copy.beforeReplace_ = beforeReplace_;
            if (::lseek(fd_, 0, SEEK_SET) != 0)
                throw EFileError(SystemErrorText("Cannot read file", shown_, errno));
            copy.CopyFrom(fd_, shown_);
            if (!copy.PutInPlace(dirFd, name, shown, replaced))
                throw EFileError(SystemErrorText("Cannot create file", shown, errno));
        }
    } catch (...) {
        Discard();
        throw;
    }
    Discard();
    ::fsync(dirFd);
}

bool TDestFile::HiddenNameIn(int dirFd)
{
    if (!temp_.empty() && dirFd == dirFd_)
        return true;
    std::string name = WithFreshName([&](const std::string& n) {
        return temp_.empty() ? LinkUnnamed(fd_, dirFd, n)
                             : ::linkat(dirFd_, temp_.c_str(), dirFd, n.c_str(), 0) == 0;
    });
    if (name.empty())
        return false;
    if (!temp_.empty())
        ::unlinkat(dirFd_, temp_.c_str(), 0);
    UnregisterTempFile(slot_);
    dirFd_ = dirFd;
    temp_ = name;
    slot_ = RegisterTempFile(dirFd_, temp_.c_str());
    return true;
}

bool TDestFile::PutInPlace(int dirFd, const std::string& name, const std::string& shown, const struct stat* replaced)
{
    TakeAttributes(fd_, replaced, shown_);
    Sync();
    if (!HiddenNameIn(dirFd))
        return false;
    struct stat st;
    if (beforeReplace_ && ::fstatat(dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        beforeReplace_();
    if (::renameat(dirFd_, temp_.c_str(), dirFd_, name.c_str()) != 0)
        throw EFileError(SystemErrorText("Cannot create file", shown, errno));
    temp_.clear();
    UnregisterTempFile(slot_);
    slot_ = -1;
    return true;
}

}  // namespace movrel
