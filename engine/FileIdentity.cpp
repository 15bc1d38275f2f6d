/*
 * Reads a file's identity with stat or fstat; a failed call or a negative descriptor yields the
 * default identity, whose size of -1 reads as absent.
 */
#include "FileIdentity.h"

#include <sys/stat.h>

namespace movrel {

namespace {

TFileIdentity FromStat(const struct stat& st)
{
    TFileIdentity id;
    id.dev = uint64_t(st.st_dev);
    id.ino = uint64_t(st.st_ino);
    id.size = int64_t(st.st_size);
    // Nanoseconds since the epoch: 3 s and 5 ns give 3000000005.
    id.mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

}  // namespace

TFileIdentity TFileIdentity::OfPath(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? FromStat(st) : TFileIdentity();
}

TFileIdentity TFileIdentity::OfDescriptor(int fd)
{
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 ? FromStat(st) : TFileIdentity();
}

}  // namespace movrel
