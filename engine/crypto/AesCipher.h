// AES encryption of one entry as the WinZip AE-1/AE-2 format defines it:
// keys derived from the password and a per-entry salt with
// PBKDF2-HMAC-SHA1 (1000 iterations), a 2-byte password verifier, AES in
// counter mode with a little-endian block counter starting at 1, and a
// 10-byte HMAC-SHA1 authentication code over the encrypted bytes.
//
// Entry layout: salt (8/12/16 bytes), verifier (2), encrypted data,
// authentication code (10). The compressed size counts all of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "EngineErrors.h"

namespace movrel {

// The crypto library refused a step (it should not; the message says which).
class EAesError : public EZipError {
public:
    using EZipError::EZipError;
};

// The strength byte of the 0x9901 extra field.
enum class TAesStrength : uint8_t { Aes128 = 1, Aes192 = 2, Aes256 = 3 };

constexpr size_t kAesVerifierLength = 2;
constexpr size_t kAesAuthCodeLength = 10;
constexpr int kAesKeyIterations = 1000;

// False in a build without the crypto library (AesFallback.cpp): AES
// entries are then treated as entries of an unknown method.
bool AesAvailable();

bool IsAesStrength(unsigned value);
size_t AesKeyLength(TAesStrength strength);   // 16, 24, 32
size_t AesSaltLength(TAesStrength strength);  // 8, 12, 16
// Bytes the format adds around the data: salt, verifier, authentication code.
size_t AesOverhead(TAesStrength strength);

// PBKDF2 with HMAC-SHA1, the key derivation of the format (which uses
// kAesKeyIterations); throws EAesError when the library refuses.
void AesPbkdf2HmacSha1(const std::string& password, std::span<const uint8_t> salt, int iterations,
                       std::span<uint8_t> out);

// Fills out with bytes from the system's random generator; false when it
// could not (the caller must not encrypt then).
bool AesRandomBytes(std::span<uint8_t> out);

using TAesAuthCode = std::array<uint8_t, kAesAuthCodeLength>;

// One entry's cipher: Start derives the keys, then Encrypt or Decrypt runs
// over the data in pieces of any size, and AuthCode finishes. Key material
// is wiped when the object ends or starts again.
class TAesEntryCipher {
public:
    TAesEntryCipher();
    ~TAesEntryCipher();
    TAesEntryCipher(const TAesEntryCipher&) = delete;
    TAesEntryCipher& operator=(const TAesEntryCipher&) = delete;

    // Derives the keys; answers the password verifier the entry stores.
    // Throws EAesError when the crypto library refuses.
    std::array<uint8_t, kAesVerifierLength> Start(const std::string& password, TAesStrength strength,
                                                 std::span<const uint8_t> salt);

    // Starts with the keys given instead of derived ones (the encryption key
    // of the strength's length, an authentication key of any length): for
    // known-answer checks of the counter mode and the code.
    void StartWithKeys(TAesStrength strength, std::span<const uint8_t> key, std::span<const uint8_t> macKey);

    void Encrypt(uint8_t* data, size_t n);  // plain -> encrypted, authenticated
    void Decrypt(uint8_t* data, size_t n);  // authenticated, encrypted -> plain
    TAesAuthCode AuthCode();

private:
    void Crypt(uint8_t* data, size_t n);
    void Authenticate(const uint8_t* data, size_t n);
    void Wipe();

    struct TState;
    std::unique_ptr<TState> state_;
};

// Compares two authentication codes in constant time.
bool AesAuthCodesEqual(const TAesAuthCode& a, std::span<const uint8_t> b);

}  // namespace movrel
