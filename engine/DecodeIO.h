// What a decoder reads from and writes to. The extraction driver implements
// both: the source refills from the archive (volume changes, decryption,
// cancel), the sink checks the size, updates the CRC and reports progress.
// Either may throw the engine's exceptions; decoders let them pass.
#pragma once

#include <cstddef>
#include <cstdint>

namespace movrel {

class TDecodeSource {
public:
    virtual ~TDecodeSource() = default;
    // Copy up to max compressed bytes into buf; 0 means the entry's data is
    // used up.
    virtual size_t Fill(uint8_t* buf, size_t max) = 0;
};

class TDecodeSink {
public:
    virtual ~TDecodeSink() = default;
    // Take n decoded bytes.
    virtual void Put(const uint8_t* data, size_t n) = 0;
    // Memory of the sink's own where a decoder may write the next bytes
    // straight away, saving the copy Put makes: nullptr, or a buffer of
    // `size` bytes that stays the decoder's until its next Put or Room call.
    // The decoder may write anywhere in it and hands the bytes that count
    // over with Put(room, n), n at most size; that Put then need not copy.
    // The sink checks and counts them as it does any other bytes.
    virtual uint8_t* Room(size_t& size)
    {
        size = 0;
        return nullptr;
    }
};

// Decoder status codes.
enum TDecodeStatus : int {
    dsOk = 0,
    dsBadData = 1,       // bad stored length, invalid or incomplete code, bad distance, truncated input
    dsBadBlockType = 2,  // deflate block type 3
    dsNoMemory = 3,      // table memory exhausted
    dsBadTree = 4,       // implode tree lengths do not add up
    dsTooLarge = 5,      // the stream asks for more memory (window, dictionary) than allowed
};

// What a status means, for a person: "invalid compressed data" and so on.
inline const char* DecodeStatusText(int status)
{
    switch (status) {
    case dsOk:
        return "no error";
    case dsBadData:
        return "invalid compressed data";
    case dsBadBlockType:
        return "invalid block type in the compressed data";
    case dsNoMemory:
        return "out of memory while decoding";
    case dsBadTree:
        return "invalid code tree in the compressed data";
    case dsTooLarge:
        return "the compressed data ask for more memory than allowed";
    default:
        return "decoder error";
    }
}

}  // namespace movrel
