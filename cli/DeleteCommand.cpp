// movrel-cli delete: remove entries named by stored path or pattern.
#include "CliCommon.h"

#include "FileUtils.h"
#include "KestroZip.h"
#include "Wildcards.h"

#include <algorithm>
#include <cstdio>

namespace movrel::cli {

int RunDelete(int argc, char** argv)
{
    Args args = ParseArgs(argc, argv, 2, {"q"}, {});
    if (args.operands.size() < 2)
        throw UsageError{"delete takes an archive and the entries to remove"};
    const std::string& archive = args.operands[0];
    TKestroZip zip;
    zip.OnNotice = [](TKestroZip*, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    if (!OpenForReading(zip, archive, false))
        return ExitArchive;
    for (size_t i = 1; i < args.operands.size(); ++i) {
        // Each operand after the archive, whether a name or a pattern, goes to the engine's
        // FilesList with backslash separators.
        zip.FilesList.push_back(ToBackslashes(args.operands[i]));
    }
    int removed = 0;
    try {
        removed = zip.DeleteFiles();
    } catch (const std::exception& e) {
        Error(archive + ": " + e.what() + "; the archive is unchanged");
        return ExitArchive;
    }
    int missing = 0;
    // Every item without wildcards that is still in FilesList after DeleteFiles is reported as
    // missing; patterns are never reported.
    for (const std::string& item : zip.FilesList) {
        if (HasWildcards(item))
            continue;
        std::fprintf(stderr, "%s: not in the archive\n", EscapeName(ToForwardSlashes(item)).c_str());
        ++missing;
    }
    // The status is 1 when a name was missing or nothing was removed. For example, two names given
    // with one deleted and one missing gives 1.
    int status = missing || removed == 0 ? ExitSomeFailed : ExitOk;
    // -q drops the summary only on success.
    if (!args.Has("q") || status != ExitOk)
        std::fprintf(stderr, "%d deleted; %d entries left in %s\n", removed, zip.EntryCount(),
                     EscapeName(archive).c_str());
    return status;
}

}  // namespace movrel::cli
