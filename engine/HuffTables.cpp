#include "HuffTables.h"

#include <cstring>

namespace movrel {

namespace huff {

namespace {

constexpr unsigned kMaxSymbols = 320;

// The bits of every byte in reverse order.
constexpr auto kReversedBytes = [] {
    struct {
        uint8_t b[256];
    } t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = 0;
        for (unsigned k = 0; k < 8; ++k)
            r |= ((i >> k) & 1) << (7 - k);
        t.b[i] = static_cast<uint8_t>(r);
    }
    return t;
}();

// The low len bits of code (len at most 16) in reverse order.
uint32_t Reverse(uint32_t code, unsigned len)
{
    const uint32_t r16 = (uint32_t{kReversedBytes.b[code & 0xFF]} << 8) | kReversedBytes.b[(code >> 8) & 0xFF];
    return r16 >> (16 - len);
}

void Fill(uint32_t* table, size_t from, size_t to, size_t step, uint32_t e)
{
    for (size_t i = from; i < to; i += step)
        table[i] = e;
}

// Repeats table[0, from) until it fills table[0, to); both powers of two.
void Double(uint32_t* table, size_t from, size_t to)
{
    for (; from < to; from *= 2)
        std::memcpy(table + from, table, from * sizeof(uint32_t));
}

}  // namespace

TBuildResult BuildTable(uint32_t* table, size_t capacity, unsigned tableBits, const uint8_t* lens,
                        unsigned n, const uint32_t* symbols)
{
    if (n > kMaxSymbols)
        return brOversubscribed;
    unsigned count[kMaxCodeLen + 1] = {};
    for (unsigned i = 0; i < n; ++i) {
        if (lens[i] > kMaxCodeLen)
            return brOversubscribed;
        ++count[lens[i]];
    }
    count[0] = 0;

    // Kraft sum: how many codes of the longest length are left unused.
    unsigned maxLen = 0;
    int left = 1;
    for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
        left = (left << 1) - static_cast<int>(count[len]);
        if (left < 0)
            return brOversubscribed;
        if (count[len])
            maxLen = len;
    }
    bool incomplete = left > 0;
    if (incomplete && maxLen > 1)
        return brIncomplete;

    const size_t rootSize = size_t{1} << tableBits;
    if (rootSize > capacity)
        return brOversubscribed;
    if (incomplete)
        Fill(table, 0, rootSize, 1, kInvalid);
    if (maxLen == 0)
        return brComplete;

    // Symbols in canonical order: by code length, then by symbol.
    unsigned offs[kMaxCodeLen + 2];
    offs[1] = 0;
    for (unsigned len = 1; len <= kMaxCodeLen; ++len)
        offs[len + 1] = offs[len] + count[len];
    const unsigned total = offs[kMaxCodeLen + 1];
    uint16_t sorted[kMaxSymbols];
    for (unsigned i = 0; i < n; ++i)
        if (lens[i])
            sorted[offs[lens[i]]++] = static_cast<uint16_t>(i);

    unsigned remaining[kMaxCodeLen + 1];
    for (unsigned len = 0; len <= kMaxCodeLen; ++len)
        remaining[len] = count[len];

    // A complete code's first level is built short and doubled: a code of
    // length len sits at every index whose low len bits are its reversed
    // code, so once the part for shorter codes is filled, repeating it up to
    // 2^len puts them where they belong at that size. An incomplete code
    // (one code of one bit) fills its entries one by one.
    size_t built = 0;  // the first-level entries filled so far
    uint32_t code = 0;  // canonical code, most significant bit first
    size_t next = rootSize;
    uint32_t curPrefix = ~0u;
    size_t subStart = 0;
    unsigned subBits = 0;
    for (unsigned k = 0; k < total; ++k) {
        const unsigned sym = sorted[k];
        const unsigned len = lens[sym];
        const uint32_t rev = Reverse(code, len);
        if (len <= tableBits) {
            const uint32_t e = (symbols[sym] + len) | (len << 8);
            if (incomplete) {
                Fill(table, rev, rootSize, size_t{1} << len, e);
            } else {
                const size_t size = size_t{1} << len;
                if (built == 0)
                    built = size;
                Double(table, built, size);
                built = size;
                table[rev] = e;
            }
        } else {
            if (built < rootSize) {
                Double(table, built ? built : rootSize, rootSize);
                built = rootSize;
            }
            const uint32_t prefix = rev & (rootSize - 1);
            if (prefix != curPrefix) {
                // The sub-table grows until the codes that follow fill it.
                unsigned cur = len - tableBits;
                int avail = 1 << cur;
                while (cur + tableBits < maxLen) {
                    avail -= static_cast<int>(remaining[cur + tableBits]);
                    if (avail <= 0)
                        break;
                    ++cur;
                    avail <<= 1;
                }
                if (next + (size_t{1} << cur) > capacity || next > 0x7FFF)
                    return brOversubscribed;
                subStart = next;
                subBits = cur;
                next += size_t{1} << cur;
                curPrefix = prefix;
                table[prefix] = (static_cast<uint32_t>(subStart) << 16) | kSubtable | (subBits << 8) | tableBits;
            }
            const unsigned subLen = len - tableBits;
            Fill(table + subStart, rev >> tableBits, size_t{1} << subBits, size_t{1} << subLen,
                 (symbols[sym] + subLen) | (subLen << 8));
        }
        --remaining[len];
        ++code;
        if (k + 1 < total)
            code <<= lens[sorted[k + 1]] - len;
    }
    if (!incomplete && built)
        Double(table, built, rootSize);
    return brComplete;
}

}  // namespace huff

}  // namespace movrel
