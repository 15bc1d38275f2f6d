// One extracted file while it is written. It has no name until it is
// whole: an unnamed file (O_TMPFILE) where the file system allows, else a
// hidden ".movrel-XXXXXX" file in the same folder, registered so that a
// signal handler can remove it. Finish puts it in place under its name in
// one step (a link or a rename), replacing what was there (a symbolic link
// at the name is replaced, never followed); dropping the object without
// Finish leaves nothing behind and an existing file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>

namespace movrel {

class TDestFile {
public:
    // name is a single component inside the open folder dirFd, which must
    // stay open while the object lives; shown names the file in messages.
    // Throws EFileError.
    TDestFile(int dirFd, const std::string& name, const std::string& shown);
    ~TDestFile();
    TDestFile(const TDestFile&) = delete;
    TDestFile& operator=(const TDestFile&) = delete;

    // Throws EFileError when the file refuses bytes (a full disk).
    void Write(const uint8_t* data, size_t n);
    // The open file, for writers that copy into it themselves.
    int Fd() const { return fd_; }
    // Flushes the file's bytes to the disk (before Finish, for files that
    // must survive a crash whole: a copy of an archive). Throws EFileError.
    void Sync();
    // Sets the modification time (unless -1) and the mode, then gives the
    // file its name. Throws EFileError.
    void Finish(std::time_t mtime, mode_t mode);
    // Finish in two steps, for a file written on one thread and named on
    // another: the time and mode set on the open file (errors ignored, as
    // Finish ignores them), then the name given. Throws EFileError.
    void SetTimeAndMode(std::time_t mtime, mode_t mode);
    void PlaceUnderName();

    // A symbolic link named name in dirFd pointing at target, put in place
    // the same way (made under a temporary name, then renamed). Throws
    // EFileError.
    static void PlaceLink(int dirFd, const std::string& name, const std::string& target, std::time_t mtime,
                          const std::string& shown);

    // Whether unnamed files are tried at all (tests turn them off to see
    // the named fallback at work).
    static void SetUnnamedAllowed(bool allowed);

private:
    void Discard();
    std::string LinkUnderTempName();

    int dirFd_ = -1;
    int fd_ = -1;
    std::string name_;
    std::string shown_;
    std::string temp_;  // the hidden name while there is one
    int slot_ = -1;     // its registration
};

}  // namespace movrel
