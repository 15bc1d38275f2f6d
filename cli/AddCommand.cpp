// movrel-cli add: add, replace, update or freshen files in an archive.
#include "CliCommon.h"

#include "DirSearch.h"
#include "EngineErrors.h"
#include "FileUtils.h"
#include "KestroZip.h"
#include "VolumeWriter.h"
#include "Wildcards.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace movrel::cli {

namespace {

// "1457600", "700k", "100m", "2g" (powers of 1024); 0 when not a size.
int64_t ParseSize(const std::string& text)
{
    if (text.empty())
        return 0;
    size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (...) {
        return 0;
    }
    std::string unit = text.substr(used);
    int64_t scale = unit.empty() ? 1 : unit == "k" || unit == "K" ? 1024 : unit == "m" || unit == "M" ? 1 << 20
                                      : unit == "g" || unit == "G" ? int64_t(1) << 30 : 0;
    return value > 0 ? value * scale : 0;
}

// A relative path as seen from the current folder, without touching the disk.
std::string FromCurrentDir(const std::string& path, const std::string& cwd)
{
    if (path.empty() || path[0] == '/')
        return path;
    return cwd + (cwd == "/" ? "" : "/") + path;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when the wildcard pattern (a full path) finds a file, as the
// writer's search will.
bool FindsAFile(const std::string& pattern, bool recurse)
{
    size_t slash = pattern.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    TSearchEntry found;
    return !TDirSearch(dir, recurse, pattern.substr(dir.size())).Next(found).empty();
}

// The smallest volume --split makes: room for headers and some data.
constexpr int64_t kMinVolume = 64 * 1024;

// The writer numbers the volumes NAME.001 ... NAME.00N; zip, unzip and 7-Zip
// read a set named NAME.z01 ... NAME.z(N-1) with the last one NAME.zip.
// Answers false (and says why) when a volume cannot be renamed.
bool RenameToZipVolumes(const std::string& archive, int volumes)
{
    std::string ext = ExtractFileExt(archive);
    std::string base = archive.substr(0, archive.size() - ext.size());
    for (int n = 1; n <= volumes; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".z%02d", n);
        std::string from = TVolumeWriter::BlockName(archive, n);
        std::string to = n == volumes ? archive : base + suffix;
        if (::rename(from.c_str(), to.c_str()) != 0) {
            Error(SystemErrorText("cannot rename", from, errno));
            return false;
        }
    }
    return true;
}

}  // namespace

