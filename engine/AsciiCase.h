// Letter case of the ASCII letters only. Entry names and paths are UTF-8 and
// a locale's case rules must not touch their other bytes, so the few places
// that compare or show names without regard to case use these.
#pragma once

#include <string>
#include <string_view>

namespace movrel {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

inline std::string AsciiUpperCase(std::string s)
{
    for (char& c : s)
        c = AsciiUpper(c);
    return s;
}

inline bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(s[i]) != AsciiLower(prefix[i]))
            return false;
    return true;
}

}  // namespace movrel
