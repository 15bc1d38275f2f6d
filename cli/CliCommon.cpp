/*
 * Shared pieces of the command-line commands. ParseArgs turns argv into Args, an ordered list of
 * (name, value) options plus the operands, which each command then queries with Has, Value and
 * Values. PrepareReader sets up a reader's volume lookup, warnings and archive name;
 * OpenForReading checks the path, calls it and then reads the directory, so the handlers are in
 * place before any volume is asked for. SelectEntries and ReportUnmatched turn name patterns into
 * a choice of entries. Errors, prompts and the one-line ProgressBar all go to standard error, so
 * standard output holds only a command's own results.
 */
#include "CliCommon.h"

#include "EngineErrors.h"
#include "FileUtils.h"
#include "Percent.h"
#include "VolumeNames.h"
#include "Wildcards.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace movrel::cli {

bool Args::Has(const std::string& name) const
{
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

// Scans from the end so the last occurrence wins: "-p a -p b" gives "b"; an option never given
// yields the fallback.
std::string Args::Value(const std::string& name, const std::string& fallback) const
{
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == name)
            return it->second;
    return fallback;
}

// Every occurrence in command-line order, for options that may repeat, such as -x.
std::vector<std::string> Args::Values(const std::string& name) const
{
    std::vector<std::string> values;
    for (const auto& o : options)
        if (o.first == name)
            values.push_back(o.second);
    return values;
}

// Arguments before index first are not looked at; flags take no value, valueOptions need one.
Args ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& flags,
               const std::vector<std::string>& valueOptions)
{
    Args args;
    auto known = [](const std::vector<std::string>& list, const std::string& n) {
        return std::find(list.begin(), list.end(), n) != list.end();
    };
    bool endOfOptions = false;
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        // A lone "-" and anything not starting with '-' is an operand, as is every argument after
        // "--".
        if (endOfOptions || a.size() < 2 || a[0] != '-') {
            args.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            endOfOptions = true;
            continue;
        }
        std::string name, value;
        bool hasValue = false;
        if (a.rfind("--", 0) == 0) {
            size_t eq = a.find('=');
            // "--split=100m" gives name "split" and value "100m"; "--r" gives name "r" with no
            // value.
            name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                hasValue = true;
            }
        } else {
            // A short option's name is its one letter and the rest is its value: "-pSECRET" gives
            // p with "SECRET".
            name = a.substr(1, 1);
            if (a.size() > 2) {
                value = a.substr(2);
                hasValue = true;
            }
        }
        if (known(flags, name)) {
            if (hasValue && a.rfind("--", 0) == 0)
                throw UsageError{"option '--" + name + "' takes no value"};
            // A known short flag followed by more letters is a bundle, so every letter must itself
            // be a flag: "-rq" adds r and q, while "-rz" fails on z.
            if (hasValue) {  // bundled short flags such as -rq
                for (char c : a.substr(1)) {
                    std::string f(1, c);
                    if (!known(flags, f))
                        throw UsageError{"unknown option '-" + f + "'"};
                    args.options.emplace_back(f, "");
                }
                continue;
            }
            args.options.emplace_back(name, "");
        } else if (known(valueOptions, name)) {
            // With no attached value, the next argument is taken as the value and skipped: "-p
            // SECRET".
            if (!hasValue) {
                if (i + 1 >= argc)
                    throw UsageError{"option '" + a + "' needs a value"};
                value = argv[++i];
            }
            args.options.emplace_back(name, value);
        } else {
            throw UsageError{"unknown option '" + a + "'"};
        }
    }
    return args;
}

void ApplyThreads(TKestroUnZip& zip, const Args& args)
{
    if (!args.Has("threads"))
        return;
    const std::string text = args.Value("threads");
    // At most four digits, so stoul cannot overflow; "0" is passed on as 0.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError{"--threads takes a number of threads (0: one per core)"};
    zip.Threads = unsigned(std::stoul(text));
}

void Error(const std::string& message)
{
    std::fprintf(stderr, "movrel-cli: %s\n", EscapeName(message, true).c_str());
}

void PrepareReader(TKestroUnZip& zip, const std::string& archive, bool scan)
{
    zip.DoProcessMessages = false;
    if (scan)
        zip.IncompleteZipMode = izAssumeBad;
    // The next volume is first looked for by name from the archive and its number. Otherwise it is
    // asked for on a terminal; with no terminal, an empty answer or end of input, fname is left
    // empty.
    zip.OnGetNextDisk = [archive](TKestroUnZip*, int n, std::string& fname) {
        std::string guess = FindVolumeByName(archive, n);
        if (!guess.empty()) {
            fname = guess;
            return;
        }
        std::string answer;
        if (StdinIsTerminal() &&
            AskLine("Volume " + std::to_string(n) + " of " + archive + " (file name, empty to stop): ", answer))
            fname = answer;
        else
            fname.clear();
    };
    zip.OnWarning = [archive](TKestroUnZip*, const std::string& text) { Error("warning: " + archive + ": " + text); };
    zip.SetZipName(archive);
}

