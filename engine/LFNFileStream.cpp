/*
 * A buffered stream over a POSIX file descriptor that uses a single buffer either as read-ahead or
 * as bytes waiting to be written, with mode_ telling which. filePos_ follows the kernel offset,
 * and Position() works out the logical offset from filePos_, fill_ and pos_. Moving between
 * reading and writing drops the read-ahead or flushes the pending bytes, then seeks so the kernel
 * offset matches the logical one again. Failures throw EFileError or EStreamError; Write swallows
 * file errors and returns how much it took, while WriteAll lets them through.
 */
#include "LFNFileStream.h"

#include "EngineErrors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace movrel {

// Create truncates an existing file. ReadDenyWrite uses the same flags as Read here.
TLFNFileStream::TLFNFileStream(const std::string& fileName, TOpenMode mode)
    : name_(fileName), buf_(new uint8_t[kBufferSize])
{
    int flags = O_CLOEXEC;
    const char* what = "Cannot open file";
    switch (mode) {
    case TOpenMode::Create:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        what = "Cannot create file";
        break;
    case TOpenMode::ReadDenyWrite:
    case TOpenMode::Read:
        flags |= O_RDONLY;
        break;
    case TOpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    // An empty name is reported as ENOENT without calling open.
    if (fileName.empty())
        throw EFileError(SystemErrorText(what, fileName, ENOENT));
    fd_ = ::open(fileName.c_str(), flags, 0666);
    if (fd_ < 0)
        throw EFileError(SystemErrorText(what, fileName, errno));
    // On POSIX a directory can be opened read-only, so fstat catches that case and the descriptor
    // is closed before throwing EISDIR.
    struct stat st;
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw EFileError(SystemErrorText(what, fileName, EISDIR));
    }
}

// The stream takes ownership of fd: it closes it here on failure and in the destructor. The lseek
// reads the current offset so Position() starts from it, and it fails on descriptors that cannot
// seek, such as pipes, which are then rejected.
TLFNFileStream::TLFNFileStream(int fd, const std::string& shownName)
    : name_(shownName), fd_(fd), buf_(new uint8_t[kBufferSize])
{
    const off_t at = fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) {
        const int err = fd_ < 0 ? EBADF : errno;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        throw EFileError(SystemErrorText("Cannot open file", shownName, err));
    }
    filePos_ = at;
}

TLFNFileStream::~TLFNFileStream()
{
    // Any error from this final flush is lost.
    try {
        FlushWrite();
    } catch (...) {
        // a destructor cannot report; callers that care call Flush first
    }
    if (fd_ >= 0)
        ::close(fd_);
}

// Writes every pending byte, retrying after EINTR. A write that returns 0 is treated as ENOSPC.
void TLFNFileStream::FlushWrite()
{
    if (mode_ != Mode::Writing || fill_ == 0) {
        if (mode_ == Mode::Writing)
            mode_ = Mode::Unknown;
        return;
    }
    size_t done = 0;
    while (done < fill_) {
        ssize_t n = ::write(fd_, buf_.get() + done, fill_ - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int err = n < 0 ? errno : ENOSPC;
            // keep what was not written so a retry is possible; report
            std::copy(buf_.get() + done, buf_.get() + fill_, buf_.get());
            fill_ -= done;
            pos_ = pos_ > done ? pos_ - done : 0;
            filePos_ += int64_t(done);
            throw EFileError(SystemErrorText("Cannot write file", name_, err));
        }
        done += size_t(n);
    }
    filePos_ += int64_t(fill_);
    // Example: a Seek set pos_ to 20 with fill_ 100. All 100 bytes are written, so back is 80 and
    // the lseek returns the kernel offset to old filePos_ + 20, which is the logical position.
    const size_t back = fill_ - pos_;  // the logical position was moved back into what was pending
    fill_ = pos_ = 0;
    mode_ = Mode::Unknown;
    if (back > 0) {
        off_t r = ::lseek(fd_, filePos_ - int64_t(back), SEEK_SET);
        if (r < 0)
            throw EStreamError("Seek error");
        filePos_ = r;
    }
}

// Returns fewer than count only at end of file. Any pending write is flushed first so the kernel
// offset matches the data about to be read.
size_t TLFNFileStream::Read(void* buffer, size_t count)
{
    if (mode_ == Mode::Writing)
        FlushWrite();
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (mode_ == Mode::Reading && pos_ < fill_) {
            size_t n = std::min(count - done, fill_ - pos_);
            std::copy(buf_.get() + pos_, buf_.get() + pos_ + n, out + done);
            pos_ += n;
            done += n;
            continue;
        }
        mode_ = Mode::Unknown;
        fill_ = pos_ = 0;
        size_t want = count - done;
        ssize_t n;
        // Large requests go straight into the caller's buffer, because filling the internal buffer
        // would only add a copy.
        if (want >= kBufferSize) {
            do n = ::read(fd_, out + done, want); while (n < 0 && errno == EINTR);
            if (n < 0)
                throw EFileError(SystemErrorText("Cannot read file", name_, errno));
            if (n == 0)
                break;
            filePos_ += n;
            done += size_t(n);
            continue;
        }
        do n = ::read(fd_, buf_.get(), kBufferSize); while (n < 0 && errno == EINTR);
        if (n < 0)
            throw EFileError(SystemErrorText("Cannot read file", name_, errno));
        if (n == 0)
            break;
        filePos_ += n;
        fill_ = size_t(n);
        mode_ = Mode::Reading;
    }
    return done;
}

