/*
 * Reads the shared fixture archives by hand and drives the decoders for tests. ReadRawEntries
 * finds the end record by scanning backward, walks the central directory and follows each entry's
 * local header to copy out its compressed bytes. DecodeRawEntry feeds those bytes through a
 * TStepSource to the decoder for the entry's method. TCollectSink gathers output under a size
 * limit. TRoomSink also checks that any bytes put from inside a room start at that room's
 * beginning, and frees the room after every Put.
 */
#include "RawEntry.h"

#include "EngineErrors.h"
#include "Explode.h"
#include "Inflate.h"
#include "TestSupport.h"
#include "Unreduce.h"
#include "Unshrink.h"

#include <cctype>
#include <cstring>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace movrel::test {

namespace {

uint32_t Get16(const std::vector<uint8_t>& b, size_t at)
{
    // Get32 is built from two Get16 calls, so this one check also guards every 32-bit read.
    if (at + 2 > b.size())
        throw std::runtime_error("record runs past the end of the archive");
    return b[at] | (b[at + 1] << 8);
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return Get16(b, at) | (Get16(b, at + 2) << 16);
}

}  // namespace

std::vector<TRawEntry> ReadRawEntries(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot open " + path);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());

    // End of central directory record: signature, then the directory's entry
    // count at 10, its size at 12 and its offset at 16.
    size_t eocd = SIZE_MAX;
    // Scans from the last offset that can hold the 22-byte record down to 0; the i == 0 break
    // keeps the unsigned index from wrapping. An archive under 22 bytes skips the loop and throws.
    // A 100-byte archive starts at 78.
    for (size_t i = b.size() >= 22 ? b.size() - 22 : 0; i + 22 <= b.size(); --i) {
        if (Get32(b, i) == 0x06054B50) {
            eocd = i;
            break;
        }
        if (i == 0)
            break;
    }
    if (eocd == SIZE_MAX)
        throw std::runtime_error("no end record in " + path);
    // Only the 16-bit count and 32-bit offset are read, so ZIP64 end records are not followed.
    const uint32_t count = Get16(b, eocd + 10);
    size_t at = Get32(b, eocd + 16);

    std::vector<TRawEntry> entries;
    for (uint32_t k = 0; k < count; ++k) {
        if (Get32(b, at) != 0x02014B50)
            throw std::runtime_error("bad central header in " + path);
        TRawEntry e;
        e.flags = static_cast<uint16_t>(Get16(b, at + 8));
        e.method = static_cast<uint16_t>(Get16(b, at + 10));
        e.crc = Get32(b, at + 16);
        e.compressedSize = Get32(b, at + 20);
        e.uncompressedSize = Get32(b, at + 24);
        const uint32_t nameLen = Get16(b, at + 28);
        const uint32_t extraLen = Get16(b, at + 30);
        const uint32_t commentLen = Get16(b, at + 32);
        const uint32_t local = Get32(b, at + 42);
        if (at + 46 + nameLen > b.size())
            throw std::runtime_error("name runs past the end of " + path);
        e.name.assign(b.begin() + at + 46, b.begin() + at + 46 + nameLen);
        // 46 is the fixed central header size; the name, extra and comment lengths follow it to
        // reach the next header.
        at += 46 + nameLen + extraLen + commentLen;

        if (Get32(b, local) != 0x04034B50)
            throw std::runtime_error("bad local header in " + path);
        // The data offset uses the local header's own name and extra lengths at 26 and 28, which
        // may differ from the central ones.
        const size_t data = local + 30 + Get16(b, local + 26) + Get16(b, local + 28);
        if (data + e.compressedSize > b.size())
            throw std::runtime_error("entry data runs past the end of " + path);
        e.data.assign(b.begin() + data, b.begin() + data + e.compressedSize);
        entries.push_back(std::move(e));
    }
    return entries;
}

TRawEntry ReadRawEntry(const std::string& path, const std::string& name)
{
    for (auto& e : ReadRawEntries(path))
        if (e.name == name)
            return e;
    throw std::runtime_error("no entry " + name + " in " + path);
}

std::string TestZip(const std::string& relative)
{
    return std::string(MOVREL_TESTDATA) + "/zip/" + relative;
}

namespace {

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        // With no tab left, npos - start makes substr take the rest, so the last field is always
        // pushed. An empty line gives one empty field.
        f.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return f;
        start = tab + 1;
    }
}

