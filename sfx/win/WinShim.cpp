// The POSIX calls of WinShim.h over the UTF-16 functions of Windows.
#include <windows.h>

#include "WinShim.h"

#include <share.h>
#include <string>
#include <vector>
#include <sys/statvfs.h>
#include <sys/utime.h>

namespace {

// The first call asks for the length. With -1 as the input length, the count includes the
// terminator, which the final resize drops; a failed conversion gives an empty string.
std::wstring Wide(const char* utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
    w.resize(size_t(n - 1));
    return w;
}

// The same two-pass conversion back to UTF-8; a string that cannot be converted gives an empty
// result.
std::string Narrow(const wchar_t* w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    s.resize(size_t(n - 1));
    return s;
}

// Only whole seconds are known, so st_mtim's nanoseconds are always zero.
void Fill(const struct _stat64& in, struct movrel_stat* out)
{
    out->st_dev = (unsigned long)in.st_dev;
    out->st_ino = in.st_ino;
    out->st_mode = in.st_mode;
    out->st_size = in.st_size;
    out->st_mtime = time_t(in.st_mtime);
    out->st_mtim.tv_sec = time_t(in.st_mtime);
    out->st_mtim.tv_nsec = 0;
}

// Any code not listed here becomes EIO.
int ErrnoFromWin(DWORD e)
{
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

}  // namespace

// ---- folders as descriptors ----
namespace {

// Slot i of g_folders is descriptor kFolderFdBase + i, so the third slot is 1048578; movrel_close
// and movrel_fstat tell these from runtime descriptors by this range.
constexpr int kFolderFdBase = 1 << 20;
std::vector<std::string> g_folders;  // by descriptor - kFolderFdBase; empty: free

const std::string* FolderOf(int fd)
{
    size_t i = size_t(fd - kFolderFdBase);
    // For an fd below the base the subtraction wraps, but the first test rejects it before i is
    // used.
    if (fd < kFolderFdBase || i >= g_folders.size() || g_folders[i].empty())
        return nullptr;
    return &g_folders[i];
}

bool Absolute(const char* name)
{
    // "/x", "\x" and "C:x" all count as absolute and are used as given.
    return name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':');
}

std::string PathAt(int dirfd, const char* name)
{
    // AT_FDCWD, a runtime descriptor or an absolute name leaves name unchanged; "" and "." stand
    // for the folder itself.
    const std::string* folder = FolderOf(dirfd);
    if (!folder || Absolute(name))
        return name;
    if (!*name || (name[0] == '.' && !name[1]))
        return *folder;
    return *folder + "/" + name;
}

int OpenFolder(std::string path)
{
    // Trailing separators are removed, but never below three characters, so "C:/" keeps its root
    // separator.
    while (path.size() > 3 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    struct movrel_stat s;
    if (movrel_stat(path.c_str(), &s) != 0)
        return -1;
    if (!(s.st_mode & _S_IFDIR)) {
        errno = ENOTDIR;
        return -1;
    }
    // The first freed slot is reused before the table grows.
    for (size_t i = 0; i < g_folders.size(); ++i)
        if (g_folders[i].empty()) {
            g_folders[i] = path;
            return kFolderFdBase + int(i);
        }
    g_folders.push_back(path);
    return kFolderFdBase + int(g_folders.size() - 1);
}

}  // namespace

int movrel_openat(int dirfd, const char* name, int flags, int mode)
{
    if (flags & O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    std::string path = PathAt(dirfd, name);
    if (flags & O_DIRECTORY)
        return OpenFolder(path);
    // O_NOFOLLOW and O_DIRECTORY are this header's own bits, so they are cleared before the
    // runtime sees the flags.
    return movrel_open(path.c_str(), flags & ~(O_NOFOLLOW | O_DIRECTORY), mode);
}

int movrel_close(int fd)
{
    // Closing a folder descriptor only frees its slot.
    if (FolderOf(fd)) {
        g_folders[size_t(fd - kFolderFdBase)].clear();
        return 0;
    }
    return _close(fd);
}

int movrel_mkdirat(int dirfd, const char* name, int mode)
{
    return movrel_mkdir(PathAt(dirfd, name).c_str(), mode);
}

int movrel_fstatat(int dirfd, const char* name, struct movrel_stat* st, int)
{
    // flags are ignored: with no symbolic links, stat serves both cases.
    return movrel_stat(PathAt(dirfd, name).c_str(), st);
}

int movrel_unlinkat(int dirfd, const char* name, int flags)
{
    std::wstring w = Wide(PathAt(dirfd, name).c_str());
    return (flags & AT_REMOVEDIR) ? _wrmdir(w.c_str()) : _wunlink(w.c_str());
}

int movrel_renameat(int fromDir, const char* from, int toDir, const char* to)
{
    return movrel_rename(PathAt(fromDir, from).c_str(), PathAt(toDir, to).c_str());
}

int movrel_linkat(int, const char*, int, const char*, int)
{
    errno = EOPNOTSUPP;
    return -1;
}

int movrel_symlinkat(const char*, int, const char*)
{
    errno = EOPNOTSUPP;
    return -1;
}

long movrel_fpathconf(int, int name)
{
    // The same limits hold for any descriptor; other queries answer -1.
    return name == _PC_NAME_MAX ? 255 : name == _PC_PATH_MAX ? 32767 : -1;
}

int movrel_stat(const char* path, struct movrel_stat* st)
{
    std::wstring w = Wide(path);
    // _wstat64 refuses a trailing separator on anything but a root
    while (w.size() > 3 && (w.back() == L'/' || w.back() == L'\\'))
        w.pop_back();
    struct _stat64 s;
    if (_wstat64(w.c_str(), &s) != 0)
        return -1;
    Fill(s, st);
    return 0;
}

int movrel_fstat(int fd, struct movrel_stat* st)
{
    if (const std::string* folder = FolderOf(fd))
        return movrel_stat(folder->c_str(), st);
    struct _stat64 s;
    if (_fstat64(fd, &s) != 0)
        return -1;
    Fill(s, st);
    return 0;
}

int movrel_open(const char* path, int flags, int mode)
{
    if (flags & O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (flags & O_DIRECTORY)
        return OpenFolder(path);
    flags &= ~O_NOFOLLOW;
    int fd = -1;
    // Only the owner-write bit matters: 0644 gives a writable file and 0444 a read-only one.
    int pmode = (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
    // _SH_DENYNO lets other handles share the file, and _O_NOINHERIT keeps the descriptor from
    // child processes; the runtime's error code becomes errno.
    errno_t e = _wsopen_s(&fd, Wide(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, pmode);
    if (e != 0) {
        errno = e;
        return -1;
    }
    return fd;
}

int movrel_mkdir(const char* path, int)
{
    return _wmkdir(Wide(path).c_str());
}

int movrel_unlink(const char* path)
{
    return _wunlink(Wide(path).c_str());
}

int movrel_rename(const char* from, const char* to)
{
    // Replaces an existing target and lets the move cross volumes by copying.
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        return 0;
    errno = ErrnoFromWin(GetLastError());
    return -1;
}

int movrel_mkstemp(char* templ)
{
    size_t len = std::char_traits<char>::length(templ);
    // The last six characters are overwritten whatever they are; a template shorter than six fails
    // with EINVAL.
    if (len < 6) {
        errno = EINVAL;
        return -1;
    }
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Seeded once per process from the tick count and process id; each character advances the
    // generator and takes its high bits modulo 36.
    static unsigned long long seed = GetTickCount64() ^ (unsigned long long)GetCurrentProcessId() << 20;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (size_t i = len - 6; i < len; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            templ[i] = kChars[(seed >> 33) % 36];
        }
        int fd = -1;
        errno_t e = _wsopen_s(&fd, Wide(templ).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                              _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (e == 0)
            return fd;
        // Only a name collision retries, up to 1000 times; any other error returns at once.
        if (e != EEXIST) {
            errno = e;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

int movrel_chdir(const char* path)
{
    return _wchdir(Wide(path).c_str());
}

char* movrel_getcwd(char* buf, size_t size)
{
    // With a null buffer _wgetcwd allocates one, which is freed after conversion.
    wchar_t* w = _wgetcwd(nullptr, 0);
    if (!w)
        return nullptr;
    std::string s = Narrow(w);
    free(w);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    // The buffer needs room for the terminator: a 10-character folder needs size 11.
    if (s.size() + 1 > size) {
        errno = ERANGE;
        return nullptr;
    }
    s.copy(buf, s.size());
    buf[s.size()] = '\0';
    return buf;
}

int movrel_readlink(const char*, char*, size_t)
{
    errno = EINVAL;
    return -1;
}

int movrel_utimensat(int dirfd, const char* name, const struct timespec times[2], int)
{
    const std::string full = PathAt(dirfd, name);
    const char* path = full.c_str();
    struct movrel_stat st;
    if (movrel_stat(path, &st) != 0)
        return -1;
    struct __utimbuf64 t;
    // Only seconds are applied; an omitted time takes the file's present modification time.
    t.actime = times[0].tv_nsec == UTIME_OMIT ? st.st_mtime : times[0].tv_sec;
    t.modtime = times[1].tv_nsec == UTIME_OMIT ? st.st_mtime : times[1].tv_sec;
    return _wutime64(Wide(path).c_str(), &t);
}

int movrel_futimens(int fd, const struct timespec times[2])
{
    if (FolderOf(fd))
        return 0;  // folder times are not kept on Windows
    struct __utimbuf64 t;
    t.actime = times[0].tv_sec;
    t.modtime = times[1].tv_sec;
    return _futime64(fd, &t);
}

int statvfs(const char* path, struct statvfs* out)
{
    ULARGE_INTEGER avail;
    if (!GetDiskFreeSpaceExW(Wide(path).c_str(), &avail, nullptr, nullptr)) {
        errno = ErrnoFromWin(GetLastError());
        return -1;
    }
    // An f_frsize of 1 makes f_bavail a byte count of the space free to the caller; no other field
    // is filled.
    out->f_bavail = avail.QuadPart;
    out->f_frsize = 1;
    return 0;
}
