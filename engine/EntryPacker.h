// TEntryPacker: opens, reads and compresses the files of an add on worker
// threads, ahead of their turn, while the writer puts the finished entries
// into the archive one by one in their order. Each job opens its file (as
// OpenZipSource finds it), tells what it found as soon as it knows, reads
// and compresses the file into a TSpillBuffer and closes it again: a file
// is open only inside its job. Many files wait ahead (so that the workers
// go on while the writer's thread is elsewhere), but a job starts only
// while the data finished and not yet taken, plus a full buffer for each
// job running, stay within twice as many buffers as there are threads:
// the memory stays bounded whatever the file sizes.
// Nothing is raised on a worker: what went wrong with a file is told by
// the writer when the file's turn comes. The compressed bytes are the ones
// the writer's own thread would make: each entry starts from an empty
// window, and the encryption and the headers are left to the writer.
#pragma once

#include "OrderedWorkers.h"
#include "SpillBuffer.h"
#include "ZipSource.h"
#include "deflate/Deflater.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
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

    // Makes the next file the current one and answers its source (file is
    // null: the job holds the file) once its job has opened it; item must
    // be the next in the order (std::logic_error otherwise). whileWaiting
    // is called every 50 ms until then (it may throw to give up: the
    // packer is then only fit to be destroyed).
    const TZipSource& Begin(int item, const std::function<void()>& whileWaiting);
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
        // set once by the job, read by the writer after opened
        std::mutex mutex;
        std::condition_variable openedSignal;
        bool opened = false;
        TZipSource source;
        std::exception_ptr openError;  // OpenZipSource itself failed
    };
    struct TQueued {
        int item;
        std::shared_ptr<TJobState> state;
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
    void Taken(const TPackedFile& packed);
    bool WaitForRoom(size_t order);
    void Finished(uint64_t memoryHeld);
    // order: the file's place among files_
    TPackedFile Job(const std::string& name, size_t order, TJobState& state);
    std::unique_ptr<TFd> Open(const std::string& name, TJobState& state);
    TPackedFile Pack(int fd, const std::string& name, TJobState& state);
    void StoreCopy(int fd, const std::string& name, TPackedFile& packed);

    const TSettings settings_;
    const std::vector<TFile> files_;
    const size_t ahead_;        // jobs submitted and not taken, at most
    const uint64_t jobMemory_;  // the memory one job's data may hold
    const uint64_t memoryBound_;
    std::mutex memoryMutex_;
    std::condition_variable memoryFreed_;
    unsigned running_ = 0;       // jobs reading or compressing
    uint64_t finishedBytes_ = 0;  // memory held by data finished and not taken
    size_t taken_ = 0;            // files the writer is done with (under memoryMutex_)
    size_t next_ = 0;  // the next file to give a job
    std::deque<TQueued> queue_;
    bool begun_ = false;  // the front of queue_ is the current file
    std::atomic<bool> stopping_{false};
    TDeflaterPool deflaters_;
    TOrderedWorkers<TPackedFile> workers_;  // last: stopped first
};

}  // namespace movrel
