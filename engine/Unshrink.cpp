#include "Unshrink.h"

#include "BitReader.h"

#include <cstring>
#include <memory>
#include <new>

// Format notes.
// - Shrink is LZW over a table of 8192 strings. Codes are read least
//   significant bit first, 9 bits wide at the start; the width grows only
//   when the stream says so, never by itself, up to 13 bits.
// - Codes 0-255 are the single bytes. Code 256 is a control code: the code
//   after it is 1 (codes are one bit wider from now on) or 2 (a partial
//   clear: every string that is no other string's prefix is freed). Codes
//   257 and up are strings, each a known string plus one byte.
// - After each string code the table gains the previous string plus the
//   first byte of this one, in the lowest free entry (after a partial clear
//   the free entries are scattered, so new strings fill the holes first).
// - A code may name the entry that is about to be made (the KwKwK case): its
//   string is the previous string plus the previous string's first byte.
// - There is no end code: the data end when the input does.

namespace movrel {

namespace {

constexpr unsigned kTableSize = 8192;  // codes below 8192: at most 13 bits
constexpr unsigned kControl = 256;     // followed by kGrow or kPartialClear
constexpr uint32_t kGrow = 1;
constexpr uint32_t kPartialClear = 2;
constexpr unsigned kMaxCodeSize = 13;
constexpr unsigned kFirstEntry = 257;
constexpr uint16_t kFree = 0xFFFF;
constexpr size_t kOutSize = 32768;

class TUnshrinker {
public:
    TUnshrinker(TDecodeSource& src, TDecodeSink& sink) : in_(src), sink_(sink) {}

    int Run();

private:
    bool ReadCode(uint32_t& code);
    void PartialClear();
    void FindFree(unsigned from);
    void Emit(const uint8_t* p, size_t n);

    TBitReader in_;
    TDecodeSink& sink_;
    unsigned codeSize_ = 9;
    unsigned free_ = kFirstEntry;  // the entry the next string goes to
    size_t outLen_ = 0;
    uint16_t prefix_[kTableSize];  // kFree, or the code of the string less its last byte
    uint8_t suffix_[kTableSize];
    uint8_t stack_[kTableSize];
    uint8_t out_[kOutSize];
};

// Reads a code of the current size. False when the input is exhausted: a
// top-up of the bit buffer got no byte at all. A code cut short by the end
// of the input reads zero bits for the missing ones.
bool TUnshrinker::ReadCode(uint32_t& code)
{
    if (in_.Count() < codeSize_ && in_.TopUp() == 0)
        return false;
    code = in_.Peek(codeSize_);
    in_.Drop(in_.Count() < codeSize_ ? in_.Count() : codeSize_);
    return true;
}

void TUnshrinker::FindFree(unsigned from)
{
    free_ = from;
    while (free_ < kTableSize && prefix_[free_] != kFree)
        ++free_;
}

// Frees every entry that is no other entry's prefix (the leaves).
void TUnshrinker::PartialClear()
{
    bool isPrefix[kTableSize] = {};
    for (unsigned c = kFirstEntry; c < kTableSize; ++c)
        if (prefix_[c] != kFree && prefix_[c] >= kFirstEntry)
            isPrefix[prefix_[c]] = true;
    for (unsigned c = kFirstEntry; c < kTableSize; ++c)
        if (!isPrefix[c])
            prefix_[c] = kFree;
    FindFree(kFirstEntry);
}

void TUnshrinker::Emit(const uint8_t* p, size_t n)
{
    while (n) {
        size_t k = kOutSize - outLen_;
        if (k > n)
            k = n;
        std::memcpy(out_ + outLen_, p, k);
        outLen_ += k;
        p += k;
        n -= k;
        if (outLen_ == kOutSize) {
            sink_.Put(out_, outLen_);
            outLen_ = 0;
        }
    }
}

int TUnshrinker::Run()
{
    for (unsigned c = 0; c < 256; ++c) {
        prefix_[c] = 0;
        suffix_[c] = static_cast<uint8_t>(c);
    }
    for (unsigned c = 256; c < kTableSize; ++c) {
        prefix_[c] = kFree;
        suffix_[c] = 0;
    }

    uint32_t code;
    if (!ReadCode(code))
        return dsOk;
    if (code > 255)
        return dsBadData;
    uint32_t prev = code;
    uint8_t prevFirst = static_cast<uint8_t>(code);
    Emit(&prevFirst, 1);

    for (;;) {
        if (!ReadCode(code))
            break;
        bool exhausted = false;
        while (code == kControl) {
            uint32_t sub;
            if (!ReadCode(sub)) {
                exhausted = true;
                break;
            }
            if (sub == kGrow && ++codeSize_ > kMaxCodeSize)
                return dsBadData;
            if (sub == kPartialClear)
                PartialClear();
            if (!ReadCode(code)) {
                exhausted = true;
                break;
            }
        }
        if (exhausted)
            break;

        // Walk the string from its last byte to its first onto the stack.
        size_t sp = kTableSize;
        uint32_t c = code;
        if (c >= kFirstEntry && prefix_[c] == kFree) {
            // Not defined yet: the previous string plus its own first byte.
            stack_[--sp] = prevFirst;
            c = prev;
        }
        while (c >= kFirstEntry) {
            if (prefix_[c] == kFree || sp == 1)
                return dsBadData;
            stack_[--sp] = suffix_[c];
            c = prefix_[c];
        }
        if (c == kControl)
            return dsBadData;
        stack_[--sp] = static_cast<uint8_t>(c);
        Emit(stack_ + sp, kTableSize - sp);

        if (free_ < kTableSize) {
            prefix_[free_] = static_cast<uint16_t>(prev);
            suffix_[free_] = static_cast<uint8_t>(c);
            FindFree(free_ + 1);
        }
        prev = code;
        prevFirst = static_cast<uint8_t>(c);
    }
    if (outLen_)
        sink_.Put(out_, outLen_);
    return dsOk;
}

}  // namespace


int Unshrink(TDecodeSource& src, TDecodeSink& sink)
{
    std::unique_ptr<TUnshrinker> state;
    try {
        state = std::make_unique<TUnshrinker>(src, sink);
    } catch (const std::bad_alloc&) {
        return dsNoMemory;
    }
    return state->Run();
}

}  // namespace movrel
