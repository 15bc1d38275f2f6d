// AES for builds without the crypto library (the Windows self-extractors):
// AesAvailable answers false, so readers treat AES entries as entries of an
// unknown method and never start a cipher; if one is started anyway it
// refuses.
#include "AesCipher.h"

namespace movrel {

namespace {

[[noreturn]] void Unavailable()
{
    throw EAesError("AES encryption is not available in this program");
}

}  // namespace

bool AesAvailable() { return false; }

bool IsAesStrength(unsigned value) { return value >= 1 && value <= 3; }

size_t AesKeyLength(TAesStrength strength) { return 8 + 8 * size_t(strength); }

size_t AesSaltLength(TAesStrength strength) { return AesKeyLength(strength) / 2; }

size_t AesOverhead(TAesStrength strength)
{
    return AesSaltLength(strength) + kAesVerifierLength + kAesAuthCodeLength;
}

void AesPbkdf2HmacSha1(const std::string&, std::span<const uint8_t>, int, std::span<uint8_t>) { Unavailable(); }

bool AesRandomBytes(std::span<uint8_t>) { return false; }

struct TAesEntryCipher::TState {};

TAesEntryCipher::TAesEntryCipher() = default;
TAesEntryCipher::~TAesEntryCipher() = default;
void TAesEntryCipher::Wipe() { state_.reset(); }

std::array<uint8_t, kAesVerifierLength> TAesEntryCipher::Start(const std::string&, TAesStrength,
                                                              std::span<const uint8_t>)
{
    Unavailable();
}

void TAesEntryCipher::StartWithKeys(TAesStrength, std::span<const uint8_t>, std::span<const uint8_t>)
{
    Unavailable();
}

void TAesEntryCipher::Crypt(uint8_t*, size_t) { Unavailable(); }
void TAesEntryCipher::Authenticate(const uint8_t*, size_t) { Unavailable(); }
void TAesEntryCipher::Encrypt(uint8_t*, size_t) { Unavailable(); }
void TAesEntryCipher::Decrypt(uint8_t*, size_t) { Unavailable(); }
TAesAuthCode TAesEntryCipher::AuthCode() { Unavailable(); }

bool AesAuthCodesEqual(const TAesAuthCode&, std::span<const uint8_t>) { return false; }

}  // namespace movrel
