// movrel-cli info: what the archive holds, in a few lines or as JSON.
#include "CliCommon.h"
#include "JsonOut.h"

#include "AesField.h"

#include <cstdio>
#include <set>

namespace movrel::cli {

int RunInfo(int argc, char** argv)
{
    // info takes exactly one archive; --scan reads a damaged one by its local headers.
    Args args = ParseArgs(argc, argv, 2, {"scan", "json"}, {});
    if (args.operands.size() != 1)
        throw UsageError{"info takes one archive"};
    const std::string& archive = args.operands[0];
    TKestroUnZip zip;
    if (!OpenForReading(zip, archive, args.Has("scan")))
        return ExitArchive;
    // Sizes are summed in 64 bits over every entry, folders included.
    int64_t total = 0, packed = 0;
    int encrypted = 0, folders = 0;
    // A set keeps each cipher name once, in sorted order.
    std::set<std::string> ciphers;  // "AES-256", "Traditional"
    for (int i = 0; i < zip.EntryCount(); ++i) {
        const TZipHeaderInfo& e = zip.Entry(i);
        if (e.IsEncrypted())
            ciphers.insert(EntryEncryptionName(e));
        total += e.UncompressedSize;
        packed += e.CompressedSize;
        encrypted += e.IsEncrypted();
        folders += e.IsDirectory();
    }
    // An archive with no entries counts as unencrypted.
    const char* encryption = encrypted == 0 ? "no" : encrypted == zip.EntryCount() ? "yes" : "some entries";
    std::string cipherList;
    for (const std::string& c : ciphers)
        cipherList += (cipherList.empty() ? "" : ", ") + c;
    std::string comment = zip.ArchiveComment();
    if (args.Has("json")) {
        nlohmann::json j;
        PutText(j, "archive", archive);
        j["volumes"] = zip.DiskCount;
        j["entries"] = zip.EntryCount();
        j["folders"] = folders;
        j["size"] = total;
        j["packed"] = packed;
        j["saved_percent"] = SpaceSaved(packed, total);
        // JSON says "some" where the text output says "some entries".
        j["encrypted"] = encrypted == 0 ? "no" : encrypted == zip.EntryCount() ? "yes" : "some";
        // The set becomes a JSON array in the same sorted order.
        j["encryption"] = ciphers;
        j["rebuilt_from_local_headers"] = zip.RebuiltFromLocal();
        PutText(j, "comment", comment);
        PrintJson(j);
        return ExitOk;
    }
    std::printf("Archive:            %s\n", EscapeName(archive).c_str());
    // Volumes are shown only for an archive spread over more than one.
    if (zip.DiskCount > 1)
        std::printf("Volumes:            %d\n", zip.DiskCount);
    std::printf("Entries:            %d (%d folders)\n", zip.EntryCount(), folders);
    std::printf("Uncompressed total: %lld bytes\n", (long long)total);
    std::printf("Compressed total:   %lld bytes\n", (long long)packed);
    std::printf("Space saved:        %d%%\n", SpaceSaved(packed, total));
    std::printf("Encrypted:          %s%s\n", encryption, cipherList.empty() ? "" : (" (" + cipherList + ")").c_str());
    if (zip.RebuiltFromLocal())
        std::printf("Directory:          rebuilt from the local headers\n");
    // A comment, when there is one, starts on the next line.
    std::printf("Comment:            %s\n", comment.empty() ? "(none)" : "");
    if (!comment.empty()) {
        // the comment's lines as they are, anything that drives a terminal escaped
        std::string lines;
        // Each CR of a CR LF pair is dropped, so a CR LF b becomes a LF b; a lone CR stays.
        for (size_t i = 0; i < comment.size(); ++i)
            if (!(comment[i] == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n'))
                lines += comment[i];
        // Unlike the comment command, info escapes the comment even when standard output is a
        // pipe.
        std::string shown = EscapeName(lines, true);
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        // A newline is added only when the escaped text does not end in one.
        if (shown.back() != '\n')
            std::putchar('\n');
    }
    return ExitOk;
}

}  // namespace movrel::cli
