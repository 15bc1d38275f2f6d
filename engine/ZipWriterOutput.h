// TZipOutputFile: the file a new or rewritten archive is written into, and
// its atomic replacement of the target file.
//
// The file is a TDestFile made in a temporary folder: unnamed where the
// file system allows, so a process killed while writing leaves nothing
// behind. It gets a name only when it is committed: flushed to disk, given
// the target's permissions and renamed over the target in one step (copied
// beside the target first when the temporary folder lies on another file
// system). At no moment is the target half-written. A target reached
// through symbolic links is replaced where the links lead.
#pragma once

#include "DestFile.h"
#include "Fd.h"
#include "LFNFileStream.h"

#include <functional>
#include <memory>
#include <string>

namespace movrel {

class TZipOutputFile {
public:
    // An empty output file in dir (the current folder when empty). Throws
    // EFileError when none can be made.
    explicit TZipOutputFile(const std::string& dir);
    // Discards the file when it was not committed.
    ~TZipOutputFile();
    TZipOutputFile(const TZipOutputFile&) = delete;
    TZipOutputFile& operator=(const TZipOutputFile&) = delete;

    // Its messages name the file "<folder>/(temporary file)".
    TLFNFileStream& Stream() { return *stream_; }

    // Cuts the file at length and puts it in place of target (see above
    // and TDestFile::Replace): the permissions of an existing target are
    // kept (its owner and group too where the system allows); a new target
    // gets 0666 less the umask; the modification time is now. Throws
    // EFileError; the target is then unchanged and no temporary name is
    // left behind. beforeReplace, when given, runs with the real target's
    // path just before the file takes an existing target's place (the new
    // file is complete beside it then); when it throws, the target stays
    // as it is.
    void Commit(const std::string& target, int64_t length,
                const std::function<void(const std::string& real)>& beforeReplace = {});

    // Closes and removes the file (nothing happens after Commit).
    void Discard() noexcept;

private:
    TFd folder_;  // the temporary folder, open while the file may have a name there
    std::unique_ptr<TDestFile> file_;
    std::unique_ptr<TLFNFileStream> stream_;  // writes through its own descriptor of file_
};

// The file a path leads to after following symbolic links (also when the
// last link dangles); the path itself when it is not a link.
std::string ResolveLinks(const std::string& path);

}  // namespace movrel
