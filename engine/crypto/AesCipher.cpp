/*
 * Encrypts and authenticates entry data with AES in counter mode and HMAC-SHA1, using OpenSSL.
 * Start derives the encryption key, the MAC key and a verifier from the password and salt by
 * PBKDF2. StartWithKeys then builds the cipher and MAC state, which Encrypt and Decrypt use.
 * AuthCode finishes the MAC and wipes that state, so each entry needs a new Start. Counter mode is
 * built on ECB: little-endian counter blocks are encrypted in batches into a keystream, which is
 * XORed into the data.
 */
#include "AesCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace movrel {

namespace {

// Counter blocks are encrypted this many at a time: one library call per
// 4 KiB of data instead of one per 16 bytes.
constexpr size_t kBlock = 16;
constexpr size_t kBatchBlocks = 256;

// ECB with padding off encrypts each counter block on its own. An unknown strength gives nullptr,
// which the callers turn into EAesError.
const EVP_CIPHER* CipherFor(TAesStrength strength)
{
    switch (strength) {
    case TAesStrength::Aes128:
        return EVP_aes_128_ecb();
    case TAesStrength::Aes192:
        return EVP_aes_192_ecb();
    case TAesStrength::Aes256:
        return EVP_aes_256_ecb();
    }
    return nullptr;
}

}  // namespace

bool AesAvailable() { return true; }

bool IsAesStrength(unsigned value) { return value >= 1 && value <= 3; }

// Key bytes per strength: 1 gives 16, 2 gives 24 and 3 gives 32. The salt is half of that: 8, 12
// or 16 bytes.
size_t AesKeyLength(TAesStrength strength) { return 8 + 8 * size_t(strength); }

size_t AesSaltLength(TAesStrength strength) { return AesKeyLength(strength) / 2; }

size_t AesOverhead(TAesStrength strength)
{
    return AesSaltLength(strength) + kAesVerifierLength + kAesAuthCodeLength;
}

void AesPbkdf2HmacSha1(const std::string& password, std::span<const uint8_t> salt, int iterations,
                       std::span<uint8_t> out)
{
    if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), int(password.size()), salt.data(), int(salt.size()), iterations,
                               int(out.size()), out.data()) != 1)
        throw EAesError("AES key derivation failed");
}

// An empty request succeeds without calling the generator.
bool AesRandomBytes(std::span<uint8_t> out)
{
    return out.empty() || RAND_bytes(out.data(), int(out.size())) == 1;
}

struct TAesEntryCipher::TState {
    EVP_CIPHER_CTX* cipher = nullptr;
    EVP_MAC* macAlgorithm = nullptr;
    EVP_MAC_CTX* mac = nullptr;
    uint64_t counterLow = 0;   // the block counter, little-endian in the block;
    uint64_t counterHigh = 0;  // its upper half is carried for completeness
    std::array<uint8_t, kBlock * kBatchBlocks> keystream{};
    size_t keystreamPos = 0;
    size_t keystreamLen = 0;

    ~TState()
    {
        EVP_CIPHER_CTX_free(cipher);
        EVP_MAC_CTX_free(mac);
        EVP_MAC_free(macAlgorithm);
        OPENSSL_cleanse(keystream.data(), keystream.size());
    }

    void Refill()
    {
        std::array<uint8_t, kBlock * kBatchBlocks> counters;
        // Counters are incremented before use, so the first keystream block encrypts counter 1,
        // not 0. counterHigh takes the carry when counterLow wraps.
        for (size_t b = 0; b < kBatchBlocks; ++b) {
            if (++counterLow == 0)
                ++counterHigh;
            for (int i = 0; i < 8; ++i) {
                counters[b * kBlock + i] = uint8_t(counterLow >> (8 * i));
                counters[b * kBlock + 8 + i] = uint8_t(counterHigh >> (8 * i));
            }
        }
        int outLen = 0;
        // The whole batch must come back in one call. Padding is off and the input is a whole
        // number of blocks, so a short output is treated as a failure.
        if (EVP_EncryptUpdate(cipher, keystream.data(), &outLen, counters.data(), int(counters.size())) != 1 ||
            size_t(outLen) != counters.size())
            throw EAesError("AES encryption failed");
        keystreamPos = 0;
        keystreamLen = size_t(outLen);
    }
};

TAesEntryCipher::TAesEntryCipher() = default;

TAesEntryCipher::~TAesEntryCipher() { Wipe(); }

void TAesEntryCipher::Wipe() { state_.reset(); }

