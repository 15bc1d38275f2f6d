/*
 * Checks an entry's local header against its central record. It seeks to the recorded offset,
 * reads the fixed part and its signature, then reads the name and extra field, then compares the
 * two names.
 */
#include "LocalHeader.h"

#include "LFNFileStream.h"
#include "ZipHeaderInfo.h"

#include <algorithm>

namespace movrel {

namespace {

bool SameName(const std::string& local, const std::string& central)
{
    // compared in place: this runs for every entry extracted
    const auto slash = [](char c) { return c == '\\' ? '/' : c; };
    // The four-iterator std::equal also requires equal lengths, so "a/b" matches "a\b" but never
    // "a/bc".
    return std::equal(local.begin(), local.end(), central.begin(), central.end(),
                      [&](char a, char b) { return slash(a) == slash(b); });
}

}  // namespace

std::string ReadLocalHeader(TLFNFileStream& in, const TZipHeaderInfo& entry, TLocalHeader& out)
{
    in.Seek(entry.LocalHeaderOffset, TSeekOrigin::Begin);
    if (!in.ReadExact(out.fixed, kLocalSize) || Get32(out.fixed) != kLocalSig)
        return "no local header at offset " + std::to_string(entry.LocalHeaderOffset);
    // Two 16-bit lengths give at most 65535 + 65535 = 131070 bytes, read in one call.
    out.nameAndExtra.assign(size_t(out.NameLength()) + out.ExtraLength(), '\0');
    if (!in.ReadExact(out.nameAndExtra.data(), out.nameAndExtra.size()))
        return "the local header runs past the end of the archive";
    if (!SameName(out.nameAndExtra.substr(0, out.NameLength()), entry.StoredName()))
        return "the name in the local header differs from the central directory's";
    return {};
}

}  // namespace movrel
