// TWriteBehind: the decoded bytes of one large entry written to its file,
// and their CRC-32 taken, on a thread of its own, so that the thread that
// decodes goes on decoding meanwhile. The bytes are copied into blocks;
// at most kBlocks of them exist, so memory stays bounded however large the
// entry and however slow the disk. Each batch of the decoder's output is
// written as one piece and told to the watch once it is written, so that
// a file the disk refuses shows the progress it shows on one thread.
#pragma once

#include "EntryDecoder.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace movrel {

class TDestFile;

class TWriteBehind final : public TDecodedOutput {
public:
    static constexpr size_t kBlockSize = size_t(1) << 20;
    static constexpr size_t kBlocks = 4;

    // watch is told of the bytes written (Advanced, from the writing thread).
    TWriteBehind(TDestFile& file, TDecodeWatch& watch);
    // Stops the thread; bytes not yet written are dropped.
    ~TWriteBehind() override;
    TWriteBehind(const TWriteBehind&) = delete;
    TWriteBehind& operator=(const TWriteBehind&) = delete;

    // Throws the EFileError of an earlier block that the file refused.
    void Write(const uint8_t* data, size_t n) override;
    uint32_t Finish() override;

private:
    struct TBlock {
        std::vector<uint8_t> bytes;
        // where in bytes a batch ends, and the bytes of the entry up to there
        std::vector<std::pair<size_t, uint64_t>> ends;
    };
    void TakeBlock();
    void Hand();
    void Work();
    void WriteBlock(const TBlock& block);

    TDestFile& file_;
    TDecodeWatch& watch_;
    TBlock current_;
    bool haveCurrent_ = false;
    uint64_t total_ = 0;  // bytes taken so far
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TBlock> full_;   // to write, in order
    std::vector<TBlock> free_;  // written, for reuse
    size_t blocks_ = 0;         // made so far
    bool closing_ = false;      // no more blocks come
    bool busy_ = false;         // the thread holds a block
    std::exception_ptr failure_;
    uint32_t crc_ = 0xFFFFFFFF;  // the thread's own until it has ended
    std::thread thread_;         // last: started once the rest exists
};

}  // namespace movrel
