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

// What the options ask, checked before the archive is touched.
struct AddOptions {
    std::string archive;
    int level = 6;
    int64_t split = 0;
    bool numbered = false;
    bool quiet = false;
};

AddOptions CheckAddOptions(const Args& args)
{
    if (args.operands.size() < 2)
        throw UsageError{"add takes an archive and the files to add"};
    AddOptions o;
    o.archive = args.operands[0];
    for (const auto& option : args.options)
        if (option.first.size() == 1 && option.first[0] >= '0' && option.first[0] <= '9')
            o.level = option.first[0] - '0';
    int actions = args.Has("update") + args.Has("replace") + args.Has("freshen");
    if (actions > 1)
        throw UsageError{"choose one of --update, --replace and --freshen"};
    if (args.Has("split") && (o.split = ParseSize(args.Value("split"))) <= 0)
        throw UsageError{"--split takes a size such as 1457600, 700k or 100m"};
    if (args.Has("split") && o.split < kMinVolume)
        throw UsageError{"--split takes at least 64k (65536 bytes) a volume"};
    if (args.Has("aes128") && args.Has("aes256"))
        throw UsageError{"choose one of --aes128 and --aes256"};
    if ((args.Has("aes128") || args.Has("aes256")) && !args.Has("p"))
        throw UsageError{"--aes128 and --aes256 go with -p PASSWORD"};
    if (args.Has("numbered") && !args.Has("split"))
        throw UsageError{"--numbered goes with --split"};
    o.numbered = args.Has("numbered");
    o.quiet = args.Has("q");
    return o;
}

// The writer's properties from the options; root is where stored paths begin.
void SetWriterOptions(TKestroZip& zip, const Args& args, const AddOptions& o, const std::string& root)
{
    if (o.split > 0) {
        zip.MultiZipInfo().MultiMode = mmBlocks;
        zip.MultiZipInfo().FirstBlockSize = zip.MultiZipInfo().BlockSize = int(std::min<int64_t>(o.split, INT32_MAX));
    }
    if (args.Has("flat")) {
        zip.SetStorePaths(false);
    } else {
        zip.SetRelativePaths(true);
        zip.SetRootDir(root);
    }
    zip.Recurse = args.Has("r");
    zip.PackLevel = o.level == 0 ? 6 : o.level;
    zip.StoreOnly = o.level == 0;  // -0 stores, as zip -0 does
    zip.Password = args.Value("p");
    zip.Encryption = args.Has("aes256") ? zeAes256 : args.Has("aes128") ? zeAes128 : zeTraditional;
    zip.Dispose = args.Has("move");
    // as zip does: a file named replaces its entry; --update and --freshen look at the dates
    zip.ZipAction = args.Has("update") ? zaUpdate : args.Has("freshen") ? zaFreshen : zaReplace;
    zip.StoreLinks = args.Has("y");
}

