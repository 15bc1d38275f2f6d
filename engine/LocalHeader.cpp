#include "LocalHeader.h"

#include "FileUtils.h"
#include "LFNFileStream.h"
#include "ZipHeaderInfo.h"

namespace movrel {

namespace {

bool SameName(const std::string& local, const std::string& central)
{
    return local.size() == central.size() && ToForwardSlashes(local) == ToForwardSlashes(central);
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
