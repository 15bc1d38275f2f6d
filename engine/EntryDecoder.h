// The decoding of one entry's stored bytes: decryption, the method's
// decoder, the stop at the declared size, the CRC, and the output (a file
// being written, or a link's target collected in memory). It knows neither
// the reader nor its events: what it reads from and whom it tells of its
// progress are given to it, so it runs on the calling thread or on a worker
// alike.
#pragma once

#include "DecodeIO.h"
#include "ZipCrypt.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace movrel {

class TAesEntryCipher;
class TDestFile;

// The entry's stored bytes, in order.
class TEntryInput {
public:
    virtual ~TEntryInput() = default;
    // Exactly len more bytes into buf; throws (EFatalUnzipError) when the
    // archive ends first.
    virtual void Read(uint8_t* buf, size_t len) = 0;
};

// Told of every piece decoded; may stop the decode by throwing.
class TDecodeWatch {
public:
    virtual ~TDecodeWatch() = default;
    // written: the bytes decoded so far, piece of them new (at most
    // kProgressPiece).
    virtual void Advanced(uint64_t written, size_t piece) = 0;
    // Called after every batch of output: throws EUserCanceled to stop.
    virtual void CheckStop() = 0;
};

constexpr size_t kProgressPiece = 16000;

// What the decoder needs to know of the entry.
struct TDecodeParams {
    uint16_t method = 0;   // of the data once decrypted
    uint64_t size = 0;     // the declared uncompressed size
    uint16_t flags = 0;    // the general purpose flags (Explode reads them)
    int64_t stored = 0;    // stored bytes to decode: without an encryption
                           // header, an AES salt and verifier, or its code
};

struct TDecodeOutcome {
    int status = dsOk;
    bool tooBig = false;     // the data decode to more than the declared size
    bool authentic = true;   // false: the AES authentication code does not match
    uint64_t written = 0;    // bytes kept (never more than the declared size)
    uint32_t crc = 0;        // CRC-32 of those bytes
};

// True when this build decodes the method: the classic set, Deflate64, and
// the library methods where the libraries are built in.
bool KnownMethod(uint16_t method);

class TEntryDecoder final : TDecodeSource, TDecodeSink {
public:
    TEntryDecoder(TEntryInput& in, TDecodeWatch& watch, const TDecodeParams& params);

    // The traditional cipher, keyed and past its 12-byte header.
    void SetZipCrypto(const TZipCrypt& keys);
    // An AES cipher, keyed: its authentication code follows the stored bytes.
    void SetAes(TAesEntryCipher* cipher) { aes_ = cipher; }
    // Where the decoded bytes go: a file, a link's target, or nowhere (a test).
    void SetOutput(TDestFile* file, std::string* linkTarget);

    // Decodes everything. Exceptions of the input, the watch and the file
    // pass through.
    TDecodeOutcome Run();

private:
    size_t Fill(uint8_t* buf, size_t max) override;
    void Put(const uint8_t* data, size_t n) override;
    void CopyStored();
    int Decode();
    bool AesCodeMatches();
    std::vector<uint8_t>& Input();

    TEntryInput& in_;
    TDecodeWatch& watch_;
    const TDecodeParams params_;
    int64_t remaining_;
    bool zipCrypto_ = false;
    TZipCrypt crypt_;
    TAesEntryCipher* aes_ = nullptr;
    TDestFile* file_ = nullptr;
    std::string* linkTarget_ = nullptr;
    uint64_t written_ = 0;
    uint32_t runningCrc_ = 0xFFFFFFFF;
    std::vector<uint8_t> input_;
};

}  // namespace movrel
