// The AES extra field (tag 0x9901) of an entry encrypted with AES: method 99
// in the headers, and in this field the format's version (AE-1 stores the
// CRC of the plain text, AE-2 stores 0 and relies on the authentication
// code alone), the key strength and the method of the data inside.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace movrel {

class TZipHeaderInfo;

constexpr uint16_t kMethodAes = 99;
constexpr uint16_t kAesFieldTag = 0x9901;
// Version needed to extract an AES entry: 5.1.
constexpr uint16_t kVersionNeededAes = 51;

struct TAesField {
    uint16_t Version = 2;   // 1: AE-1, 2: AE-2
    uint8_t Strength = 3;   // 1, 2, 3: 128, 192, 256-bit keys
    uint16_t Method = 8;    // the method of the data once decrypted

    bool ChecksCrc() const { return Version == 1; }
};

// The field found among an extra field's records; nullopt when there is
// none or it is malformed (wrong size, vendor other than "AE", a version
// other than 1 or 2, a strength other than 1 to 3).
std::optional<TAesField> FindAesField(std::string_view extra);

// The field's 11 bytes (tag, size 7, version, "AE", strength, method).
std::string AesFieldBytes(const TAesField& field);

// "AES-128", "AES-192", "AES-256".
std::string AesStrengthName(uint8_t strength);

// What an entry is encrypted with, for people: "" (not encrypted),
// "Traditional", "AES-128", "AES-192", "AES-256" ("AES" when its field is
// missing or damaged).
std::string EntryEncryptionName(const TZipHeaderInfo& e);
// The method of an entry's data: for an AES entry the one in its field.
uint16_t EntryDataMethod(const TZipHeaderInfo& e);

}  // namespace movrel
