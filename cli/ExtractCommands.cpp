// movrel-cli test and extract.
#include "CliCommon.h"

#include "AsciiCase.h"

#include "EngineErrors.h"
#include "FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace movrel::cli {

namespace {

// What happened to each entry, from the engine's events.
struct Outcome {
    // Each set holds view indexes. One entry can land in several sets, such as ok and failed, and
    // Summarize sorts this out.
    std::set<int> ok, skipped, failed, kept;  // kept: skipped because --overwrite=never said so
    // The number of password prompts made so far for each entry, which OnBadPassword caps at
    // three.
    std::map<int, int> passwordAsks;
    std::vector<bool> chosen;                 // empty: every entry the engine takes is wanted
    bool Wanted(int index) const { return chosen.empty() || chosen[size_t(index)]; }
};

std::string EntryLabel(TKestroUnZip& zip, int index) { return ShownName(zip.Entry(index)); }

// keepAsked: an existing file kept is what was asked for (--overwrite=never),
// not a file left out for want of a terminal to ask.
void WireEvents(TKestroUnZip& zip, Outcome& outcome, ProgressBar& bar, std::string& current, bool askPasswords,
                bool keepAsked = false)
{
    auto say = [&bar](const std::string& text) {
        bar.Finish();
        std::fprintf(stderr, "%s\n", text.c_str());
    };
    // Besides skipping unwanted entries, this records the entry's label so that progress events
    // can show which entry is under way.
    zip.OnStartUnZip = [&outcome, &current](TKestroUnZip* z, int index, const std::string&, bool& skip) {
        // a pattern matches either case of a letter: an entry the selection left out is passed over
        skip = !outcome.Wanted(index);
        current = EntryLabel(*z, index);
    };
    zip.OnTotalPercentDone = [&bar, &current](TKestroUnZip*, int percent) { bar.Show(current, percent); };
    // If an entry lands in both ok and failed, Summarize counts it as failed only.
    zip.OnEndUnZip = [&outcome](TKestroUnZip*, int index, const std::string&) { outcome.ok.insert(index); };
    zip.OnBadCRC = [&outcome, say](TKestroUnZip* z, uint32_t calc, uint32_t stored, int index) {
        char text[128];
        std::snprintf(text, sizeof text, ": CRC error (computed %08x, stored %08x)", calc, stored);
        say(EntryLabel(*z, index) + text);
        outcome.failed.insert(index);
    };
    zip.OnEntryError = [&outcome, say](TKestroUnZip* z, int index, const std::string& message) {
        say(EntryLabel(*z, index) + ": " + EscapeName(message));
        outcome.failed.insert(index);
    };
    // Unwanted entries pass silently. A file kept under --overwrite=never is recorded without a
    // message. Any reason other than srBadPassword is worded as an existing file.
    zip.OnSkippingFile = [&outcome, say, keepAsked](TKestroUnZip* z, TSkipReason reason, int index) {
        if (!outcome.Wanted(index))
            return;
        if (reason == srNoOverwrite && keepAsked) {
            outcome.kept.insert(index);
            return;
        }
        say(EntryLabel(*z, index) + (reason != srBadPassword ? ": skipped, the file exists"
                                     : z->Password.empty()    ? ": skipped, password needed (-p)"
                                                              : ": skipped, wrong password"));
        outcome.skipped.insert(index);
    };
    // There is no prompt without a terminal, for an unwanted entry, or after three asks. The
    // counter is raised before the test, so the fourth call returns with newPassword untouched. At
    // end of input newPassword also stays as it was.
    zip.OnBadPassword = [&outcome, &bar, askPasswords](TKestroUnZip* z, int index, std::string& newPassword) {
        if (!askPasswords || !outcome.Wanted(index) || ++outcome.passwordAsks[index] > 3)
            return;
        bar.Finish();
        std::string answer;
        std::string prompt = (z->Password.empty() ? "Password for " : "Wrong password. Password for ") +
                             EntryLabel(*z, index) + ": ";
        if (AskLine(prompt, answer, false))
            newPassword = answer;
    };
}

// failed counts the entries in failed but not in skipped; ok counts those in ok but not in failed.
// For example, ok {1,2}, failed {2} and skipped {} print 1 ok, 0 skipped and 1 failed, and raise
// the status to at least 1. Kept files appear among the skipped but never raise the status, and
// the status passed in is only ever raised.
int Summarize(const Outcome& o, const char* verb, bool quiet, int status)
{
    size_t failed = 0;
    for (int i : o.failed)
        failed += !o.skipped.count(i);
    size_t ok = 0;
    for (int i : o.ok)
        ok += !o.failed.count(i);
    if (failed || !o.skipped.empty())
        status = std::max<int>(status, ExitSomeFailed);
    // Quiet silences the summary only when the whole run was OK.
    if (!quiet || status != ExitOk)
        std::fprintf(stderr, "%zu %s, %zu skipped, %zu failed\n", ok, verb, o.skipped.size() + o.kept.size(), failed);
    return status;
}

int RunEngine(TKestroUnZip& zip, const std::string& archive, bool test, const char* verb, Outcome& outcome,
              bool quiet, int status)
{
    // A cancel gives status 1 and any other exception gives 3. Both print the summary even under
    // -q.
    try {
        test ? zip.TestFiles() : zip.ExtractFiles();
        return Summarize(outcome, verb, quiet, status);
    } catch (const EUserCanceled& e) {
        Error(archive + ": " + e.what());
        return Summarize(outcome, verb, false, ExitSomeFailed);
    } catch (const std::exception& e) {
        Error(archive + ": " + e.what());
        Summarize(outcome, verb, false, ExitArchive);
        return ExitArchive;
    }
}

// A pattern that matches name alone (up to the letter case): the wildcard
// characters become one-byte classes.
std::string Literal(const std::string& name)
{
    // Each *, ? and < becomes a one-character class, so "a*b.txt" becomes "a<*>b.txt".
    std::string p;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '<')
            p += std::string("<") + c + ">";
        else
            p += c;
    }
    return p;
}

