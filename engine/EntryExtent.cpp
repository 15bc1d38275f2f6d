#include "EntryExtent.h"

#include "Crc32.h"
#include "DecodeIO.h"
#include "Explode.h"
#include "Inflate.h"
#include "LFNFileStream.h"
#include "ReadAt.h"
#include "Unreduce.h"
#include "Unshrink.h"
#include "ZipFormat.h"
#include "ZipHeaderInfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace movrel {

namespace {

constexpr uint64_t kMaxOutput = 0xFFFFFFFFu;  // what a classic entry can hold

// The bytes from pos up to end, handed to a decoder.
class TRangeSource : public TDecodeSource {
public:
    TRangeSource(TLFNFileStream& s, int64_t pos, int64_t end) : s_(s), pos_(pos), end_(end) {}
    size_t Fill(uint8_t* buf, size_t max) override
    {
        size_t n = size_t(std::min<int64_t>(int64_t(max), end_ - pos_));
        if (n == 0)
            return 0;
        s_.Seek(pos_, TSeekOrigin::Begin);
        n = s_.Read(buf, n);
        pos_ += int64_t(n);
        fed_ += int64_t(n);
        if (n == 0)
            end_ = pos_;
        return n;
    }
    int64_t Fed() const { return fed_; }

private:
    TLFNFileStream& s_;
    int64_t pos_, end_;
    int64_t fed_ = 0;
};

struct TTooLong {};

// Takes the decoded bytes into the CRC and the count only.
class TCheckSink : public TDecodeSink {
public:
    explicit TCheckSink(uint64_t limit) : limit_(limit) {}
    void Put(const uint8_t* data, size_t n) override
    {
        count_ += n;
        if (count_ > limit_)
            throw TTooLong();
        crc_ = CrcUpdate(crc_, data, n);
    }
    uint32_t Crc() const { return ~crc_; }
    uint64_t Count() const { return count_; }

private:
    uint64_t limit_;
    uint64_t count_ = 0;
    uint32_t crc_ = 0xFFFFFFFF;
};

// Runs the decoder of e's method over the source; false when the method is
// not one decoded here, the decoder fails or the output passes limit.
bool Decode(const TZipHeaderInfo& e, TDecodeSource& src, TCheckSink& sink, uint32_t compressedSize)
{
    try {
        switch (e.CompressionMethod) {
        case 1:
            return Unshrink(src, sink) == dsOk;
        case 2: case 3: case 4: case 5:
            return Unreduce(src, sink, e.CompressionMethod - 1, e.UncompressedSize) == dsOk;
        case 6:
            return Explode(src, sink, e.GeneralFlags, compressedSize, e.UncompressedSize) == dsOk;
        case 8:
            return Inflate(src, sink) == dsOk;
        default:
            return false;
        }
    } catch (const TTooLong&) {
        return false;
    }
}

// A descriptor at p (the end of the data, dataStart + distance) for data
// with the given CRC and uncompressed size (or any, when checkCrc is false
// and the sizes must agree with each other only as far as known).
int DescriptorAt(const uint8_t* p, size_t avail, uint32_t distance, bool checkCrc, uint32_t crc, bool checkSize,
                 uint32_t size)
{
    auto fits = [&](const uint8_t* q, size_t left, bool wide) {
        size_t need = wide ? 20 : 12;
        if (left < need)
            return false;
        if (checkCrc && Get32(q) != crc)
            return false;
        if (Get32(q + 4) != distance || (wide && Get32(q + 8) != 0))
            return false;
        uint32_t u = Get32(q + (wide ? 12 : 8));
        if (wide && Get32(q + 16) != 0)
            return false;
        return !checkSize || u == size;
    };
    if (avail >= 4 && Get32(p) == kDataDescSig) {
        if (fits(p + 4, avail - 4, false))
            return 16;
        if (fits(p + 4, avail - 4, true))
            return 24;
    }
    if (fits(p, avail, false))
        return 12;
    if (fits(p, avail, true))
        return 20;
    return 0;
}

bool IsHeaderSig(const uint8_t* p, size_t avail)
{
    if (avail < 4)
        return avail == 0;  // the end of the file
    uint32_t s = Get32(p);
    return s == kLocalSig || s == kCentralSig || s == kEndSig;
}

}  // namespace

