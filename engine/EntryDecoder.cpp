#include "EntryDecoder.h"

#include "Crc32.h"
#include "DestFile.h"
#include "EngineErrors.h"
#include "Explode.h"
#include "Inflate.h"
#include "Unreduce.h"
#include "Unshrink.h"
#include "crypto/AesCipher.h"
#include "methods/MethodDecoders.h"

#include <algorithm>

namespace movrel {

namespace {

constexpr size_t kInputChunk = 65536;

}  // namespace

bool KnownMethod(uint16_t method)
{
    return method <= 6 || method == 8 || method == 9 || LibraryDecoder(method) != nullptr;
}

TEntryDecoder::TEntryDecoder(TEntryInput& in, TDecodeWatch& watch, const TDecodeParams& params)
    : in_(in), watch_(watch), params_(params), remaining_(params.stored)
{
}

// The buffer for the stored bytes the decoder does not read itself (a
// stored entry, an AES tail), made when first needed.
std::vector<uint8_t>& TEntryDecoder::Input()
{
    if (input_.empty())
        input_.resize(kInputChunk);
    return input_;
}

void TEntryDecoder::SetZipCrypto(const TZipCrypt& keys)
{
    zipCrypto_ = true;
    crypt_ = keys;
}

void TEntryDecoder::SetOutput(TDestFile* file, std::string* linkTarget)
{
    file_ = file;
    linkTarget_ = linkTarget;
}

size_t TEntryDecoder::Fill(uint8_t* buf, size_t max)
{
    if (remaining_ <= 0)
        return 0;
    size_t len = size_t(std::min<int64_t>(int64_t(max), remaining_));
    in_.Read(buf, len);
    remaining_ -= int64_t(len);
    if (aes_)
        aes_->Decrypt(buf, len);
    else if (zipCrypto_)
        crypt_.Decrypt(buf, len);
    return len;
}

// Output stops at the declared size: the bytes past it are never written,
// and the entry is then refused. The watch may stop the decode after every
// batch, not only when input is read: a decoder may turn all of its input
// into output before it asks for more (a bzip2 block is up to 900 kB).
void TEntryDecoder::Put(const uint8_t* data, size_t n)
{
    uint64_t room = params_.size - written_;
    size_t fits = n > room ? size_t(room) : n;
    if (fits) {
        if (file_)
            file_->Write(data, fits);
        if (linkTarget_)
            linkTarget_->append(reinterpret_cast<const char*>(data), fits);
        runningCrc_ = CrcUpdate(runningCrc_, data, fits);
        for (size_t done = 0; done < fits;) {
            size_t piece = std::min(fits - done, kProgressPiece);
            written_ += piece;
            done += piece;
            watch_.Advanced(written_, piece);
        }
        watch_.CheckStop();
    }
    if (fits < n)
        throw EBiggerThanUncompressed();
}

void TEntryDecoder::CopyStored()
{
    std::vector<uint8_t>& input = Input();
    for (;;) {
        size_t n = Fill(input.data(), input.size());
        if (n == 0)
            break;
        Put(input.data(), n);
    }
}

// Runs the decoder of a known method; answers its status.
int TEntryDecoder::Decode()
{
    switch (params_.method) {
    case 0:
        CopyStored();
        return dsOk;
    case 1:
        return Unshrink(*this, *this);
    case 2: case 3: case 4: case 5:
        return Unreduce(*this, *this, params_.method - 1, params_.size);
    case 6:
        return Explode(*this, *this, params_.flags, uint32_t(remaining_), params_.size);
    case 8:
        return Inflate(*this, *this);
    case 9:
        return Inflate64(*this, *this);
    default:
        if (TMethodDecodeFn decode = LibraryDecoder(params_.method))
            return decode(*this, *this, {params_.size, params_.flags});
        return dsBadData;  // not reached: callers decode known methods only
    }
}

// After the decoder: the encrypted bytes it left unread are authenticated
// too, then the code behind them is compared.
bool TEntryDecoder::AesCodeMatches()
{
    std::vector<uint8_t>& input = Input();
    while (Fill(input.data(), input.size()) > 0) {
    }
    uint8_t code[kAesAuthCodeLength];
    in_.Read(code, sizeof code);
    return AesAuthCodesEqual(aes_->AuthCode(), code);
}

TDecodeOutcome TEntryDecoder::Run()
{
    TDecodeOutcome o;
    try {
        o.status = Decode();
    } catch (const EBiggerThanUncompressed&) {
        o.tooBig = true;
    }
    file_ = nullptr;
    linkTarget_ = nullptr;
    o.authentic = !aes_ || AesCodeMatches();
    o.written = written_;
    o.crc = ~runningCrc_;
    return o;
}

}  // namespace movrel
