// TEntryPacker: compresses the files of an add on worker threads, ahead
// of their turn, while the writer puts the finished entries into the
// archive one by one in their order. The files are opened ahead on the
// writer's thread (nothing is raised there: what went wrong is told when
// the file's turn comes), each worker compresses one file into a
// TSpillBuffer, and at most twice as many files as there are threads are
// open or waiting, which bounds the memory. The compressed bytes are the
// ones the writer's own thread would make: each entry starts from an empty
// window, and the encryption and the headers are left to the writer.
#pragma once

#include "OrderedWorkers.h"
#include "SpillBuffer.h"
#include "ZipSource.h"
#include "deflate/Deflater.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace movrel {

// One file as a worker made it.
struct TPackedFile {
    TDeflateResult result;      // CRC, input size, method, flags of the data
    uint64_t bytesCounted = 0;  // input bytes the compressor reported as read
    std::unique_ptr<TSpillBuffer> data;
    std::exception_ptr error;   // a read error, raised when the file's turn comes
};

class TEntryPacker {
public:
    struct TSettings {
        int level = 6;
        bool storeOnly = false;   // the bytes as they are, not deflated
        bool storeLinks = false;  // see OpenZipSource
        uint64_t maxSize = 0;     // see OpenZipSource
        std::string tempDir;      // where data beyond memoryLimit wait
        size_t memoryLimit = size_t(8) << 20;
    };
    struct TFile {
        int item;          // the caller's number for it
        std::string name;  // its path
    };

    // files: in the order the writer takes them.
    TEntryPacker(unsigned threads, TSettings settings, std::vector<TFile> files);
    // Stops the workers (a running compression ends at its next read).
    ~TEntryPacker();
    TEntryPacker(const TEntryPacker&) = delete;
    TEntryPacker& operator=(const TEntryPacker&) = delete;

    // Makes the next file the current one and answers its source; item
    // must be the next in the order (std::logic_error otherwise).
    TZipSource& Begin(int item);
    // Input bytes the current file's compression has read so far.
    uint64_t BytesRead() const;
    // Whether the current file's data are there within wait.
    bool Ready(std::chrono::milliseconds wait) const;
    // The current file's data; what its worker threw is thrown here.
    TPackedFile Finish();
    // The current file is not stored: its work stops and is dropped.
    void Drop();

private:
    struct TJobState {
        std::atomic<uint64_t> bytesRead{0};
        std::atomic<bool> abandon{false};
    };
    struct TQueued {
        int item;
        TZipSource source;
        std::shared_ptr<TJobState> state;
        bool hasJob = false;
    };
    class TDeflaterPool {
    public:
        std::unique_ptr<TDeflater> Take();
        void Give(std::unique_ptr<TDeflater> deflater);

    private:
        std::mutex mutex_;
        std::vector<std::unique_ptr<TDeflater>> free_;
    };

    void FillAhead();
    void Pop();
    TPackedFile Pack(int fd, const std::string& name, TJobState& state);
    void StoreCopy(int fd, const std::string& name, TPackedFile& packed);

    const TSettings settings_;
    const std::vector<TFile> files_;
    const size_t ahead_;
    size_t next_ = 0;  // the next file to open
    std::deque<TQueued> queue_;
    bool begun_ = false;  // the front of queue_ is the current file
    std::atomic<bool> stopping_{false};
    TDeflaterPool deflaters_;
    TOrderedWorkers<TPackedFile> workers_;  // last: stopped first
};

}  // namespace movrel
