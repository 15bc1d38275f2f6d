/*
 * Escapes names byte by byte. Utf8Length tells whether a well-formed UTF-8 sequence starts at a
 * given position. EscapeName copies multi-byte characters whole, writes each byte of a C1 control
 * or a malformed sequence as \xNN, and handles single ASCII bytes in a switch. IsUtf8 walks the
 * same decoder and fails at the first position where no sequence starts.
 */
#include "TerminalText.h"

#include <cstdint>
#include <cstdio>

namespace movrel::cli {

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (shortest form, no
// surrogates, at most U+10FFFF); 0 when there is none.
size_t Utf8Length(std::string_view text, size_t i)
{
    auto byte = [&](size_t k) { return uint8_t(text[k]); };
    uint8_t b = byte(i);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. Continuation bytes and F8..FF give 0.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length. For example, C0 80 decodes to 0 with n = 2, which is below 0x80, so the
    // overlong form is refused.
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

void AppendHex(std::string& out, uint8_t b)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", b);
    out += buf;
}

}  // namespace

std::string EscapeName(std::string_view text, bool keepNewlines)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint8_t b = uint8_t(text[i]);
        size_t n = Utf8Length(text, i);
        // U+0080..U+009F are encoded as C2 80..C2 9F.
        bool c1 = n == 2 && b == 0xC2 && uint8_t(text[i + 1]) < 0xA0;
        if (n > 1 && !c1) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        if (n == 0 || c1) {  // not UTF-8, or a C1 control: each byte escaped
            for (size_t k = 0; k < (c1 ? 2u : 1u); ++k)
                AppendHex(out, uint8_t(text[i + k]));
            i += c1 ? 2 : 1;
            continue;
        }
        ++i;
        switch (b) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += keepNewlines ? "\n" : "\\n"; break;
        default:
            if (b < 0x20 || b == 0x7F)
                AppendHex(out, b);
            else
                out += char(b);
        }
    }
    return out;
}

bool IsUtf8(std::string_view text)
{
    for (size_t i = 0, n; i < text.size(); i += n)
        if ((n = Utf8Length(text, i)) == 0)
            return false;
    return true;
}

}  // namespace movrel::cli