std::array<uint8_t, kAesVerifierLength> TAesEntryCipher::Start(const std::string& password, TAesStrength strength,
                                                              std::span<const uint8_t> salt)
{
    Wipe();
    const EVP_CIPHER* algorithm = CipherFor(strength);
    const size_t keyLen = AesKeyLength(strength);
    if (!algorithm || salt.size() != AesSaltLength(strength))
        throw EAesError("Invalid AES strength or salt");

    // The derived bytes: encryption key, authentication key, verifier.
    std::array<uint8_t, 2 * 32 + kAesVerifierLength> derived{};
    // For example, Aes256 derives 32 + 32 key bytes plus the verifier. The array is sized for the
    // largest strength, and only derivedLen bytes of it are used.
    const size_t derivedLen = 2 * keyLen + kAesVerifierLength;
    AesPbkdf2HmacSha1(password, salt, kAesKeyIterations, std::span(derived.data(), derivedLen));

    // The verifier follows both keys and is copied out before the derived bytes are wiped on
    // either path.
    std::array<uint8_t, kAesVerifierLength> verifier{derived[2 * keyLen], derived[2 * keyLen + 1]};
    try {
        StartWithKeys(strength, std::span(derived.data(), keyLen), std::span(derived.data() + keyLen, keyLen));
    } catch (...) {
        OPENSSL_cleanse(derived.data(), derived.size());
        throw;
    }
    OPENSSL_cleanse(derived.data(), derived.size());
    return verifier;
}

void TAesEntryCipher::StartWithKeys(TAesStrength strength, std::span<const uint8_t> key,
                                    std::span<const uint8_t> macKey)
{
    // state_ is cleared first and set only after every step succeeds. A throw therefore leaves the
    // cipher without keys, and Encrypt, Decrypt and AuthCode then throw.
    Wipe();
    const EVP_CIPHER* algorithm = CipherFor(strength);
    if (!algorithm || key.size() != AesKeyLength(strength))
        throw EAesError("Invalid AES strength or key");
    auto state = std::make_unique<TState>();
    state->cipher = EVP_CIPHER_CTX_new();
    bool ok = state->cipher && EVP_EncryptInit_ex(state->cipher, algorithm, nullptr, key.data(), nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(state->cipher, 0) == 1;
    if (ok) {
        state->macAlgorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        state->mac = state->macAlgorithm ? EVP_MAC_CTX_new(state->macAlgorithm) : nullptr;
        // The OSSL_PARAM constructor takes a non-const char pointer. A size of 0 lets it take the
        // string's own length.
        char digest[] = "SHA1";
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
        ok = state->mac && EVP_MAC_init(state->mac, macKey.data(), macKey.size(), params) == 1;
    }
    if (!ok)
        throw EAesError("AES set-up failed");
    state_ = std::move(state);
}

// Keystream left over from one call carries into the next, so data may be passed in pieces of any
// size.
void TAesEntryCipher::Crypt(uint8_t* data, size_t n)
{
    TState& s = *state_;
    while (n) {
        if (s.keystreamPos == s.keystreamLen)
            s.Refill();
        size_t take = std::min(n, s.keystreamLen - s.keystreamPos);
        const uint8_t* k = s.keystream.data() + s.keystreamPos;
        for (size_t i = 0; i < take; ++i)
            data[i] ^= k[i];
        s.keystreamPos += take;
        data += take;
        n -= take;
    }
}

void TAesEntryCipher::Authenticate(const uint8_t* data, size_t n)
{
    if (n && EVP_MAC_update(state_->mac, data, n) != 1)
        throw EAesError("AES authentication failed");
}

void TAesEntryCipher::Encrypt(uint8_t* data, size_t n)
{
    if (!state_)
        throw EAesError("AES cipher used before its keys were made");
    Crypt(data, n);
    Authenticate(data, n);
}

void TAesEntryCipher::Decrypt(uint8_t* data, size_t n)
{
    if (!state_)
        throw EAesError("AES cipher used before its keys were made");
    // Decrypt authenticates before decrypting and Encrypt after encrypting, so on both sides the
    // MAC covers the ciphertext.
    Authenticate(data, n);
    Crypt(data, n);
}

TAesAuthCode TAesEntryCipher::AuthCode()
{
    if (!state_)
        throw EAesError("AES cipher used before its keys were made");
    uint8_t full[EVP_MAX_MD_SIZE];
    size_t len = 0;
    // The full HMAC-SHA1 is computed, but only its first kAesAuthCodeLength bytes are returned.
    // The state is then wiped, so AuthCode ends the entry.
    if (EVP_MAC_final(state_->mac, full, &len, sizeof full) != 1 || len < kAesAuthCodeLength)
        throw EAesError("AES authentication failed");
    TAesAuthCode code;
    std::copy_n(full, kAesAuthCodeLength, code.begin());
    OPENSSL_cleanse(full, sizeof full);
    Wipe();
    return code;
}

// Compared in constant time by CRYPTO_memcmp; a b of another length is unequal.
bool AesAuthCodesEqual(const TAesAuthCode& a, std::span<const uint8_t> b)
{
    return b.size() == a.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace movrel
