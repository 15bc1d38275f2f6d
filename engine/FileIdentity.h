// What tells one file from another on this system: the device and inode
// (a file replaced by rename is another inode, even while the old one is
// still held open), and the size and modification time (a file rewritten
// in place).
#pragma once

#include <cstdint>
#include <string>

namespace movrel {

struct TFileIdentity {
    uint64_t dev = 0, ino = 0;
    int64_t size = -1;   // -1: no such file
    int64_t mtime = 0;   // nanoseconds since the epoch

    bool Exists() const { return size >= 0; }
    // Where the system gives no inode numbers (0), only size and time count.
    bool HasInode() const { return ino != 0; }
    // The same file, unchanged.
    bool operator==(const TFileIdentity& o) const
    {
        if (!HasInode() || !o.HasInode())
            return size == o.size && mtime == o.mtime;
        return dev == o.dev && ino == o.ino && size == o.size && mtime == o.mtime;
    }
    // Known to be the same file, whatever its contents now.
    bool SameFile(const TFileIdentity& o) const
    {
        return Exists() && o.Exists() && HasInode() && o.HasInode() && dev == o.dev && ino == o.ino;
    }
    // Known to be another file.
    bool OtherFile(const TFileIdentity& o) const
    {
        return !Exists() || !o.Exists() || (HasInode() && o.HasInode() && (dev != o.dev || ino != o.ino));
    }

    // The file a path names now (following links); absent when there is none.
    static TFileIdentity OfPath(const std::string& path);
    // The file an open descriptor reads, whatever its name names now.
    static TFileIdentity OfDescriptor(int fd);
};

}  // namespace movrel