bool OpenForReading(TKestroUnZip& zip, const std::string& archive, bool scan)
{
    struct stat st;
    // Checked with stat first, so a missing file is reported with its system error and a folder is
    // refused before the reader opens it.
    if (::stat(archive.c_str(), &st) != 0) {
        Error(SystemErrorText("cannot open", archive, errno));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        Error("\"" + archive + "\" is a folder, not an archive");
        return false;
    }
    try {
        PrepareReader(zip, archive, scan);
        zip.ReadDirectory();
    } catch (const EIncompleteZip& e) {
        Error(archive + ": " + e.what() +
              " (no end record: not an archive, a damaged one, or a volume of a set other than the last;"
              " --scan lists what its local headers hold)");
        return false;
    } catch (const std::exception& e) {
        Error(archive + ": " + e.what());
        return false;
    }
    return true;
}


Selection SelectEntries(const TKestroUnZip& zip, const std::vector<std::string>& patterns,
                        const std::vector<std::string>& excludes)
{
    std::vector<std::string> include, exclude;
    for (const std::string& p : patterns)
        include.push_back(ToBackslashes(p));
    for (const std::string& p : excludes)
        exclude.push_back(ToBackslashes(p));
    Selection s;
    s.chosen.assign(size_t(zip.EntryCount()), false);
    std::vector<bool> used(include.size(), false);
    for (int i = 0; i < zip.EntryCount(); ++i) {
        std::string name = zip.Entry(i).FullName();
        // With no include patterns every entry starts chosen, and only the excludes remove
        // entries.
        bool in = include.empty();
        // Every include pattern is tried even after one matches, so each pattern that finds
        // anything is marked used.
        for (size_t k = 0; k < include.size(); ++k)
            if (IsMatch(include[k], name))
                in = used[k] = true;
        // Stops at the first exclude that matches, leaving the entry out.
        for (size_t k = 0; in && k < exclude.size(); ++k)
            in = !IsMatch(exclude[k], name);
        s.chosen[size_t(i)] = in;
        s.count += in;
    }
    for (size_t k = 0; k < include.size(); ++k)
        if (!used[k])
            s.unmatched.push_back(patterns[k]);
    return s;
}

bool ReportUnmatched(const Selection& selection)
{
    for (const std::string& p : selection.unmatched)
        std::fprintf(stderr, "%s: no entry matches\n", EscapeName(p).c_str());
    return !selection.unmatched.empty();
}

std::string ShownName(const TZipHeaderInfo& e) { return EscapeName(e.DisplayName()); }

int SpaceSaved(int64_t packed, int64_t size)
{
    // 64-bit throughout: sizes of 2 GiB and more are ordinary
    return size > 0 ? 100 - TotalPercent(packed, size) : 0;
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO); }
bool StdinIsTerminal() { return ::isatty(STDIN_FILENO); }

bool AskLine(const std::string& prompt, std::string& answer, bool echo)
{
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    termios old{};
    bool restore = false;
    // Echo is turned off only when standard input is a terminal whose settings could be read, and
    // it is restored only if the change took effect.
    if (!echo && ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &old) == 0) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        restore = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    // False at end of input or on a read error.
    bool ok = bool(std::getline(std::cin, answer));
    if (restore) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
        // The user's Enter was not echoed, so the line is ended here.
        std::fputs("\n", stderr);
    }
    return ok;
}

void ProgressBar::Show(const std::string& label, int percent)
{
    // Nothing is drawn when neither the percent nor the label changed, so repeated events do not
    // flood the terminal.
    if (!enabled_ || (percent == lastPercent_ && label == lastLabel_))
        return;
    lastPercent_ = percent;
    lastLabel_ = label;
    constexpr int kWidth = 30;
    // For 45 percent, 45 * 30 / 100 = 13 '#' and 17 spaces.
    int filled = percent * kWidth / 100;
    // A label longer than 40 characters keeps its last 37 after "...": one of 50 characters
    // becomes "..." plus its final 37, 40 in all.
    std::string shortLabel = label.size() > 40 ? "..." + label.substr(label.size() - 37) : label;
    // The carriage return redraws the same line, and padding the label to 40 overwrites what a
    // longer label left behind; the line is 78 characters.
    std::fprintf(stderr, "\r[%s%s] %3d%% %-40s", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(kWidth - filled), ' ').c_str(), percent, shortLabel.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressBar::Finish()
{
    if (shown_) {
        // Blanks 80 columns and goes back to the line start, so the next message starts on an
        // empty line; nothing is written when no bar was drawn.
        std::fprintf(stderr, "\r%80s\r", "");
        std::fflush(stderr);
        shown_ = false;
    }
}

}  // namespace movrel::cli
