// POSIX calls the engine makes, for the Windows stubs (MinGW-w64). This
// header is put in front of every source the Windows stubs compile (the
// compiler's -include), so the engine's files build unchanged. Names are
// UTF-8 throughout, as in the engine; the calls below take them to the
// system's UTF-16 functions. Files are always opened in binary mode.
//
// What Windows has no equivalent for is answered harmlessly: there are no
// symbolic links (lstat is stat), no permission bits to set (fchmod does
// nothing), and readlink fails.
#pragma once

#ifdef _WIN32

#ifndef _POSIX_THREAD_SAFE_FUNCTIONS
#define _POSIX_THREAD_SAFE_FUNCTIONS 200112L  // localtime_r
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// ---- file status ----
#undef stat
#undef fstat
#undef lstat
struct movrel_stat {
    unsigned long st_dev;
    unsigned long long st_ino;
    unsigned short st_mode;
    long long st_size;
    time_t st_mtime;
    struct timespec st_mtim;
    unsigned st_uid = 0, st_gid = 0;  // files have no owner here
};
int movrel_stat(const char* path, struct movrel_stat* st);
int movrel_fstat(int fd, struct movrel_stat* st);
#define stat movrel_stat
#define fstat movrel_fstat
#define lstat movrel_stat
#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif

// ---- opening, naming, removing ----
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
int movrel_open(const char* path, int flags, int mode = 0666);
int movrel_mkdir(const char* path, int mode);
int movrel_unlink(const char* path);
int movrel_rename(const char* from, const char* to);  // replaces an existing file
int movrel_mkstemp(char* templ);
int movrel_chdir(const char* path);
char* movrel_getcwd(char* buf, size_t size);  // with '/' separators
int movrel_readlink(const char* path, char* buf, size_t size);
#define open(...) movrel_open(__VA_ARGS__)
#define mkdir(p, m) movrel_mkdir(p, m)
#define unlink(p) movrel_unlink(p)
#define rename(a, b) movrel_rename(a, b)
#define mkstemp(t) movrel_mkstemp(t)
#define chdir(p) movrel_chdir(p)
#define getcwd(b, n) movrel_getcwd(b, n)
#define readlink(p, b, n) movrel_readlink(p, b, n)

#undef lseek
#define lseek(fd, off, whence) _lseeki64(fd, off, whence)
#define fsync(fd) _commit(fd)

// ---- times and modes ----
#ifndef AT_FDCWD
#define AT_FDCWD (-100)
#endif
#ifndef UTIME_OMIT
#define UTIME_OMIT ((1l << 30) - 2l)
#endif
int movrel_utimensat(int dirfd, const char* path, const struct timespec times[2], int flags);
int movrel_futimens(int fd, const struct timespec times[2]);
#define utimensat movrel_utimensat
#define futimens movrel_futimens
inline int fchmod(int, int) { return 0; }
inline int fchown(int, unsigned, unsigned) { return 0; }

// ---- folders as descriptors ----
// Windows cannot open a folder as a file descriptor. A folder opened with
// O_DIRECTORY is answered with a number of its own that stands for the
// folder's path; the *at calls below join that path with the name. There
// are no unnamed files (O_TMPFILE fails, so callers take their named
// fallback), no hard or symbolic links, and no signals beyond the C ones.
#define O_DIRECTORY 0x1000000
#define O_NOFOLLOW 0x2000000
#define O_TMPFILE 0x4000000
#ifndef AT_SYMLINK_NOFOLLOW
#define AT_SYMLINK_NOFOLLOW 0x100
#endif
#ifndef AT_REMOVEDIR
#define AT_REMOVEDIR 0x200
#endif
#ifndef AT_SYMLINK_FOLLOW
#define AT_SYMLINK_FOLLOW 0x400
#endif
#ifndef AT_EMPTY_PATH
#define AT_EMPTY_PATH 0x1000
#endif
#ifndef S_IFLNK
#define S_IFLNK 0xA000
#endif
#ifndef _PC_NAME_MAX
#define _PC_NAME_MAX 3
#endif
#ifndef _PC_PATH_MAX
#define _PC_PATH_MAX 4
#endif
int movrel_openat(int dirfd, const char* name, int flags, int mode = 0666);
int movrel_close(int fd);
int movrel_mkdirat(int dirfd, const char* name, int mode);
int movrel_fstatat(int dirfd, const char* name, struct movrel_stat* st, int flags);
int movrel_unlinkat(int dirfd, const char* name, int flags);
int movrel_renameat(int fromDir, const char* from, int toDir, const char* to);
int movrel_linkat(int, const char*, int, const char*, int);
inline int movrel_link(const char*, const char*)
{
    errno = EOPNOTSUPP;
    return -1;
}
#define link(a, b) movrel_link(a, b)
int movrel_symlinkat(const char*, int, const char*);
long movrel_fpathconf(int fd, int name);
#define openat(...) movrel_openat(__VA_ARGS__)
#define close(fd) movrel_close(fd)
#define mkdirat(d, n, m) movrel_mkdirat(d, n, m)
#define fstatat(d, n, s, f) movrel_fstatat(d, n, s, f)
#define unlinkat(d, n, f) movrel_unlinkat(d, n, f)
#define renameat(a, b, c, d) movrel_renameat(a, b, c, d)
#define linkat(a, b, c, d, e) movrel_linkat(a, b, c, d, e)
#define symlinkat(a, b, c) movrel_symlinkat(a, b, c)
#define fpathconf(fd, n) movrel_fpathconf(fd, n)
inline int geteuid() { return 1; }

// ---- signals: the C ones only ----
#include <csignal>
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SA_RESETHAND
#define SA_RESETHAND 0
#endif
#ifndef SA_RESTART
#define SA_RESTART 0
#endif
struct sigaction {
    void (*sa_handler)(int);
    int sa_flags;
    int sa_mask;
};
inline int sigemptyset(int* set)
{
    *set = 0;
    return 0;
}
inline int sigaction(int sig, const struct sigaction* act, struct sigaction*)
{
    if (sig == SIGHUP)
        return 0;
    return ::signal(sig, act->sa_handler) == SIG_ERR ? -1 : 0;
}

#endif  // _WIN32
