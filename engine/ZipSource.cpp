/*
 * Opens a file about to be added and sorts it into an outcome: a name ending in "/" must be a
 * folder, a link under storeLinks has its target read, and any other name must be a regular file,
 * which is opened for reading. A file over maxSize is marked TooLarge and its descriptor is
 * closed. ReadSourceBytes and RestartSource then work on that descriptor, retrying interrupted
 * reads and throwing EFileError on any other failure.
 */
#include "ZipSource.h"

#include "DirSearch.h"
#include "EngineErrors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace movrel {

namespace {

TZipSource Failure(std::string why)
{
    TZipSource s;
    s.outcome = TZipSource::Failed;
    s.error = std::move(why);
    return s;
}

}  // namespace

TZipSource OpenZipSource(const std::string& name, bool storeLinks, uint64_t maxSize)
{
    TZipSource s;
    s.folder = !name.empty() && name.back() == '/';
    // lstat keeps a link as itself; stat follows it, so without storeLinks a link to a folder is
    // treated as a folder.
    if ((storeLinks ? ::lstat(name.c_str(), &s.st) : ::stat(name.c_str(), &s.st)) != 0)
        return Failure(std::strerror(errno));
    s.link = S_ISLNK(s.st.st_mode);
    if (S_ISDIR(s.st.st_mode) != s.folder) {
        if (s.folder)
            return Failure("not a folder");
        s.outcome = TZipSource::PassedOver;  // folders are found through patterns
        return s;
    }
    if (!s.folder && !s.link && !S_ISREG(s.st.st_mode))
        return Failure(std::string(FileKindName(s.st.st_mode)) + ", not a regular file");  // never opened: it could block
    if (s.link) {
        // The buffer is one byte longer than the size lstat gave, and at least 256 bytes, so a
        // result that fills it shows the link grew after lstat.
        std::vector<char> buf(size_t(std::max<off_t>(s.st.st_size, 255)) + 1);
        ssize_t n = ::readlink(name.c_str(), buf.data(), buf.size());
        if (n < 0 || size_t(n) >= buf.size())
            return Failure(n < 0 ? std::strerror(errno) : "the link changed while it was read");
        s.linkTarget.assign(buf.data(), size_t(n));
        s.st.st_size = n;
    } else if (!s.folder) {
        // not blocking on open: a file replaced by a named pipe meanwhile is refused below
        s.file = std::make_unique<TFd>(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        const int fd = s.file->Get();
        if (fd < 0 || ::fstat(fd, &s.st) != 0)
            return Failure(std::strerror(errno));
        if (!S_ISREG(s.st.st_mode))
            return Failure(std::string(FileKindName(s.st.st_mode)) + ", not a regular file");
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    // An oversized file keeps its stat data, but its descriptor is closed.
    if (uint64_t(s.st.st_size) > maxSize) {
        s.outcome = TZipSource::TooLarge;
        s.file.reset();
    }
    s.size = s.folder ? 0 : s.st.st_size;
    return s;
}

size_t ReadSourceBytes(int fd, uint8_t* buf, size_t max, const std::string& name)
{
    for (;;) {
        ssize_t n = ::read(fd, buf, max);
        if (n >= 0)
            return size_t(n);
        if (errno != EINTR)
            throw EFileError(SystemErrorText("Cannot read file", name, errno));
    }
}

void RestartSource(int fd, const std::string& name)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        throw EFileError(SystemErrorText("Cannot read file", name, errno));
}

}  // namespace movrel
