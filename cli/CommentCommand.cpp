// movrel-cli comment: show or change the archive comment or an entry's.
#include "CliCommon.h"

#include "FileUtils.h"
#include "KestroZip.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>

namespace movrel::cli {

int RunComment(int argc, char** argv)
{
    // Parsing starts at argv[2]; comment has no flags, and --set, --from and --entry each take a
    // value.
    Args args = ParseArgs(argc, argv, 2, {}, {"set", "from", "entry"});
    if (args.operands.size() != 1)
        throw UsageError{"comment takes one archive"};
    // Both options would supply the new text, so only one may be given.
    if (args.Has("set") && args.Has("from"))
        throw UsageError{"choose one of --set and --from"};
    const std::string& archive = args.operands[0];
    TKestroZip zip;
    zip.OnNotice = [](TKestroZip*, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    if (!OpenForReading(zip, archive, false))
        return ExitArchive;

    // -1 stands for the archive comment; an entry found by --entry puts its view index here.
    int index = -1;
    if (args.Has("entry")) {
        // The name is compared in forward-slash form against each DisplayName, exactly and with
        // letter case, and the loop stops at the first match.
        const std::string wanted = ToForwardSlashes(args.Value("entry"));
        for (int i = 0; i < zip.EntryCount() && index < 0; ++i)
            if (zip.Entry(i).DisplayName() == wanted)
                index = i;
        if (index < 0) {
            Error(wanted + ": not in the archive");
            return ExitSomeFailed;
        }
    }
    try {
        if (!args.Has("set") && !args.Has("from")) {
            std::string text = index < 0 ? zip.ArchiveComment() : zip.EntryComment(index);
            // Only a terminal gets control characters escaped; a pipe or file receives the stored
            // bytes unchanged.
            if (::isatty(STDOUT_FILENO))  // as they are for a pipe; nothing that drives the terminal on one
                text = EscapeName(text, true);
            std::fwrite(text.data(), 1, text.size(), stdout);
            // An empty comment prints nothing at all, and a final newline is added only when the
            // text lacks one.
            if (!text.empty() && text.back() != '\n')
                std::fputc('\n', stdout);
            return ExitOk;
        }
        // The text starts as the --set value (empty when absent); --from then replaces it with the
        // bytes of a file or of standard input.
        std::string text = args.Value("set");
        if (args.Has("from")) {
            std::string from = args.Value("from");
            if (from == "-") {
                text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
            } else {
                std::ifstream in(from, std::ios::binary);
                if (!in) {
                    Error("cannot read " + from);
                    return ExitUsage;
                }
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        // ZIP stores a comment's length in 16 bits, so 65536 bytes or more is refused before
        // anything is set or saved.
        if (text.size() > 0xFFFF) {
            Error("a comment holds at most 65535 bytes");
            return ExitUsage;
        }
        if (index < 0)
            zip.SetArchiveComment(text);
        else
            zip.SetEntryComment(index, text);
        zip.SaveModifiedArchive();
    } catch (const std::exception& e) {
        Error(archive + ": " + e.what() + "; the archive is unchanged");
        return ExitArchive;
    }
    // The confirmation goes to standard error, which leaves standard output empty.
    std::fprintf(stderr, "comment saved in %s\n", archive.c_str());
    return ExitOk;
}

}  // namespace movrel::cli
