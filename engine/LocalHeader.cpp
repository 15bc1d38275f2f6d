#include "LocalHeader.h"

#include "LFNFileStream.h"
#include "ZipHeaderInfo.h"

namespace movrel {

namespace {

bool SameName(const std::string& local, const std::string& central)
{
    if (local.size() != central.size())
        return false;
    for (size_t i = 0; i < local.size(); ++i) {
        char a = local[i] == '\\' ? '/' : local[i];
        char b = central[i] == '\\' ? '/' : central[i];
        if (a != b)
            return false;
    }
    return true;
}

}  // namespace

std::string ReadLocalHeader(TLFNFileStream& in, const TZipHeaderInfo& entry, TLocalHeader& out)
{
    in.Seek(entry.LocalHeaderOffset, TSeekOrigin::Begin);
    if (!in.ReadExact(out.fixed, kLocalSize) || Get32(out.fixed) != kLocalSig)
        return "no local header at offset " + std::to_string(entry.LocalHeaderOffset);
    out.nameAndExtra.assign(size_t(out.NameLength()) + out.ExtraLength(), '\0');
    if (!in.ReadExact(out.nameAndExtra.data(), out.nameAndExtra.size()))
        return "the local header runs past the end of the archive";
    if (!SameName(out.nameAndExtra.substr(0, out.NameLength()), entry.StoredName()))
        return "the name in the local header differs from the central directory's";
    return {};
}

}  // namespace movrel