// FilesList from the operands after the archive: a folder becomes a
// pattern for its files, a pattern is made absolute. Answers how many
// patterns find no file (each named on standard error).
int ListOperands(TKestroZip& zip, const std::vector<std::string>& operands, const std::string& cwd)
{
    int unmatched = 0;
    for (size_t i = 1; i < operands.size(); ++i) {
        const std::string& item = operands[i];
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
    return unmatched;
}

// What the writer's events report, counted for the summary line.
struct AddReport {
    ProgressBar bar;
    std::string current;
    int skipped = 0, failed = 0;
    explicit AddReport(bool showBar) : bar(showBar) {}
    void Say(const std::string& text)
    {
        bar.Finish();
        std::fprintf(stderr, "%s\n", text.c_str());
    }
};

// Each file's problems on standard error; files matching an -x pattern are
// skipped as they come.
void WireAddEvents(TKestroZip& zip, AddReport& report, std::vector<std::string> excludes)
{
    zip.OnNoSuchFile = [&report](TKestroZip*, const std::string& name) {
        report.Say(EscapeName(name) + ": no such file or folder");
        ++report.failed;
    };
    zip.OnFileError = [&report](TKestroZip*, const std::string& name, const std::string& message) {
        report.Say(EscapeName(name) + ": " + EscapeName(message) + ", left out");
        ++report.failed;
    };
    zip.OnNotice = [&report](TKestroZip*, const std::string& text) { report.Say(text); };
    zip.OnSkippingFile = [&report](TKestroUnZip* z, TSkipReason, int index) {
        report.Say(ShownName(z->Entry(index)) + ": named twice, stored once");
        ++report.skipped;
    };
    zip.OnStartZip = [&report, excludes = std::move(excludes)](TKestroZip*, const std::string&,
                                                              TZipHeaderInfo& header, bool& skip) {
        std::string stored = header.FullName();
        skip = std::any_of(excludes.begin(), excludes.end(), [&](const std::string& x) { return IsMatch(x, stored); });
        report.current = ShownName(header);
    };
    zip.OnTotalPercentDone = [&report](TKestroUnZip*, int percent) { report.bar.Show(report.current, percent); };
}

// Runs the writer and prints the summary; answers the exit status.
int WriteArchive(TKestroZip& zip, const AddOptions& o, bool existed, int unmatched, AddReport& report)
{
    const std::string& archive = o.archive;
    try {
        int added = zip.AddFiles();
        report.bar.Finish();
        if (!existed && added == 0) {
            // an archive of nothing is no use to anyone
            ::unlink(archive.c_str());
            std::fprintf(stderr, "nothing added; no archive written\n");
            return ExitSomeFailed;
        }
        std::string written = zip.ZipName();
        if (o.split > 0 && zip.DiskCount > 1 && !o.numbered) {
            if (!RenameToZipVolumes(archive, zip.DiskCount))
                return ExitArchive;
            written = archive;
        }
        std::string volumes = zip.DiskCount > 1 ? " (the last of " + std::to_string(zip.DiskCount) + " volumes)" : "";
        if (!o.quiet || report.skipped || report.failed || unmatched)
            std::fprintf(stderr, "%d added, %d skipped, %d failed; %d entries in %s%s\n", added, report.skipped,
                         report.failed, zip.EntryCount(), EscapeName(written).c_str(), volumes.c_str());
    } catch (const EUserCanceled& e) {
        report.bar.Finish();
        Error(archive + ": " + e.what() + "; the archive is unchanged");
        return ExitSomeFailed;
    } catch (const std::exception& e) {
        report.bar.Finish();
        Error(archive + ": " + e.what() + (FileExists(archive) ? "; the archive is unchanged" : ""));
        return ExitArchive;
    }
    return report.skipped || report.failed || unmatched ? ExitSomeFailed : ExitOk;
}

}  // namespace

int RunAdd(int argc, char** argv)
{
    Args args = ParseArgs(argc, argv, 2,
                          {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "r", "q", "flat", "update", "replace",
                           "freshen", "move", "numbered", "y", "aes128", "aes256"},
                          {"p", "root", "split", "x", "threads"});
    const AddOptions o = CheckAddOptions(args);
    if (IsFolder(o.archive)) {
        Error("\"" + o.archive + "\" is a folder, not an archive");
        return ExitArchive;
    }

    TKestroZip zip;
    ApplyThreads(zip, args);
    bool existed = FileExists(o.archive);
    if (existed) {
        if (!OpenForReading(zip, o.archive, false))
            return ExitArchive;
    } else {
        PrepareReader(zip, o.archive, false);
    }
    std::string cwd = CurrentDirectory();
    std::string root = args.Has("root") ? FromCurrentDir(args.Value("root"), cwd) : cwd;
    if (!IsFolder(root)) {
        Error("--root " + args.Value("root") + ": no such folder");
        return ExitUsage;
    }
    SetWriterOptions(zip, args, o, root);
    int unmatched = ListOperands(zip, args.operands, cwd);

    AddReport report(!o.quiet && StderrIsTerminal());
    std::vector<std::string> excludes;
    for (const std::string& x : args.Values("x"))
        excludes.push_back(ToBackslashes(x));
    WireAddEvents(zip, report, std::move(excludes));
    return WriteArchive(zip, o, existed, unmatched, report);
}

}  // namespace movrel::cli