size_t TLFNFileStream::Write(const void* buffer, size_t count)
{
    size_t done = 0;
    try {
        DoWrite(static_cast<const uint8_t*>(buffer), count, done);
    } catch (const EFileError&) {
    }
    return done;
}

void TLFNFileStream::WriteAll(const void* buffer, size_t count)
{
    size_t done = 0;
    DoWrite(static_cast<const uint8_t*>(buffer), count, done);
}

// done counts every byte accepted, including bytes only buffered. Write reads it after a failure
// to report partial progress.
void TLFNFileStream::DoWrite(const uint8_t* in, size_t count, size_t& done)
{
    if (mode_ == Mode::Reading) {
        // drop the read-ahead: the file position goes back to the logical one
        int64_t logical = Position();
        mode_ = Mode::Unknown;
        fill_ = pos_ = 0;
        off_t r = ::lseek(fd_, logical, SEEK_SET);
        if (r < 0)
            throw EStreamError("Seek error");
        filePos_ = r;
    }
    while (done < count) {
        // With nothing pending, a chunk of at least kBufferSize is written directly, skipping the
        // buffer.
        if (fill_ == 0 && count - done >= kBufferSize) {
            ssize_t n = ::write(fd_, in + done, count - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw EFileError(SystemErrorText("Cannot write file", name_, n < 0 ? errno : ENOSPC));
            filePos_ += n;
            done += size_t(n);
            continue;
        }
        mode_ = Mode::Writing;
        size_t n = std::min(count - done, kBufferSize - pos_);
        std::copy(in + done, in + done + n, buf_.get() + pos_);
        pos_ += n;
        // After a Seek back inside the pending bytes, writing overwrites them without cutting off
        // the later pending data.
        fill_ = std::max(fill_, pos_);
        done += n;
        if (pos_ == kBufferSize)
            FlushWrite();
    }
}

int64_t TLFNFileStream::Position() const
{
    if (mode_ == Mode::Reading)
        return filePos_ - int64_t(fill_ - pos_);
    if (mode_ == Mode::Writing)
        return filePos_ + int64_t(pos_);
    return filePos_;
}

int64_t TLFNFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t target;
    switch (origin) {
    case TSeekOrigin::Begin:
        target = offset;
        break;
    case TSeekOrigin::Current:
        target = Position() + offset;
        break;
    case TSeekOrigin::End:
        // Only the magnitude of offset counts, so both 10 and -10 mean ten bytes before the end.
        target = Size() - (offset < 0 ? -offset : offset);
        break;
    default:
        throw EStreamError("Invalid seek origin (" + std::to_string(int(origin)) + ")");
    }
    // Targets before the start are clamped to 0.
    if (target < 0)
        target = 0;
    if (target == Position())
        return target;
    // The target lies within the bytes already read ahead, so only pos_ moves.
    if (mode_ == Mode::Reading && target >= filePos_ - int64_t(fill_) && target <= filePos_) {
        // inside the read-ahead: no system call
        pos_ = size_t(target - (filePos_ - int64_t(fill_)));
        return target;
    }
    if (mode_ == Mode::Writing && target >= filePos_ && target <= filePos_ + int64_t(fill_)) {
        // inside what waits to be written (a header written again over its
        // first version): no system call
        pos_ = size_t(target - filePos_);
        return target;
    }
    // The pending bytes must reach the file before the kernel offset moves. A write failure here
    // is reported as a seek error.
    if (mode_ == Mode::Writing) {
        try {
            FlushWrite();
        } catch (const EFileError&) {
            throw EStreamError("Seek error");
        }
    }
    mode_ = Mode::Unknown;
    fill_ = pos_ = 0;
    off_t r = ::lseek(fd_, target, SEEK_SET);
    if (r < 0)
        throw EStreamError("Seek error");
    filePos_ = r;
    return target;
}

// Pending bytes that extend past the file's current end count toward the size.
int64_t TLFNFileStream::Size()
{
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        throw EFileError(SystemErrorText("Cannot read file", name_, errno));
    int64_t size = st.st_size;
    if (mode_ == Mode::Writing && filePos_ + int64_t(fill_) > size)
        size = filePos_ + int64_t(fill_);
    return size;
}

void TLFNFileStream::Flush(bool durable)
{
    FlushWrite();
    // durable also forces the data to storage with fsync.
    if (durable && ::fsync(fd_) != 0)
        throw EFileError(SystemErrorText("Cannot write file", name_, errno));
}

// Returns 0 when fstat fails rather than throwing.
std::time_t TLFNFileStream::ModTime()
{
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        return 0;
    return st.st_mtime;
}

}  // namespace movrel
