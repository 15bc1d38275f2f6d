// movrel-cli list: a verbose table, tab-separated values or JSON for scripts.
#include "CliCommon.h"
#include "CompressionMethods.h"
#include "JsonOut.h"

#include "AesField.h"

#include <cstdio>
#include <map>

namespace movrel::cli {

namespace {

// The Enc column: "yes" for the traditional cipher, "AES" for AES.
const char* EncryptedMark(const TZipHeaderInfo& e)
{
    // Only the stored method field decides: kMethodAes gives "AES" and any other encrypted entry
    // gives "yes".
    return !e.IsEncrypted() ? "" : e.CompressionMethod == kMethodAes ? "AES" : "yes";
}

void AppendTsv(std::string& out, const TZipHeaderInfo& e)
{
    char line[160];
    std::snprintf(line, sizeof line, "\t%u\t%lld\t%lld\t%08x\t%s\t%d\t%08x\n", e.CompressionMethod,
                  (long long)e.CompressedSize, (long long)e.UncompressedSize, e.Crc32,
                  DosDateTimeText(e.DosDateTime).c_str(), e.IsEncrypted() ? 1 : 0, e.ExternalAttributes);
    // The name comes first and is escaped, so a tab or newline in it cannot break the columns;
    // encrypted is written as 1 or 0 and attributes as hex.
    out += ShownName(e);
    out += line;
}

}  // namespace

int RunList(int argc, char** argv)
{
    Args args = ParseArgs(argc, argv, 2, {"tsv", "json", "scan"}, {"sort", "x"});
    if (args.operands.empty())
        throw UsageError{"list takes an archive"};
    if (args.Has("tsv") && args.Has("json"))
        throw UsageError{"choose one of --tsv and --json"};
    // Unknown sort names are refused; without --sort the order is ByNone.
    static const std::map<std::string, TZipSortMode> kSorts = {
        {"name", ByName}, {"file", ByFileName}, {"dir", ByDirectoryName}, {"date", ByDate},
        {"packed", ByCompressedSize}, {"size", ByUnCompressedSize}, {"rate", ByRate}, {"none", ByNone}};
    TZipSortMode sort = ByNone;
    if (args.Has("sort")) {
        auto it = kSorts.find(args.Value("sort"));
        if (it == kSorts.end())
            throw UsageError{"unknown sort order '" + args.Value("sort") + "'"};
        sort = it->second;
    }
    const std::string& archive = args.operands[0];
    TKestroUnZip zip;
    zip.SortMode = sort;
    if (!OpenForReading(zip, archive, args.Has("scan")))
        return ExitArchive;
    // Operands after the archive are include patterns, and -x may repeat.
    Selection chosen = SelectEntries(zip, {args.operands.begin() + 1, args.operands.end()}, args.Values("x"));
    // Unmatched patterns make the status 1, but whatever matched is still listed.
    int status = ReportUnmatched(chosen) ? ExitSomeFailed : ExitOk;

    if (args.Has("json")) {
        // Starting from an empty array keeps "entries" an array even when nothing was chosen.
        nlohmann::json entries = nlohmann::json::array();
        for (int i = 0; i < zip.EntryCount(); ++i)
            if (chosen.chosen[size_t(i)])
                entries.push_back(EntryJson(zip, i));
        nlohmann::json document;
        PutText(document, "archive", archive);
        document["entries"] = std::move(entries);
        PrintJson(document);
        return status;
    }

    std::string out;
    // This reserves about 80 bytes per row plus room for the headers; the whole listing is built
    // first and written once.
    out.reserve(size_t(chosen.count) * 80 + 256);
    if (args.Has("tsv")) {
        out += "name\tmethod\tpacked\tsize\tcrc32\tmodified\tencrypted\tattributes\n";
        for (int i = 0; i < zip.EntryCount(); ++i)
            if (chosen.chosen[size_t(i)])
                AppendTsv(out, zip.Entry(i));
    } else {
        out += "    Length  Method         Size  Saved  Modified             CRC-32  Enc  Name\n"
               "----------  -------  ----------  -----  -------------------  --------  ---  ----\n";
        char line[512];
        int64_t total = 0, packed = 0;
        for (int i = 0; i < zip.EntryCount(); ++i) {
            if (!chosen.chosen[size_t(i)])
                continue;
            const TZipHeaderInfo& e = zip.Entry(i);
            // Fixed widths put the name at column 76: 10+2+7+2+10+2+5+2 for the length, method,
            // size and saved columns, 19+2 for the date, 8+2 for the CRC and 3+2 for Enc.
            std::snprintf(line, sizeof line, "%10lld  %-7s  %10lld  %4d%%  %s  %08x  %-3s  ", (long long)e.UncompressedSize,
                          MethodName(EntryDataMethod(e), e.GeneralFlags).c_str(), (long long)e.CompressedSize,
                          SpaceSaved(e.CompressedSize, e.UncompressedSize), DosDateTimeText(e.DosDateTime).c_str(),
                          e.Crc32, EncryptedMark(e));
            out += line;
            out += ShownName(e);
            out += '\n';
            total += e.UncompressedSize;
            packed += e.CompressedSize;
        }
        // In the footer, the 38 padding spaces after the saved column bring the entry count to
        // column 76 as well, under Name, while the totals sit under Length and Size.
        std::snprintf(line, sizeof line,
                      "----------           ----------  -----%38s----\n"
                      "%10lld           %10lld  %4d%%%38s%d %s\n",
                      "", (long long)total, (long long)packed, SpaceSaved(packed, total), "", chosen.count,
                      chosen.count == 1 ? "entry" : "entries");
        out += line;
    }
    // An empty selection still prints the headers and a zero footer, since SpaceSaved gives 0 for
    // a zero total.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return status;
}

}  // namespace movrel::cli
