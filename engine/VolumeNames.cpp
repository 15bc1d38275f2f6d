/*
 * Works out the file name of volume n from the name of any volume in its set. A name ending in a
 * dot and three digits gets n put in place of the digits without checking the disk. A name whose
 * extension is zip or z plus two digits gives NAME.zNN when that file exists, else NAME.zip when
 * that exists.
 */
#include "VolumeNames.h"

#include "AsciiCase.h"
#include "FileUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace movrel {

namespace {

bool EndsWithDigits(const std::string& s, size_t count)
{
    // The digits need a dot before them: with count 3, "a.001" passes, but "001" and "a001" do
    // not.
    if (s.size() < count + 1 || s[s.size() - count - 1] != '.')
        return false;
    return std::all_of(s.end() - long(count), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string FindVolumeByName(const std::string& lastVolume, int n)
{
    char num[16];
    if (EndsWithDigits(lastVolume, 3)) {
        std::snprintf(num, sizeof num, "%03d", n);
        return lastVolume.substr(0, lastVolume.size() - 3) + num;
    }
    size_t dot = lastVolume.find_last_of('.');
    // Only a dot after the last '/' starts an extension, so "dir.v/name" has none and yields an
    // empty name.
    if (dot == std::string::npos || lastVolume.find('/', dot) != std::string::npos)
        return {};
    std::string ext = lastVolume.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), AsciiLower);
    bool zipNaming = ext == "zip" || (ext.size() == 3 && ext[0] == 'z' && isdigit(uint8_t(ext[1])) &&
                                      isdigit(uint8_t(ext[2])));
    if (!zipNaming)
        return {};
    std::string base = lastVolume.substr(0, dot + 1);
    // The case of the first extension letter is kept: "A.ZIP" with n 2 looks for "A.Z02", then
    // "A.ZIP".
    bool upper = lastVolume[dot + 1] == 'Z';
    std::snprintf(num, sizeof num, "%c%02d", upper ? 'Z' : 'z', n);
    if (FileExists(base + num))
        return base + num;
    std::string zip = base + (upper ? "ZIP" : "zip");
    return FileExists(zip) ? zip : std::string();
}

}  // namespace movrel