// Selects the entries of the patterns (operands after the archive) minus
// the excludes; names the patterns that matched nothing. Answers the exit
// status the selection alone gives.
int ApplySelection(TKestroUnZip& zip, const Args& args, Outcome& outcome)
{
    std::vector<std::string> patterns(args.operands.begin() + 1, args.operands.end());
    std::vector<std::string> excludes = args.Values("x");
    Selection selection = SelectEntries(zip, patterns, excludes);
    // Unmatched include patterns already make the status 1; the engine still runs on what matched.
    int status = ReportUnmatched(selection) ? ExitSomeFailed : ExitOk;
    zip.FilesList.clear();
    // Without excludes, the typed patterns go to the engine and DoAll covers the case of none.
    // With excludes, each chosen entry is named by a literal pattern instead. Those patterns
    // ignore letter case, so "A.txt" would also take an excluded "a.txt"; outcome.chosen therefore
    // filters the events too.
    if (excludes.empty()) {
        for (const std::string& p : patterns)
            zip.FilesList.push_back(ToBackslashes(p));
        zip.DoAll = patterns.empty();
    } else {
        for (int i = 0; i < zip.EntryCount(); ++i)
            if (selection.chosen[size_t(i)])
                zip.FilesList.push_back(Literal(zip.Entry(i).FullName()));
        zip.DoAll = false;
        outcome.chosen = selection.chosen;
    }
    return status;
}

// Writes a finished file to standard output and removes it; a link gives
// its target, as unzip -p does.
bool CopyToStdout(const std::string& path)
{
    struct stat st;
    bool ok = true;
    // lstat does not follow a symbolic link, so a link is found here and its target path is
    // written instead of any contents.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        std::string target = std::filesystem::read_symlink(path, ec).string();
        ok = !ec && std::fwrite(target.data(), 1, target.size(), stdout) == target.size();
    } else {
        std::ifstream in(path, std::ios::binary);
        char buffer[65536];
        // Reads 64 KiB at a time. The last, short read still sets gcount, so its bytes are written
        // before the loop ends at end of file.
        while (ok && in) {
            in.read(buffer, sizeof buffer);
            size_t n = size_t(in.gcount());
            ok = std::fwrite(buffer, 1, n, stdout) == n;
        }
        ok = ok && !in.bad();
    }
    ::unlink(path.c_str());
    // The file is unlinked whatever happened. The result also needs standard output to flush, so
    // write errors still held in its buffer count.
    return ok && std::fflush(stdout) == 0;
}