// "\\" stands for a backslash, "\xNN" for any other non-printable byte.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::vector<TManifestRow> ReadManifest()
{
    std::ifstream f(TestZip("MANIFEST.tsv"));
    if (!f)
        throw std::runtime_error("no MANIFEST.tsv");
    std::vector<TManifestRow> rows;
    std::string line;
    std::getline(f, line);  // header
    while (std::getline(f, line)) {
        const auto c = SplitTabs(line);
        // Skips short rows, rows whose entry is "*", and rows whose method column does not start
        // with a digit.
        if (c.size() < 10 || c[1] == "*" || c[2].empty() || !std::isdigit(static_cast<unsigned char>(c[2][0])))
            continue;
        TManifestRow r;
        r.file = c[0];
        r.entry = Unescape(c[1]);
        r.method = std::stoi(c[2]);
        r.flags = static_cast<uint16_t>(std::stoul(c[3], nullptr, 16));
        r.compressedSize = static_cast<uint32_t>(std::stoul(c[4]));
        r.uncompressedSize = static_cast<uint32_t>(std::stoul(c[5]));
        r.crc = static_cast<uint32_t>(std::stoul(c[6], nullptr, 16));
        r.expected = c[9];
        bool seen = false;
        // The first row for a file and entry pair wins; later repeats are dropped.
        for (const auto& o : rows)
            seen = seen || (o.file == r.file && o.entry == r.entry);
        if (!seen)
            rows.push_back(std::move(r));
    }
    return rows;
}

int DecodeRawEntry(const TRawEntry& e, TDecodeSink& sink, size_t step)
{
    TStepSource src(e.data, step);
    switch (e.method) {
    case 1:
        return Unshrink(src, sink);
    case 2:
    case 3:
    case 4:
    case 5:
        // Methods 2 to 5 become Unreduce factors 1 to 4.
        return Unreduce(src, sink, e.method - 1, e.uncompressedSize);
    case 6:
        return Explode(src, sink, e.flags, e.compressedSize, e.uncompressedSize);
    case 8:
        return Inflate(src, sink);
    default:
        throw std::runtime_error("no decoder for method " + std::to_string(e.method));
    }
}

size_t TStepSource::Fill(uint8_t* buf, size_t max)
{
    ++calls_;
    // Returns 0 once the data is used up; calls_ counts those empty calls too. For example, 10
    // bytes with step 4 give 4, 4, 2, 0.
    size_t n = data_.size() - pos_;
    if (n > max)
        n = max;
    if (n > step_)
        n = step_;
    std::copy(data_.begin() + pos_, data_.begin() + pos_ + n, buf);
    pos_ += n;
    return n;
}

void TCollectSink::Put(const uint8_t* data, size_t n)
{
    // The check comes before the insert, so out never grows past limit_.
    if (out.size() + n > limit_)
        throw EBiggerThanUncompressed();
    out.insert(out.end(), data, data + n);
    if (n > largestPut)
        largestPut = n;
}

void TRoomSink::Put(const uint8_t* data, size_t n)
{
    // Only pointers inside the current room are checked. Once the room is freed below, the decoder
    // must call Room again before writing.
    if (room_ && data >= room_.get() && data < room_.get() + roomSize_) {
        if (data != room_.get() || n > roomSize_)
            throw std::logic_error("bytes handed over from inside or past the room");
        ++roomPuts;
    }
    TCollectSink::Put(data, n);
    room_.reset();
}

uint8_t* TRoomSink::Room(size_t& size)
{
    // With sizes {3, 5}, calls get 3, 5, 3, and so on. With no sizes, the room is zero bytes.
    size = sizes_.empty() ? 0 : sizes_[next_++ % sizes_.size()];
    room_.reset(new uint8_t[size]);
    roomSize_ = size;
    std::memset(room_.get(), 0xA5, size);
    return room_.get();
}

void ForEachDamagedCopy(const std::vector<uint8_t>& good, int count,
                        const std::function<void(TStepSource& src, int copy, std::mt19937& rng)>& decode)
{
    std::mt19937 rng(TestSeed());
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> data = good;
        // Copies 0, 3, 6 and so on are fully random and then cut shorter. The others XOR 1 + i % 7
        // positions with a nonzero byte; copy 5 touches 6 positions.
        if (i % 3 == 0) {
            for (auto& b : data)
                b = static_cast<uint8_t>(rng());
            data.resize(rng() % data.size());
        } else {
            for (int k = 0; k < 1 + i % 7; ++k)
                data[rng() % data.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        }
        TStepSource src(data, 1 + rng() % 100);
        decode(src, i, rng);
    }
}

}  // namespace movrel::test
