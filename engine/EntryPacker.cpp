#include "EntryPacker.h"

#include "Crc32.h"
#include "EngineErrors.h"

#include <stdexcept>

namespace movrel {

namespace {

// Thrown inside a worker's reading when its work is no longer wanted.
struct TStopped {};

}  // namespace

std::unique_ptr<TDeflater> TEntryPacker::TDeflaterPool::Take()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            std::unique_ptr<TDeflater> d = std::move(free_.back());
            free_.pop_back();
            return d;
        }
    }
    return std::make_unique<TDeflater>();
}

void TEntryPacker::TDeflaterPool::Give(std::unique_ptr<TDeflater> deflater)
{
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(deflater));
}

namespace {

// Files waiting ahead per thread: enough small files to keep the workers
// busy through the writer thread's time away from the processor.
constexpr size_t kAheadPerThread = 64;

}  // namespace

TEntryPacker::TEntryPacker(unsigned threads, TSettings settings, std::vector<TFile> files)
    : settings_(std::move(settings)), files_(std::move(files)),
      ahead_(kAheadPerThread * size_t(threads < 1 ? 1 : threads)),
      jobMemory_(TSpillBuffer::MemoryBound(settings_.memoryLimit)),
      memoryBound_(2 * uint64_t(threads < 1 ? 1 : threads) * jobMemory_), workers_(threads, ahead_)
{
}

TEntryPacker::~TEntryPacker()
{
    {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        stopping_ = true;
    }
    memoryFreed_.notify_all();
}

// On a worker, before a job reads: waits until the job's buffer fits in
// the bound, unless the job is the one the writer takes next (which never
// waits for later ones). False when the packer stops.
bool TEntryPacker::WaitForRoom(size_t order)
{
    std::unique_lock<std::mutex> lock(memoryMutex_);
    memoryFreed_.wait(lock, [&] {
        return stopping_.load(std::memory_order_relaxed) || order == taken_ ||
               finishedBytes_ + (running_ + 1) * jobMemory_ <= memoryBound_;
    });
    if (stopping_.load(std::memory_order_relaxed))
        return false;
    ++running_;
    return true;
}

// On a worker, after a job that WaitForRoom let in: its data count as
// finished until the writer takes them.
void TEntryPacker::Finished(uint64_t memoryHeld)
{
    {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        --running_;
        finishedBytes_ += memoryHeld;
    }
    memoryFreed_.notify_all();
}

// On the writer's thread: a job's data taken (or dropped) free their room.
void TEntryPacker::Taken(const TPackedFile& packed)
{
    if (!packed.data)
        return;
    {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        finishedBytes_ -= packed.data->MemoryHeld();
    }
    memoryFreed_.notify_all();
}

void TEntryPacker::FillAhead()
{
    while (next_ < files_.size() && queue_.size() < ahead_) {
        const TFile& file = files_[next_++];
        const size_t order = next_ - 1;
        TQueued q{file.item, std::make_shared<TJobState>()};
        std::shared_ptr<TJobState> state = q.state;
        std::string name = file.name;
        workers_.Submit([this, state, name, order] { return Job(name, order, *state); });
        queue_.push_back(std::move(q));
    }
}

const TZipSource& TEntryPacker::Begin(int item, const std::function<void()>& whileWaiting)
{
    if (begun_)
        throw std::logic_error("TEntryPacker: the current file was neither finished nor dropped");
    FillAhead();
    if (queue_.empty() || queue_.front().item != item)
        throw std::logic_error("TEntryPacker: files taken out of their order");
    TJobState& state = *queue_.front().state;
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        while (!state.openedSignal.wait_for(lock, std::chrono::milliseconds(50), [&] { return state.opened; })) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
    begun_ = true;
    if (state.openError) {
        Drop();
        std::rethrow_exception(state.openError);
    }
    return state.source;
}

uint64_t TEntryPacker::BytesRead() const
{
    return queue_.front().state->bytesRead.load(std::memory_order_relaxed);
}

bool TEntryPacker::Ready(std::chrono::milliseconds wait) const
{
    return workers_.NextReady(wait);
}

void TEntryPacker::Pop()
{
    queue_.pop_front();
    begun_ = false;
    {
        std::lock_guard<std::mutex> lock(memoryMutex_);
        ++taken_;
    }
    memoryFreed_.notify_all();
}

TPackedFile TEntryPacker::Finish()
{
    const TZipSource& source = queue_.front().state->source;
    if (!begun_ || source.outcome != TZipSource::Ready || source.folder || source.link)
        throw std::logic_error("TEntryPacker: no data for this file");
    TPackedFile packed;
    try {
        packed = workers_.Next();
    } catch (...) {
        Pop();
        throw;
    }
    Taken(packed);
    Pop();
    FillAhead();  // the workers go on while this file's data are written
    if (packed.error)
        std::rethrow_exception(packed.error);
    return packed;
}

