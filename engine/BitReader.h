// The decoders' input: compressed bytes pulled from a TDecodeSource into a
// buffer, and a 64-bit buffer of pending bits, least significant bit first as
// in every ZIP method.
//
// When the source has no more bytes the reader appends zero bytes, so a
// decoder may look a little past the end of its data (a final code shorter
// than the look-ahead). It counts them: Overrun() tells that more than
// kMaxPadBytes have been appended. A valid stream never needs that many: the
// buffer holds at most 56 bits, so at most 7 padding bytes are held while
// the real bits before them are still being decoded.
#pragma once

#include "DecodeIO.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace movrel {

class TBitReader {
public:
    static constexpr size_t kBufSize = 32768;
    // Bytes that must be buffered for RefillFast to load a whole word.
    static constexpr size_t kWord = 8;
    // Zero bytes appended past the end of the input before Overrun() is true.
    static constexpr unsigned kMaxPadBytes = 8;

    explicit TBitReader(TDecodeSource& src) : src_(src) {}

    TBitReader(const TBitReader&) = delete;
    TBitReader& operator=(const TBitReader&) = delete;

    uint64_t Bits() const { return bits_; }
    unsigned Count() const { return count_; }
    uint32_t Peek(unsigned n) const { return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1)); }
    void Drop(unsigned n)
    {
        bits_ >>= n;
        count_ -= n;
    }
    // Take n (at most 32) bits that are known to be held.
    uint32_t Take(unsigned n)
    {
        uint32_t v = Peek(n);
        Drop(n);
        return v;
    }

    size_t Avail() const { return static_cast<size_t>(end_ - next_); }
    bool Exhausted() const { return eof_ && next_ == end_; }
    bool Overrun() const { return padBytes_ > kMaxPadBytes; }

    // Tops the bit buffer up to 56 bits or more from a whole word of input.
    // Needs Avail() >= kWord. Bits above Count() that the word load leaves
    // belong to the next input byte, so appending that byte again is harmless.
    void RefillFast()
    {
        TCursor c = Save();
        c.Refill();
        Load(c);
    }

    // Tops the bit buffer up to 56 bits or more, byte by byte, fetching from
    // the source as needed and padding with zero bytes at its end.
    void RefillSlow()
    {
        while (count_ < 56) {
            if (next_ == end_ && !Fetch()) {
                ++padBytes_;
                count_ += 8;
                continue;
            }
            bits_ |= uint64_t{*next_++} << count_;
            count_ += 8;
        }
    }

    // Makes sure at least n (at most 56) bits are held.
    void Need(unsigned n)
    {
        if (count_ >= n)
            return;
        if (Avail() >= kWord)
            RefillFast();
        else
            RefillSlow();
    }

    // Appends real input bytes only, until more than 24 bits are held or the
    // input ends. Answers how many bytes it appended.
    unsigned TopUp()
    {
        unsigned got = 0;
        while (count_ <= 24) {
            if (next_ == end_ && !Fetch())
                break;
            bits_ |= uint64_t{*next_++} << count_;
            count_ += 8;
            ++got;
        }
        return got;
    }

    // A decoder's hot loop keeps the bit buffer and the input position in
    // locals: Save before, Load after. Between them only the cursor moves,
    // and it must not move past End().
    struct TCursor {
        uint64_t bits;
        unsigned count;
        const uint8_t* next;

        // As TBitReader::RefillFast; needs a whole word before End().
        void Refill()
        {
            uint64_t w;
            std::memcpy(&w, next, 8);
            bits |= w << count;
            next += (63 - count) >> 3;
            count |= 56;
        }
        void Drop(unsigned n)
        {
            bits >>= n;
            count -= n;
        }
    };
    TCursor Save() const { return {bits_, count_, next_}; }
    void Load(const TCursor& c)
    {
        bits_ = c.bits;
        count_ = c.count;
        next_ = c.next;
    }
    const uint8_t* End() const { return end_; }

    // Drops the bits up to the next byte boundary.
    void AlignToByte() { Drop(count_ & 7); }

    // After AlignToByte: copies up to n whole bytes of input to dst, first the
    // ones held in the bit buffer, then straight from the input buffer.
    // Answers how many it copied; fewer than n means the input ended.
    size_t CopyBytes(uint8_t* dst, size_t n)
    {
        size_t done = 0;
        while (done < n && count_ >= 8) {
            dst[done++] = static_cast<uint8_t>(bits_);
            Drop(8);
        }
        if (done == n)
            return done;
        bits_ = 0;
        count_ = 0;
        while (done < n) {
            if (next_ == end_ && !Fetch())
                break;
            size_t k = n - done;
            if (k > Avail())
                k = Avail();
            std::memcpy(dst + done, next_, k);
            next_ += k;
            done += k;
        }
        return done;
    }

    // Moves the unread bytes to the front of the buffer and asks the source
    // for more. Answers false once the source has nothing more.
    bool Fetch()
    {
        if (eof_)
            return false;
        size_t left = Avail();
        std::memmove(buf_, next_, left);
        next_ = buf_;
        end_ = buf_ + left;
        size_t got = src_.Fill(buf_ + left, kBufSize - left);
        if (got == 0) {
            eof_ = true;
            return false;
        }
        end_ += got;
        return true;
    }

    // Fetches when fewer than `want` bytes are buffered and the source may
    // have more (want is at most kBufSize / 2).
    void Prefetch(size_t want)
    {
        if (Avail() < want && !eof_)
            Fetch();
    }

private:
    TDecodeSource& src_;
    uint64_t bits_ = 0;
    unsigned count_ = 0;
    unsigned padBytes_ = 0;
    bool eof_ = false;
    const uint8_t* next_ = buf_;
    const uint8_t* end_ = buf_;
    uint8_t buf_[kBufSize];
};

}  // namespace movrel
