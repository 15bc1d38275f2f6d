// One file while it is written: an extracted file, a copy, a new archive.
// It has no name until it is whole: an unnamed file (O_TMPFILE) where the
// file system allows, else a hidden ".movrel-XXXXXX" file in the same
// folder, registered so that a signal handler can remove it. Finish (or
// Replace) puts it in place under its name in one step (a link or a
// rename), replacing what was there (a symbolic link at the name is
// replaced, never followed); dropping the object without either leaves
// nothing behind and an existing file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <sys/stat.h>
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

    // A file for reading and writing made in the open folder workDirFd (a
    // temporary folder, perhaps on another file system than the file's
    // final place), which must stay open while the object lives; Replace
    // gives it its name. shown names it in messages. Throws EFileError.
    TDestFile(int workDirFd, const std::string& shown);
    // Copies what is left to read of the open file fd into this one;
    // sourceShown names fd in messages. Throws EFileError.
    void CopyFrom(int fd, const std::string& sourceShown);
    // Runs in Replace just before the rename replaces a file at the name
    // (not when the name is free). When it throws, that file stays as it
    // was and no temporary name is left.
    void SetBeforeReplace(std::function<void()> hook) { beforeReplace_ = std::move(hook); }
    // Puts the file in place as name in the open folder dirFd the way a
    // document is saved: with the mode, owner and group of the file it
    // replaces (owner and group where the system allows), or 0666 less the
    // umask at a new name; modified now; flushed to the disk before it
    // takes the name and the folder after. On the same file system the
    // file itself is renamed into place; from another one a copy made
    // beside the name is. shown names the target in messages. Throws
    // EFileError: the file at the name is then as it was and nothing is
    // left beside it. Either way this file is gone afterwards.
    void Replace(int dirFd, const std::string& name, const std::string& shown);

    // A symbolic link named name in dirFd pointing at target, put in place
    // the same way (made under a temporary name, then renamed). Throws
    // EFileError.
    static void PlaceLink(int dirFd, const std::string& name, const std::string& target, std::time_t mtime,
                          const std::string& shown);

    // Whether unnamed files are tried at all (tests turn them off to see
    // the named fallback at work).
    static void SetUnnamedAllowed(bool allowed);

private:
    void Create(int access);
    void Discard();
    std::string LinkUnderTempName();
    // Replace's steps: the file under a fresh hidden name in dirFd (false
    // when it cannot be named there: another file system); the
    // attributes, the flush and the rename over name.
    bool HiddenNameIn(int dirFd);
    bool PutInPlace(int dirFd, const std::string& name, const std::string& shown, const struct stat* replaced);

    int dirFd_ = -1;
    int fd_ = -1;
    std::string name_;
    std::string shown_;
    std::string temp_;  // the hidden name while there is one
    int slot_ = -1;     // its registration
    std::function<void()> beforeReplace_;
};

}  // namespace movrel
