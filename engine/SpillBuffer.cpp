/*
 * Keeps written bytes in a vector until they would pass the limit, then moves them into a
 * temporary file. From then on the vector is a staging area, flushed to the file every 1 MiB.
 * ReadBack replays the file from offset zero, then the staged tail.
 */
#include "SpillBuffer.h"

#include "EngineErrors.h"
#include "FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace movrel {

namespace {

// Also the smallest memory limit and the largest piece ReadBack hands out.
constexpr size_t kStage = 1 << 20;  // bytes gathered before a write to the file

int UnnamedFile(const std::string& dir)
{
#ifdef O_TMPFILE
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    std::string name = TempFileName(dir, "QZS");
    int fd2 = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    // errno is saved before unlink can overwrite it.
    int err = errno;
    ::unlink(name.c_str());
    if (fd2 < 0)
        throw EFileError(SystemErrorText("Cannot create file", name, err));
    return fd2;
}

}  // namespace

// A limit below one stage is raised to it, so a memoryLimit of 0 holds 1 MiB.
TSpillBuffer::TSpillBuffer(size_t memoryLimit, std::string tempDir)
    : limit_(std::max<size_t>(memoryLimit, kStage)), tempDir_(std::move(tempDir))
{
}

uint64_t TSpillBuffer::MemoryBound(size_t memoryLimit)
{
    return std::max<size_t>(memoryLimit, kStage);
}

void TSpillBuffer::Write(const uint8_t* data, size_t n)
{
    // Tested before the insert, so the bytes that would pass the limit land in the stage, not in
    // memory.
    if (!file_ && memory_.size() + n > limit_)
        MoveToFile();
    memory_.insert(memory_.end(), data, data + n);
    size_ += n;
    if (file_ && memory_.size() >= kStage)
        FlushStage();
}

void TSpillBuffer::Clear()
{
    memory_.clear();
    file_.reset();
    size_ = 0;
}

void TSpillBuffer::MoveToFile()
{
    file_ = std::make_unique<TFd>(UnnamedFile(tempDir_));
    FlushStage();
    // Gives back the capacity grown towards the limit and keeps one stage's worth for the writes
    // that follow.
    memory_.shrink_to_fit();
    memory_.reserve(kStage);
}

void TSpillBuffer::FlushStage()
{
    const uint8_t* p = memory_.data();
    for (size_t left = memory_.size(); left > 0;) {
        ssize_t put = ::write(file_->Get(), p, left);
        if (put < 0 && errno == EINTR)
            continue;
        // A write that puts no bytes is reported as a full disk.
        if (put <= 0)
            throw EFileError(SystemErrorText("Cannot write file", tempDir_ + "/(temporary file)",
                                             put < 0 ? errno : ENOSPC));
        p += put;
        left -= size_t(put);
    }
    memory_.clear();
}

void TSpillBuffer::ReadBack(const std::function<void(const uint8_t* data, size_t n)>& sink)
{
    if (file_) {
        std::vector<uint8_t> block(kStage);
        // The file is read from offset zero until pread returns no bytes.
        for (off_t pos = 0;;) {
            ssize_t got = ::pread(file_->Get(), block.data(), block.size(), pos);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw EFileError(SystemErrorText("Cannot read file", tempDir_ + "/(temporary file)", errno));
            if (got == 0)
                break;
            sink(block.data(), size_t(got));
            pos += got;
        }
    }
    // Then come the staged bytes not yet flushed, or all of them when there is no file.
    for (size_t at = 0; at < memory_.size(); at += kStage)
        sink(memory_.data() + at, std::min(kStage, memory_.size() - at));
}

}  // namespace movrel
