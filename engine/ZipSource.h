// TZipSource: a file about to be added, as it is found on disk: a regular
// file (opened), a folder entry (a name ending in "/"), or a symbolic link
// stored as itself (its target read). The writer opens every file through
// OpenZipSource, on its own thread, or on the worker that then compresses
// it ahead of its turn; nothing here raises an event.
#pragma once

#include "Fd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace movrel {

struct TZipSource {
    enum TOutcome {
        Ready,       // to be stored
        Failed,      // cannot be read: error says why, the file is left out
        PassedOver,  // a folder named without a pattern: left out silently
        TooLarge     // larger than an archive can hold: the operation fails
    };
    TOutcome outcome = Ready;
    std::string error;
    bool folder = false;
    bool link = false;
    struct stat st {};
    std::string linkTarget;
    std::unique_ptr<TFd> file;  // a regular file, open for reading
    int64_t size = 0;           // bytes to store as the file is now (0 for a folder)
};

// storeLinks: a symbolic link is stored as a link, not followed.
// maxSize: the largest file an archive can take.
TZipSource OpenZipSource(const std::string& name, bool storeLinks, uint64_t maxSize);

// Reads up to max bytes; throws EFileError naming the file when the
// system refuses.
size_t ReadSourceBytes(int fd, uint8_t* buf, size_t max, const std::string& name);
// Back to the start of the file for another pass; throws EFileError.
void RestartSource(int fd, const std::string& name);

}  // namespace movrel