int RunAdd(int argc, char** argv)
{
    Args args = ParseArgs(argc, argv, 2,
                          {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "r", "q", "flat", "update", "replace",
                           "freshen", "move", "numbered", "y", "aes128", "aes256"},
                          {"p", "root", "split", "x", "threads"});
    if (args.operands.size() < 2)
        throw UsageError{"add takes an archive and the files to add"};
    const std::string& archive = args.operands[0];
    int level = 6;
    for (const auto& option : args.options)
        if (option.first.size() == 1 && option.first[0] >= '0' && option.first[0] <= '9')
            level = option.first[0] - '0';
    int actions = args.Has("update") + args.Has("replace") + args.Has("freshen");
    if (actions > 1)
        throw UsageError{"choose one of --update, --replace and --freshen"};
    int64_t split = 0;
    if (args.Has("split") && (split = ParseSize(args.Value("split"))) <= 0)
        throw UsageError{"--split takes a size such as 1457600, 700k or 100m"};
    if (args.Has("split") && split < kMinVolume)
        throw UsageError{"--split takes at least 64k (65536 bytes) a volume"};
    if (args.Has("aes128") && args.Has("aes256"))
        throw UsageError{"choose one of --aes128 and --aes256"};
    if ((args.Has("aes128") || args.Has("aes256")) && !args.Has("p"))
        throw UsageError{"--aes128 and --aes256 go with -p PASSWORD"};
    if (args.Has("numbered") && !args.Has("split"))
        throw UsageError{"--numbered goes with --split"};
    if (IsFolder(archive)) {
        Error("\"" + archive + "\" is a folder, not an archive");
        return ExitArchive;
    }

    TKestroZip zip;
    ApplyThreads(zip, args);
    bool existed = FileExists(archive);
    if (existed) {
        if (!OpenForReading(zip, archive, false))
            return ExitArchive;
    } else {
        PrepareReader(zip, archive, false);
    }
    if (split > 0) {
        zip.MultiZipInfo().MultiMode = mmBlocks;
        zip.MultiZipInfo().FirstBlockSize = zip.MultiZipInfo().BlockSize = int(std::min<int64_t>(split, INT32_MAX));
    }
    std::string cwd = CurrentDirectory();
    std::string root = args.Has("root") ? FromCurrentDir(args.Value("root"), cwd) : cwd;
    if (!IsFolder(root)) {
        Error("--root " + args.Value("root") + ": no such folder");
        return ExitUsage;
    }
    if (args.Has("flat")) {
        zip.SetStorePaths(false);
    } else {
        zip.SetRelativePaths(true);
        zip.SetRootDir(root);
    }
    zip.Recurse = args.Has("r");
    zip.PackLevel = level == 0 ? 6 : level;
    zip.StoreOnly = level == 0;  // -0 stores, as zip -0 does
    zip.Password = args.Value("p");
    zip.Encryption = args.Has("aes256") ? zeAes256 : args.Has("aes128") ? zeAes128 : zeTraditional;
    zip.Dispose = args.Has("move");
    // as zip does: a file named replaces its entry; --update and --freshen look at the dates
    zip.ZipAction = args.Has("update") ? zaUpdate : args.Has("freshen") ? zaFreshen : zaReplace;
    int unmatched = 0;
    zip.StoreLinks = args.Has("y");
    for (size_t i = 1; i < args.operands.size(); ++i) {
        std::string item = args.operands[i];
        if (HasWildcards(item)) {
            size_t start = item[0] == '|' || item[0] == '>' ? 1 : 0;
            std::string pattern = FromCurrentDir(item.substr(start), cwd);
            if (!FindsAFile(pattern, start ? item[0] == '>' : zip.Recurse)) {
                std::fprintf(stderr, "%s: no file matches\n", EscapeName(item).c_str());
                ++unmatched;
            }
            zip.FilesList.push_back(item.substr(0, start) + pattern);
            continue;
        }
        std::string path = FromCurrentDir(item, cwd);
        if (IsFolder(path)) {
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            zip.FilesList.push_back((zip.Recurse ? ">" : "|") + path + "/*");
        } else {
            zip.FilesList.push_back(path);
        }
    }

    ProgressBar bar(!args.Has("q") && StderrIsTerminal());
    auto say = [&bar](const std::string& text) {
        bar.Finish();
        std::fprintf(stderr, "%s\n", text.c_str());
    };
    int skipped = 0, failed = 0;
    std::string current;
    std::vector<std::string> excludes;
    for (const std::string& x : args.Values("x"))
        excludes.push_back(ToBackslashes(x));
    zip.OnNoSuchFile = [&](TKestroZip*, const std::string& name) {
        say(EscapeName(name) + ": no such file or folder");
        ++failed;
    };
    zip.OnFileError = [&](TKestroZip*, const std::string& name, const std::string& message) {
        say(EscapeName(name) + ": " + EscapeName(message) + ", left out");
        ++failed;
    };
    zip.OnNotice = [&](TKestroZip*, const std::string& text) { say(text); };
    zip.OnSkippingFile = [&](TKestroUnZip* z, TSkipReason, int index) {
        say(ShownName(z->Entry(index)) + ": named twice, stored once");
        ++skipped;
    };
    zip.OnStartZip = [&](TKestroZip*, const std::string&, TZipHeaderInfo& header, bool& skip) {
        std::string stored = header.FullName();
        skip = std::any_of(excludes.begin(), excludes.end(), [&](const std::string& x) { return IsMatch(x, stored); });
        current = ShownName(header);
    };
    zip.OnTotalPercentDone = [&](TKestroUnZip*, int percent) { bar.Show(current, percent); };

    bool quiet = args.Has("q");
    try {
        int added = zip.AddFiles();
        bar.Finish();
        if (!existed && added == 0) {
            // an archive of nothing is no use to anyone
            ::unlink(archive.c_str());
            std::fprintf(stderr, "nothing added; no archive written\n");
            return ExitSomeFailed;
        }
        std::string written = zip.ZipName();
        if (split > 0 && zip.DiskCount > 1 && !args.Has("numbered")) {
            if (!RenameToZipVolumes(archive, zip.DiskCount))
                return ExitArchive;
            written = archive;
        }
        std::string volumes = zip.DiskCount > 1 ? " (the last of " + std::to_string(zip.DiskCount) + " volumes)" : "";
        if (!quiet || skipped || failed || unmatched)
            std::fprintf(stderr, "%d added, %d skipped, %d failed; %d entries in %s%s\n", added, skipped, failed,
                         zip.EntryCount(), EscapeName(written).c_str(), volumes.c_str());
    } catch (const EUserCanceled& e) {
        bar.Finish();
        Error(archive + ": " + e.what() + "; the archive is unchanged");
        return ExitSomeFailed;
    } catch (const std::exception& e) {
        bar.Finish();
        Error(archive + ": " + e.what() + (FileExists(archive) ? "; the archive is unchanged" : ""));
        return ExitArchive;
    }
    return skipped || failed || unmatched ? ExitSomeFailed : ExitOk;
}

}  // namespace movrel::cli