// A private folder that the entries pass through on their way to
// standard output; removed with its contents at the end.
class PassThroughFolder {
public:
    PassThroughFolder()
    {
        std::string base = TempDirectory();
        // An empty TempDirectory falls back to /tmp. mkdtemp replaces the XXXXXX in place and
        // creates a folder only its owner can use; on failure path_ stays empty and callers must
        // check it.
        std::string name = IncludeTrailingSlash(base.empty() ? std::string("/tmp") : base) + "movrel-cli-XXXXXX";
        if (::mkdtemp(name.data()))
            path_ = name;
    }
    ~PassThroughFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Entries lie below --root when their stored folder starts with it (the
// letter case aside, as the engine compares).
bool AnyEntryBelow(const TKestroUnZip& zip, const std::string& root)
{
    // The root is compared in backslash form against each entry's Directory, ignoring case, and
    // one match is enough.
    for (int i = 0; i < zip.EntryCount(); ++i)
        if (StartsWithNoCase(zip.Entry(i).Directory(), root))
            return true;
    return false;
}

}  // namespace

int RunTest(int argc, char** argv)
{
    Args args = ParseArgs(argc, argv, 2, {"q", "scan"}, {"p", "x", "threads"});
    if (args.operands.empty())
        throw UsageError{"test takes an archive"};
    const std::string& archive = args.operands[0];
    TKestroUnZip zip;
    ApplyThreads(zip, args);
    if (!OpenForReading(zip, archive, args.Has("scan")))
        return ExitArchive;
    zip.Password = args.Value("p");
    Outcome outcome;
    int status = ApplySelection(zip, args, outcome);
    bool quiet = args.Has("q");
    ProgressBar bar(!quiet && StderrIsTerminal());
    std::string current;
    // Passwords are asked for only when standard input is a terminal; otherwise OnBadPassword
    // supplies no new password.
    WireEvents(zip, outcome, bar, current, StdinIsTerminal());
    return RunEngine(zip, archive, true, "tested OK", outcome, quiet, status);
}

int RunExtract(int argc, char** argv)
{
    Args args = ParseArgs(argc, argv, 2, {"q", "scan", "flat", "no-attributes", "stdout"},
                          {"p", "d", "overwrite", "root", "x", "threads"});
    if (args.operands.empty())
        throw UsageError{"extract takes an archive"};
    const std::string& archive = args.operands[0];
    std::string overwrite = args.Value("overwrite", "ask");
    if (overwrite != "always" && overwrite != "never" && overwrite != "ask")
        throw UsageError{"--overwrite takes always, never or ask"};
    bool toStdout = args.Has("stdout");
    if (toStdout && (args.Has("d") || args.Has("overwrite") || args.Has("flat")))
        throw UsageError{"--stdout writes no files: -d, --flat and --overwrite do not go with it"};
    TKestroUnZip zip;
    ApplyThreads(zip, args);
    if (!OpenForReading(zip, archive, args.Has("scan")))
        return ExitArchive;
    // The root goes to the engine in backslash form and is checked against the entries before
    // anything is extracted; the error message quotes it as typed.
    zip.SetRootDir(ToBackslashes(args.Value("root")));
    if (!zip.RootDir().empty() && !AnyEntryBelow(zip, zip.RootDir())) {
        Error("--root " + args.Value("root") + ": no entry lies in that folder of the archive");
        return ExitUsage;
    }
    zip.Password = args.Value("p");
    zip.SetDestDir(args.Value("d"));
    zip.RecreateDirs = !args.Has("flat");
    zip.RetainAttributes = !args.Has("no-attributes");
    Outcome outcome;
    int status = ApplySelection(zip, args, outcome);
    bool interactive = StdinIsTerminal();
    // Without a terminal to ask, an existing file is kept.
    zip.OverwriteMode = overwrite == "always" ? Always : (overwrite == "ask" && interactive ? Prompt : Never);
    bool quiet = args.Has("q") || toStdout;  // like unzip -p: only the contents, and errors
    ProgressBar bar(!quiet && StderrIsTerminal());
    std::string current;
    // keepAsked is true only for an explicit never. Then a kept file is counted silently and the
    // status stays 0, while ask without a terminal reports each kept file as skipped and gives
    // status 1.
    WireEvents(zip, outcome, bar, current, interactive, overwrite == "never");

    // Made on every run; its destructor removes the folder and anything still in it when
    // RunExtract returns.
    PassThroughFolder passage;
    if (toStdout) {
        if (passage.Path().empty()) {
            Error("cannot make a temporary folder in " + TempDirectory());
            return ExitArchive;
        }
        // Recreating folders keeps same-named entries from different folders apart. Always keeps
        // any overwrite question away, and attributes are not applied to files that are removed at
        // once.
        zip.SetDestDir(passage.Path());
        zip.RecreateDirs = true;
        zip.RetainAttributes = false;
        zip.OverwriteMode = Always;
        // The earlier handler still records the entry as ok. The file is then copied out and
        // unlinked, and a failed copy throws EFileError from inside the event.
        auto ended = zip.OnEndUnZip;
        zip.OnEndUnZip = [ended](TKestroUnZip* z, int index, const std::string& fname) {
            ended(z, index, fname);
            if (!CopyToStdout(fname))
                throw EFileError("cannot write to standard output");
        };
        return RunEngine(zip, archive, false, "extracted", outcome, quiet, status);
    }

    // These remember an [A]ll or [N]one answer for the rest of the run.
    bool all = false, none = false;
    zip.OnPromptForOverwrite = [&](TKestroUnZip*, bool& overwriteIt, int index, std::string& fname) {
        // After All or None, or for an entry the selection left out, no question is asked; the
        // file is overwritten only when All was answered and the entry is wanted.
        if (all || none || !outcome.Wanted(index)) {
            overwriteIt = all && outcome.Wanted(index);
            return;
        }
        bar.Finish();
        std::string answer;
        for (;;) {
            // End of input counts as n and an empty answer means no. Answers are case-sensitive,
            // so "a" or "Y" is not recognised and the question is asked again.
            if (!AskLine("Replace " + EscapeName(fname) + "? [y]es, [n]o, [A]ll, [N]one: ", answer))
                answer = "n";
            if (answer == "y" || answer == "yes" || answer == "A") {
                all = answer == "A";
                overwriteIt = true;
                return;
            }
            if (answer == "n" || answer == "no" || answer == "N" || answer.empty()) {
                none = answer == "N";
                overwriteIt = false;
                return;
            }
        }
    };
    return RunEngine(zip, archive, false, "extracted", outcome, quiet, status);
}

}  // namespace movrel::cli
