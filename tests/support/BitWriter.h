// Builds bit streams by hand for the decoder tests: bits go least
// significant first into each byte, as Deflate and Implode pack them.
#pragma once

#include <cstdint>
#include <vector>

namespace movrel::test {

class TBitWriter {
public:
    // The low n bits of value, lowest first (n up to 32; more are zeros).
    void Put(uint32_t value, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i) {
            if (count_ == 0)
                bytes.push_back(0);
            bytes.back() |= (i < 32 ? (value >> i) & 1 : 0) << count_;
            count_ = (count_ + 1) & 7;
        }
    }
    // A Huffman code of len bits, its most significant bit first.
    void PutCode(uint32_t code, unsigned len)
    {
        for (unsigned i = len; i-- > 0;)
            Put((code >> i) & 1, 1);
    }
    // Pads with zero bits to the next byte boundary.
    void AlignToByte() { count_ = 0; }
    std::vector<uint8_t> bytes;

private:
    unsigned count_ = 0;
};

}  // namespace movrel::test
