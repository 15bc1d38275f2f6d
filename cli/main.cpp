// movrel-cli: the engine's operations for scripts.
#include "CliCommon.h"
#include "TempFiles.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifndef MOVREL_VERSION
// Used when the build defines no version; --version prints it as it stands.
#define MOVREL_VERSION "0"
#endif

namespace {

// One row of the command table. main matches argv[1] against name and calls run; synopsis and help
// feed the usage texts.
struct Command {
    const char* name;
    // Receives the whole argc/argv with the command name at argv[1], so a command's own arguments
    // start at index 2; its return value is the exit status.
    int (*run)(int, char**);
    const char* synopsis;  // after "movrel-cli NAME "
    const char* help;      // what it does and its options
};

// The order here is the order of the usage listing. main keeps the last row whose name matches,
// and the names here are distinct.
const Command kCommands[] = {
    {"list", movrel::cli::RunList,
     "ARCHIVE [--sort=name|file|dir|date|packed|size|rate|none] [--tsv | --json] [--scan]\n"
     "                  [-x PATTERN] [PATTERN...]",
     "Lists the entries (those matching the patterns, less those of -x): size, method, packed size,\n"
     "space saved, date, CRC-32 and name.\n"
     "  --tsv     tab-separated: name method packed size crc32 modified encrypted attributes,\n"
     "            with a header line; tab, newline, control characters and \\ escaped\n"
     "  --json    the same fields as one JSON document\n"
     "  --sort    the order of the entries (default: as stored)\n"},
    {"info", movrel::cli::RunInfo, "ARCHIVE [--json] [--scan]",
     "Shows the number of entries, the totals, the space saved, encryption and the archive comment.\n"},
    {"test", movrel::cli::RunTest, "ARCHIVE [-p PASSWORD] [--threads N] [-q] [--scan] [-x PATTERN] [PATTERN...]",
     "Decodes the entries and checks their CRC-32 without writing anything.\n"
     "  --threads N   entries decoded at once (default 0: one per core)\n"},
    {"extract", movrel::cli::RunExtract,
     "ARCHIVE [-d DIR] [-p PASSWORD] [--flat] [--overwrite=always|never|ask]\n"
     "                  [--root DIR] [--no-attributes] [--stdout] [--threads N] [-q] [--scan] [-x PATTERN] [PATTERN...]",
     "Writes the entries (all, or those matching the patterns, less those of -x) below DIR.\n"
     "  -d DIR        destination folder (default: the current one)\n"
     "  --flat        no folders: every file straight into DIR\n"
     "  --overwrite   existing files: ask (the default; kept when there is no terminal), always, never\n"
     "  --root DIR    the folder of the archive whose contents land in DIR\n"
     "  --stdout      the entries' contents to standard output, one after the other (no files)\n"
     "  --threads N   entries decoded at once (default 0: one per core)\n"},
    {"add", movrel::cli::RunAdd,
     "ARCHIVE [-0 ... -9] [-r] [-y] [--flat] [--root DIR] [-p PASSWORD [--aes128|--aes256]]\n"
     "                  [--update|--freshen] [--move] [--split SIZE [--numbered]] [-x PATTERN] [--threads N] [-q]\n"
     "                  FILE|FOLDER|PATTERN...",
     "Adds files, replacing entries of the same name (as zip does).\n"
     "  -0 ... -9     compression level: -0 stores, -1 fastest, -9 smallest (default -6)\n"
     "  -r            folders with their subfolders\n"
     "  -y            store symbolic links as links, not the files they lead to\n"
     "  --flat        store bare file names, no folders\n"
     "  --root DIR    store paths relative to DIR (default: the current folder)\n"
     "  -p PASSWORD   encrypt new entries (the traditional cipher, which every unzipper reads)\n"
     "  --aes128, --aes256  encrypt them with AES (128- or 256-bit keys) instead\n"
     "  --update      only files newer than their entries, and new files\n"
     "  --freshen     only files newer than their entries, no new files\n"
     "  --move        delete the files once they are in the archive\n"
     "  --split SIZE  volumes of SIZE bytes (700k, 100m, 2g; at least 64k): NAME.z01, NAME.z02 ... NAME.zip;\n"
     "                with --numbered NAME.001, NAME.002 ...\n"
     "  -x PATTERN    leave out files matching PATTERN\n"
     "  --threads N   entries compressed at once (default 0: one per core); the archive is the same\n"},
    {"delete", movrel::cli::RunDelete, "ARCHIVE [-q] PATTERN...", "Removes the entries matching the patterns.\n"},
    {"comment", movrel::cli::RunComment, "ARCHIVE [--set TEXT | --from FILE] [--entry NAME]",
     "Prints the archive comment (or an entry's), or sets it from TEXT or FILE (- for standard input).\n"},
    {"repair", movrel::cli::RunRepair, "ARCHIVE [-o OUTPUT] [-q]",
     "Copies every entry that can be found in a damaged archive into OUTPUT (default NAME.fixed.zip).\n"},
    {"sfx", movrel::cli::RunSfx,
     "ARCHIVE [--platform=win32|win32std|win16|dos|linux] [--caption TEXT] [--dir FOLDER]\n"
     "                  [--run \"PROGRAM|ARGS\"] [--overwrite=ask|always|never] [--ask-files] [--ask-run]\n"
     "                  [--hide-overwrite] [--stub FILE] [--stub-dir DIR]",
     "Makes a self-extracting program (NAME.exe, or NAME.run for linux) from the archive.\n"
     "An archive with an entry the chosen stub cannot extract is refused (the Windows stubs\n"
     "have no BZip2, LZMA, Zstd or XZ decoder; the Linux stub reads every method).\n"},
};

// Appended to both the general usage and each command's help, so the pattern, --scan and
// exit-status rules appear in both.
const char kCommon[] =
    "Patterns use * and ? (either letter case) and match the stored path with / separators.\n"
    "--scan reads a damaged archive (no end record) by its local headers.\n"
    "Exit status: 0 done, 1 some entries failed or were skipped, 2 wrong usage,\n"
    "3 the archive cannot be read or written.\n";

// main passes stderr when the command line is wrong and stdout when help was asked for.
void PrintUsage(std::FILE* to)
{
    std::fputs("usage: movrel-cli COMMAND ARCHIVE [options]\n"
               "       movrel-cli --version | --help | COMMAND --help\n\n",
               to);
    // %-7s pads names to seven columns so the synopses line up; "extract" and "comment" fill all
    // seven.
    for (const Command& c : kCommands)
        std::fprintf(to, "  %-7s %s\n", c.name, c.synopsis);
    std::fputc('\n', to);
    std::fputs(kCommon, to);
}

void PrintCommandHelp(const Command& c)
{
    // help already ends in a newline, so the "\n" before kCommon leaves one blank line between
    // them.
    std::printf("usage: movrel-cli %s %s\n\n%s\n%s", c.name, c.synopsis, c.help, kCommon);
}

// --help or -h among the arguments (before a "--").
bool AsksForHelp(int argc, char** argv)
{
    // Starts at argv[2], after the program and command names. A "--" stops the scan, so a "-h"
    // after it is an operand, not a help request.
    for (int i = 2; i < argc && std::strcmp(argv[i], "--"); ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace movrel::cli;
    // With no command at all, the usage goes to stderr and the status is the usage error.
    if (argc < 2) {
        PrintUsage(stderr);
        return ExitUsage;
    }
    // A std::string, so the comparisons below compare contents rather than pointers.
    std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        PrintUsage(stdout);
        return ExitOk;
    }
    if (command == "--version" || command == "-V") {
        // Printed to stdout with status 0, like the general help.
        std::printf("movrel-cli %s\n", MOVREL_VERSION);
        return ExitOk;
    }
    const Command* found = nullptr;
    for (const Command& c : kCommands)
        if (command == c.name)
            found = &c;
    // An unknown command counts as wrong usage, not as an archive error.
    if (!found) {
        Error("unknown command '" + command + "'");
        PrintUsage(stderr);
        return ExitUsage;
    }
    // Checked before the command runs, so "movrel-cli add x --help" prints help and run is never
    // called.
    if (AsksForHelp(argc, argv)) {
        PrintCommandHelp(*found);
        return ExitOk;
    }
    // Ctrl-C or a kill while a file is written leaves no hidden temporary file.
    movrel::RemoveTempFilesOnSignals();
    // Commands report failure through their return value. A thrown UsageError becomes the usage
    // status together with the command's synopsis, and any other std::exception becomes the
    // archive status.
    try {
        return found->run(argc, argv);
    } catch (const UsageError& e) {
        Error(e.message);
        // Prints only the failed command's synopsis and points to its full help.
        std::fprintf(stderr, "usage: movrel-cli %s %s\n(movrel-cli %s --help tells more)\n", found->name,
                     found->synopsis, found->name);
        return ExitUsage;
    } catch (const std::exception& e) {
        Error(e.what());
        return ExitArchive;
    }
}
