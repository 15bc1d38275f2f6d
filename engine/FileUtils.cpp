/*
 * Implements the path and file helpers directly over POSIX calls. Each failure goes through Fail,
 * which throws EFileError with a message built by SystemErrorText from an action, the path and an
 * errno value. The string helpers work on copies and never touch the disk. DiskFreeSpace asks a
 * process-wide hook first and falls back to statvfs, and ReplaceWithCopy leaves the writing and
 * placing to TDestFile, opened through a descriptor of the destination's folder.
 */
#include "FileUtils.h"

#include "DestFile.h"
#include "EngineErrors.h"
#include "Fd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace movrel {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err)
{
    throw EFileError(SystemErrorText(what, path, err));
}

struct stat StatOrThrow(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        Fail("Cannot examine", path, errno);
    return st;
}

uint64_t StatvfsFreeSpace(const std::string& path)
{
    struct statvfs vfs;
    if (::statvfs(path.c_str(), &vfs) != 0)
        Fail("Cannot examine", path, errno);
    // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
    // 4096000.
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

TDiskFreeSpaceFn& DiskFreeSpaceHook()
{
    // A function-local static, made on first use and empty until SetDiskFreeSpaceHook assigns it.
    static TDiskFreeSpaceFn hook;
    return hook;
}

std::string Replace(std::string_view s, char from, char to)
{
    std::string out(s);
    for (char& c : out)
        if (c == from)
            c = to;
    return out;
}

}  // namespace

std::string LeftStr(std::string_view s, size_t n)
{
    return std::string(s.substr(0, n));
}

std::string RightStr(std::string_view s, size_t n)
{
    // When n reaches the size, the whole string is returned, which also keeps s.size() - n from
    // wrapping below zero.
    return std::string(n >= s.size() ? s : s.substr(s.size() - n));
}

std::string ToForwardSlashes(std::string_view s)
{
    return Replace(s, '\\', '/');
}

std::string ToBackslashes(std::string_view s)
{
    return Replace(s, '/', '\\');
}

std::string ExtractFilePath(std::string_view path, char sep)
{
    size_t pos = path.rfind(sep);
    // pos + 1 keeps the separator: "a/b/c" gives "a/b/".
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string ExtractFileName(std::string_view path, char sep)
{
    size_t pos = path.rfind(sep);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string ExtractFileExt(std::string_view path, char sep)
{
    std::string name = ExtractFileName(path, sep);
    // Searched in the name only, so a dot in a folder is ignored: "a.d/f" gives "".
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string IncludeTrailingSlash(std::string_view path)
{
    std::string out(path);
    if (!out.empty() && out.back() != '/')
        out += '/';
    return out;
}

void ForceDirectories(const std::string& path)
{
    // An empty path is refused with ENOENT rather than taken as the current directory.
    if (path.empty())
        Fail("Cannot create directory", path, ENOENT);
    if (DirectoryExists(path))
        return;
    std::string trimmed = path;
    // Trailing slashes are dropped (keeping "/" itself) so that ExtractFilePath yields the parent,
    // not the same folder: "a/b/" becomes "a/b", with parent "a/".
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::string parent = ExtractFilePath(trimmed);
    // Ancestors are made first, recursively, so mkdir below only ever makes the last part.
    if (!parent.empty() && !DirectoryExists(parent))
        ForceDirectories(parent);
    if (::mkdir(trimmed.c_str(), 0777) != 0) {
        int err = errno;
        // Another process may have made it in the meantime.
        if (err == EEXIST && DirectoryExists(trimmed))
            return;
        Fail("Cannot create directory", trimmed, err);
    }
}

bool DirectoryExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& name)
{
    struct stat st;
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

mode_t CurrentUmask()
{
    // The mask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string CurrentDirectory()
{
    std::vector<char> buf(4096);
    // The buffer doubles while getcwd answers ERANGE (the path is longer than the buffer): 4096,
    // then 8192, and so on.
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            Fail("Cannot read the current directory", ".", errno);
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data());
}

void ChangeDirectory(const std::string& path)
{
    if (::chdir(path.c_str()) != 0)
        Fail("Cannot change to directory", path, errno);
}

void ReplaceWithCopy(const std::string& source, const std::string& dest)
{
    TFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        Fail("Cannot open", source, errno);
    struct stat srcStat;
    if (::fstat(in.Get(), &srcStat) != 0)
        Fail("Cannot examine", source, errno);
    if (S_ISDIR(srcStat.st_mode))
        Fail("Cannot open", source, EISDIR);
    struct stat dstStat;
    // Compared by device and inode, so another name or a link for the source is caught as well.
    if (::stat(dest.c_str(), &dstStat) == 0 && dstStat.st_dev == srcStat.st_dev && dstStat.st_ino == srcStat.st_ino)
        Fail("Cannot copy a file onto itself", dest, 0);
    const std::string dir = ExtractFilePath(dest);
    // A dest without '/' lies in the current directory, opened as ".".
    TFd folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        Fail("Cannot create", dest, errno);
    TDestFile out(folder.Get(), ExtractFileName(dest), dest);
    out.CopyFrom(in.Get(), source);
    // The data are flushed before Finish, which takes the source's time and its permission bits (&
    // 07777 drops the file-type bits).
    out.Sync();
    out.Finish(srcStat.st_mtime, srcStat.st_mode & 07777);
}

std::string TempDirectory()
{
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env != nullptr && *env != '\0') ? env : "/tmp";
    // Trailing slashes are trimmed, but "/" itself is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string TempFileName(const std::string& dir, const std::string& prefix)
{
    std::string base = dir.empty() ? TempDirectory() : dir;
    // mkstemp needs the six trailing X characters and replaces them in the writable copy buf.
    std::string name = IncludeTrailingSlash(base) + prefix + "XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0)
        Fail("Cannot create a temporary file in", base, errno);
    ::close(fd);
    return std::string(buf.data());
}

std::string GetVolumeLabel(const std::string&)
{
    return std::string();
}

bool SetVolumeLabel(const std::string&, const std::string&)
{
    return false;
}

std::string ShortPathName(const std::string& path)
{
    return path;
}

time_t FileModTime(const std::string& path)
{
    return StatOrThrow(path).st_mtime;
}

void SetFileModTime(const std::string& path, time_t modTime)
{
    // times[0] is the access time, left unchanged by UTIME_OMIT; times[1] is the modification
    // time, in whole seconds.
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = modTime;
    times[1].tv_nsec = 0;
    // Relative paths resolve against the current directory, and flags of 0 follow symbolic links.
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        Fail("Cannot set the time of", path, errno);
}

uint64_t FileSize(const std::string& path)
{
    return static_cast<uint64_t>(StatOrThrow(path).st_size);
}

uint64_t DiskFreeSpace(const std::string& path)
{
    const TDiskFreeSpaceFn& hook = DiskFreeSpaceHook();
    return hook ? hook(path) : StatvfsFreeSpace(path);
}

void SetDiskFreeSpaceHook(TDiskFreeSpaceFn hook)
{
    // Passing an empty function makes DiskFreeSpace use statvfs again.
    DiskFreeSpaceHook() = std::move(hook);
}

bool SameFileSystem(const std::string& a, const std::string& b)
{
    struct stat sa;
    struct stat sb;
    // False when either path cannot be examined, so a missing path never counts as the same file
    // system.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

}  // namespace movrel