void TEntryPacker::Drop()
{
    queue_.front().state->abandon = true;
    try {
        Taken(workers_.Next());
    } catch (...) {
        // the work was not wanted: nor is what went wrong in it
    }
    Pop();
}

// On a worker: the file opened, what was found told to the writer, and
// the file's data made (for a regular file to be stored). The file is
// closed when the job ends.
TPackedFile TEntryPacker::Job(const std::string& name, size_t order, TJobState& state)
{
    if (stopping_.load(std::memory_order_relaxed) || state.abandon.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.source.outcome = TZipSource::Failed;  // never taken: the writer has given up on it
        state.opened = true;
        state.openedSignal.notify_all();
        return {};
    }
    std::unique_ptr<TFd> file = Open(name, state);
    if (!file)
        return {};
    if (!WaitForRoom(order))
        return {};
    TPackedFile packed;
    try {
        packed = Pack(file->Get(), name, state);
    } catch (...) {
        Finished(0);
        throw;
    }
    Finished(packed.data ? packed.data->MemoryHeld() : 0);
    return packed;
}

// OpenZipSource on a worker; its answer (without the open file, which is
// returned) is handed to the writer waiting in Begin.
std::unique_ptr<TFd> TEntryPacker::Open(const std::string& name, TJobState& state)
{
    TZipSource source;
    std::exception_ptr error;
    try {
        source = OpenZipSource(name, settings_.storeLinks, settings_.maxSize);
    } catch (...) {
        error = std::current_exception();
    }
    std::unique_ptr<TFd> file = std::move(source.file);
    const bool hasData = !error && source.outcome == TZipSource::Ready && file;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.source = std::move(source);
        state.openError = error;
        state.opened = true;
    }
    state.openedSignal.notify_all();
    return hasData ? std::move(file) : nullptr;
}

// On a worker: the file compressed (or, when that does not make it
// smaller or nothing is to be compressed, its bytes as they are).
TPackedFile TEntryPacker::Pack(int fd, const std::string& name, TJobState& state)
{
    TPackedFile packed;
    packed.data = std::make_unique<TSpillBuffer>(settings_.memoryLimit, settings_.tempDir);
    auto stopped = [&] {
        return stopping_.load(std::memory_order_relaxed) || state.abandon.load(std::memory_order_relaxed);
    };
    try {
        if (settings_.storeOnly) {
            StoreCopy(fd, name, packed);
            packed.result.InternalAttributes = 0;
            return packed;
        }
        std::unique_ptr<TDeflater> deflater = deflaters_.Take();
        struct GiveBack {
            TDeflaterPool& pool;
            std::unique_ptr<TDeflater>& d;
            ~GiveBack() { pool.Give(std::move(d)); }
        } giveBack{deflaters_, deflater};
        auto read = [&](uint8_t* buf, size_t max) -> size_t {
            if (stopped())
                throw TStopped();
            size_t n = ReadSourceBytes(fd, buf, max, name);
            state.bytesRead.fetch_add(n, std::memory_order_relaxed);
            return n;
        };
        auto write = [&](const uint8_t* data, size_t n) { packed.data->Write(data, n); };
        packed.result = deflater->Compress(settings_.level, read, write);
        packed.bytesCounted = packed.result.BytesIn;
        if (packed.result.Method == 0 && packed.result.CopySource) {
            packed.data->Clear();
            StoreCopy(fd, name, packed);
        }
    } catch (const TStopped&) {
        packed.data.reset();
    } catch (const EFileError&) {
        packed.error = std::current_exception();
        packed.data.reset();
    }
    return packed;
}

// The bytes as they are read now, to the file's end (a file that grew
// meanwhile is not cut), with their own CRC and size.
void TEntryPacker::StoreCopy(int fd, const std::string& name, TPackedFile& packed)
{
    RestartSource(fd, name);
    std::vector<uint8_t> buf(size_t(1) << 18);
    uint32_t crc = 0xFFFFFFFF;
    uint64_t size = 0;
    for (;;) {
        if (stopping_.load(std::memory_order_relaxed))
            throw TStopped();
        size_t n = ReadSourceBytes(fd, buf.data(), buf.size(), name);
        if (n == 0)
            break;
        crc = CrcUpdate(crc, buf.data(), n);
        packed.data->Write(buf.data(), n);
        size += n;
    }
    packed.result.Method = 0;
    packed.result.CopySource = true;
    packed.result.Crc32 = ~crc;
    packed.result.BytesIn = size;
}

}  // namespace movrel
