/*
 * Builds the JSON objects that list and info print, and writes them out. PutText stores every
 * string as it is and adds a hex copy when the string is not UTF-8. PrintJson's replace handler
 * then turns the bad bytes into U+FFFD instead of throwing, so both fields survive.
 */
#include "JsonOut.h"

#include "AesField.h"
#include "CliCommon.h"

#include <cstdio>

namespace movrel::cli {

void PutText(nlohmann::json& object, const std::string& key, const std::string& text)
{
    object[key] = text;
    if (IsUtf8(text))
        return;
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // Each byte becomes two lower-case hex digits, so bytes 0xC3 0x28 give "c328".
    for (unsigned char b : text) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    object[key + "_hex"] = hex;
}

std::string DosDateTimeText(uint32_t dos)
{
    char text[32];
    // These are the MS-DOS fields: 7 bits of years since 1980, then 4 for the month, 5 for the
    // day, 5 for the hour, 6 for the minute and 5 for two-second units. Nothing is checked, so 0
    // prints 1980-00-00 00:00:00.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + ((dos >> 25) & 0x7F), (dos >> 21) & 0x0F,
                  (dos >> 16) & 0x1F, (dos >> 11) & 0x1F, (dos >> 5) & 0x3F, (dos & 0x1F) * 2);
    return text;
}

nlohmann::json EntryJson(TKestroUnZip& zip, int index)
{
    const TZipHeaderInfo& e = zip.Entry(index);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", e.Crc32);
    nlohmann::json j;
    PutText(j, "name", e.DisplayName());
    j["method"] = e.CompressionMethod;
    j["packed"] = int64_t(e.CompressedSize);
    j["size"] = int64_t(e.UncompressedSize);
    j["crc32"] = crc;
    j["modified"] = DosDateTimeText(e.DosDateTime);
    j["encrypted"] = e.IsEncrypted();
    if (e.IsEncrypted())
        j["encryption"] = EntryEncryptionName(e);
    // data_method appears only when EntryDataMethod differs from the stored method field.
    if (EntryDataMethod(e) != e.CompressionMethod)
        j["data_method"] = EntryDataMethod(e);
    j["attributes"] = e.ExternalAttributes;
    if (e.HasFileComment())
        PutText(j, "comment", zip.EntryComment(index));
    return j;
}

void PrintJson(const nlohmann::json& document)
{
    std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace movrel::cli
