// TSpillBuffer: bytes kept in memory up to a limit and in a temporary file
// beyond it, then handed back in the order they came. A worker that
// compresses an entry ahead of its turn writes into one, so the memory a
// waiting entry holds stays bounded whatever its size. The temporary file
// never has a name (an unnamed file, or one removed as soon as it is
// open): nothing is left behind, however the program ends.
#pragma once

#include "Fd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace movrel {

class TSpillBuffer {
public:
    // memoryLimit: bytes held in memory before the rest goes to a file in tempDir.
    TSpillBuffer(size_t memoryLimit, std::string tempDir);
    TSpillBuffer(const TSpillBuffer&) = delete;
    TSpillBuffer& operator=(const TSpillBuffer&) = delete;

    // Throws EFileError when the temporary file cannot be made or written.
    void Write(const uint8_t* data, size_t n);
    uint64_t Size() const { return size_; }
    // The memory the bytes held here take (the rest is in the file).
    uint64_t MemoryHeld() const { return memory_.capacity(); }
    // The most memory a buffer made with this memoryLimit holds.
    static uint64_t MemoryBound(size_t memoryLimit);
    bool InFile() const { return file_ != nullptr; }
    // Drops everything written so far.
    void Clear();
    // Hands every byte back in order, in pieces of at most 1 MiB.
    void ReadBack(const std::function<void(const uint8_t* data, size_t n)>& sink);

private:
    void MoveToFile();
    void FlushStage();

    size_t limit_;
    std::string tempDir_;
    std::vector<uint8_t> memory_;  // everything, or (with a file) what waits to be written to it
    std::unique_ptr<TFd> file_;
    uint64_t size_ = 0;
};

}  // namespace movrel