TEntryExtent FindDescriptorExtent(TLFNFileStream& stream, int64_t dataStart, const TZipHeaderInfo& e,
                                  int64_t* budget)
{
    TEntryExtent out;
    int64_t fileSize = stream.Size();
    if (dataStart > fileSize || (budget && *budget <= 0))
        return out;
    if (budget)
        fileSize = std::min(fileSize, dataStart + *budget);
    const bool encrypted = e.IsEncrypted();
    std::vector<uint8_t> buf;

    if (!encrypted && e.CompressionMethod == 8) {
        // The stream ends where its final block does; the descriptor behind
        // it must carry the CRC and length of what it decoded to.
        TRangeSource src(stream, dataStart, fileSize);
        TCheckSink sink(kMaxOutput);
        bool decoded = Decode(e, src, sink, 0);
        if (budget)
            *budget -= src.Fed();
        if (!decoded)
            return out;
        uint32_t crc = sink.Crc(), size = uint32_t(sink.Count());
        // The decoder reads ahead at most a buffer; the end lies in the
        // last stretch it was fed.
        int64_t fedEnd = dataStart + src.Fed();
        int64_t from = std::max<int64_t>(dataStart, fedEnd - 65536 - 64);
        int64_t to = std::min<int64_t>(fileSize, fedEnd + 24);
        const std::string tail = ReadBytesAt(stream, from, size_t(to - from));
        buf.assign(tail.begin(), tail.end());
        for (size_t i = 0; i < buf.size(); ++i) {
            int64_t distance = from + int64_t(i) - dataStart;
            if (distance > 0xFFFFFFFFLL)
                break;
            int d = DescriptorAt(buf.data() + i, buf.size() - i, uint32_t(distance), true, crc, true, size);
            if (d) {
                out = {true, distance, crc, size, d, true};
                return out;
            }
        }
        return out;
    }

    // Stored data are checked byte by byte against a running CRC; other
    // data (encrypted, or a method whose stream does not mark its end) by
    // the descriptor's signature or the header that follows it.
    const bool stored = !encrypted && e.CompressionMethod == 0;
    constexpr size_t kChunk = 1 << 20, kLook = 24;
    uint32_t running = 0xFFFFFFFF;
    buf.resize(kChunk + kLook);
    for (int64_t at = dataStart; at < fileSize && at - dataStart <= 0xFFFFFFFFLL;) {
        stream.Seek(at, TSeekOrigin::Begin);
        size_t have = stream.Read(buf.data(), buf.size());
        if (have == 0)
            break;
        size_t step = std::min(have, kChunk);
        if (budget)
            *budget -= int64_t(step);
        for (size_t i = 0; i < step; ++i) {
            int64_t distance = at + int64_t(i) - dataStart;
            if (distance > 0xFFFFFFFFLL)
                return out;
            const uint8_t* p = buf.data() + i;
            size_t avail = have - i;
            if (stored) {
                int d = DescriptorAt(p, avail, uint32_t(distance), true, ~running, true, uint32_t(distance));
                if (d) {
                    out = {true, distance, ~running, uint32_t(distance), d, true};
                    return out;
                }
                running = CrcByte(running, *p);
                continue;
            }
            int d = DescriptorAt(p, avail, uint32_t(distance), false, 0, false, 0);
            if (d == 16 || d == 24 || (d && IsHeaderSig(p + d, avail - size_t(d)))) {
                uint32_t usize = Get32(p + (d == 16 || d == 24 ? 4 : 0) + (d == 20 || d == 24 ? 12 : 8));
                uint32_t crc = Get32(p + (d == 16 || d == 24 ? 4 : 0));
                out = {true, distance, crc, usize, d, false};
                return out;
            }
        }
        at += int64_t(step);
    }
    return out;
}

bool EntryDataVerify(TLFNFileStream& stream, int64_t dataStart, const TZipHeaderInfo& e)
{
    const int64_t fileSize = stream.Size();
    if (dataStart < 0 || e.CompressedSize < 0 || dataStart + e.CompressedSize > fileSize)
        return false;
    if (e.IsEncrypted())
        return e.CompressedSize >= kEncryptHeaderSize;
    const int64_t end = dataStart + e.CompressedSize;
    TCheckSink sink(e.UncompressedSize);
    if (e.CompressionMethod == 0) {
        if (e.CompressedSize != int64_t(e.UncompressedSize))
            return false;
        std::vector<uint8_t> buf(1 << 16);
        uint32_t running = 0xFFFFFFFF;
        stream.Seek(dataStart, TSeekOrigin::Begin);
        for (int64_t left = e.CompressedSize; left > 0;) {
            size_t n = stream.Read(buf.data(), size_t(std::min<int64_t>(left, int64_t(buf.size()))));
            if (n == 0)
                return false;
            running = CrcUpdate(running, buf.data(), n);
            left -= int64_t(n);
        }
        return ~running == e.Crc32;
    }
    TRangeSource src(stream, dataStart, end);
    if (!Decode(e, src, sink, uint32_t(e.CompressedSize)))
        return false;
    return sink.Count() == e.UncompressedSize && sink.Crc() == e.Crc32;
}

}  // namespace movrel
