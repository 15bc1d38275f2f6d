/*
 * Pipes decoded bytes to a writer thread. Write copies them into current_; full blocks are queued
 * in full_ by Hand; Work pops each, and WriteBlock adds it to the CRC and writes it to the file.
 * The written block then goes back to free_ for reuse. TakeBlock waits when all kBlocks are in
 * use. A failure on the thread is kept in failure_ and rethrown by the next TakeBlock or by
 * Finish. Finish hands the partial block, waits for the queue to drain, joins, and returns the
 * complemented CRC.
 */
#include "WriteBehind.h"

#include "Crc32.h"
#include "DestFile.h"

#include <algorithm>

namespace movrel {

TWriteBehind::TWriteBehind(TDestFile& file, TDecodeWatch& watch)
    : file_(file), watch_(watch), thread_([this] { Work(); })
{
}

TWriteBehind::~TWriteBehind()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Clearing full_ drops unwritten blocks, and closing_ with an empty queue makes Work
        // return.
        closing_ = true;
        full_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// A free block as the current one, once the thread has written one when
// all are in use.
void TWriteBehind::TakeBlock()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits until a block is free, another may still be made, or the thread has failed.
    changed_.wait(lock, [this] { return failure_ || !free_.empty() || blocks_ < kBlocks; });
    if (failure_)
        std::rethrow_exception(failure_);
    if (!free_.empty()) {
        current_ = std::move(free_.back());
        free_.pop_back();
    } else {
        // The count is raised under the lock, and the block is then allocated without holding it.
        ++blocks_;
        lock.unlock();
        current_ = TBlock();
        current_.bytes.reserve(kBlockSize);
    }
    haveCurrent_ = true;
}

void TWriteBehind::Write(const uint8_t* data, size_t n)
{
    total_ += n;
    while (n) {
        if (!haveCurrent_)
            TakeBlock();
        size_t take = std::min(n, kBlockSize - current_.bytes.size());
        current_.bytes.insert(current_.bytes.end(), data, data + take);
        data += take;
        n -= take;
        // A batch ends in this block, so its end and the running total are recorded. For example,
        // with 1048000 bytes held and a 1000-byte batch, 576 bytes fill this block and the end
        // (424, total) lands in the next.
        if (n == 0)
            current_.ends.emplace_back(current_.bytes.size(), total_);
        if (current_.bytes.size() == kBlockSize)
            Hand();
    }
}

void TWriteBehind::Hand()
{
    haveCurrent_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        full_.push_back(std::move(current_));
    }
    changed_.notify_all();
}

uint32_t TWriteBehind::Finish()
{
    if (haveCurrent_ && !current_.bytes.empty())
        Hand();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        closing_ = true;
        changed_.notify_all();
        // The wait lasts until nothing is queued and the thread holds no block, or until it
        // failed.
        changed_.wait(lock, [this] { return failure_ || (full_.empty() && !busy_); });
    }
    // Work returns once closing_ is set and full_ is empty, so this join ends. crc_ is read only
    // after it.
    thread_.join();
    if (failure_)
        std::rethrow_exception(failure_);
    return ~crc_;
}

// The block's batches, each in one piece, the watch told after each; a
// batch that goes on in the next block is told there.
void TWriteBehind::WriteBlock(const TBlock& block)
{
    crc_ = CrcUpdate(crc_, block.bytes.data(), block.bytes.size());
    size_t done = 0;
    for (const auto& [end, total] : block.ends) {
        file_.Write(block.bytes.data() + done, end - done);
        done = end;
        watch_.Advanced(total, 0);
    }
    // These trailing bytes belong to a batch that ends in a later block.
    file_.Write(block.bytes.data() + done, block.bytes.size() - done);
}

void TWriteBehind::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !full_.empty(); });
        // After closing_, blocks still queued are written before the thread returns; Finish
        // depends on that.
        if (full_.empty())
            return;
        TBlock block = std::move(full_.front());
        full_.pop_front();
        busy_ = true;
        // The lock is released while writing, so Write can keep filling blocks.
        lock.unlock();
        std::exception_ptr failed;
        try {
            WriteBlock(block);
        } catch (...) {
            failed = std::current_exception();
        }
        // Clearing keeps the vectors' capacity for when the block is reused.
        block.bytes.clear();
        block.ends.clear();
        lock.lock();
        busy_ = false;
        if (failed) {
            failure_ = failed;
            // After a failure, queued blocks are dropped and all waiters are woken to see
            // failure_.
            full_.clear();
            changed_.notify_all();
            return;
        }
        free_.push_back(std::move(block));
        changed_.notify_all();
    }
}

}  // namespace movrel
