/*
 * Reads and writes the AES extra field and uses it to name an entry's encryption and to find the
 * method of its data under method 99.
 */
#include "AesField.h"

#include "ExtraFields.h"
#include "ZipFormat.h"
#include "ZipHeaderInfo.h"

namespace movrel {

std::optional<TAesField> FindAesField(std::string_view extra)
{
    std::optional<std::string_view> data = FindExtraRecord(extra, kAesFieldTag);
    // The 7 data bytes are version (bytes 0-1), vendor "AE" (2-3), strength (4) and method (5-6).
    if (!data || data->size() != 7 || data->substr(2, 2) != "AE")
        return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(data->data());
    TAesField f;
    f.Version = Get16(p);
    f.Strength = p[4];
    f.Method = Get16(p + 5);
    if ((f.Version != 1 && f.Version != 2) || f.Strength < 1 || f.Strength > 3)
        return std::nullopt;
    return f;
}

std::string AesFieldBytes(const TAesField& field)
{
    uint8_t b[11];
    // Tag and data size head the 7 data bytes, 11 bytes in all.
    Put16(b, kAesFieldTag);
    Put16(b + 2, 7);
    Put16(b + 4, field.Version);
    b[6] = 'A';
    b[7] = 'E';
    b[8] = field.Strength;
    Put16(b + 9, field.Method);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

std::string AesStrengthName(uint8_t strength)
{
    // Strength 1, 2, 3 gives 128, 192, 256 bits.
    return "AES-" + std::to_string(64 + 64 * unsigned(strength));
}

std::string EntryEncryptionName(const TZipHeaderInfo& e)
{
    if (!e.IsEncrypted())
        return {};
    if (e.CompressionMethod != kMethodAes)
        return "Traditional";
    std::optional<TAesField> field = FindAesField(e.ExtraField);
    return field ? AesStrengthName(field->Strength) : "AES";
}

uint16_t EntryDataMethod(const TZipHeaderInfo& e)
{
    // An AES entry whose field is missing or invalid keeps method 99.
    if (e.CompressionMethod == kMethodAes)
        if (std::optional<TAesField> field = FindAesField(e.ExtraField))
            return field->Method;
    return e.CompressionMethod;
}

}  // namespace movrel
