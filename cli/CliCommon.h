// Shared pieces of movrel-cli's commands: argument parsing, opening an
// archive with the terminal's answers wired to the engine's events, exit
// statuses, and the small terminal services (progress bar, questions).
#pragma once

#include "KestroUnZip.h"
#include "TerminalText.h"

#include <string>
#include <vector>

namespace movrel::cli {

enum ExitStatus { ExitOk = 0, ExitSomeFailed = 1, ExitUsage = 2, ExitArchive = 3 };

// Arguments after the command: options (with their values) and operands.
struct Args {
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options;  // name without dashes, value ("" for a flag)
    bool Has(const std::string& name) const;
    std::string Value(const std::string& name, const std::string& fallback = {}) const;
    std::vector<std::string> Values(const std::string& name) const;  // every value, in order
};

// Splits argv; valueOptions lists the options that take a value ("-d DIR",
// "--root DIR" or "--root=DIR"). Throws UsageError for an unknown option.
struct UsageError {
    std::string message;
};
Args ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& flags,
               const std::vector<std::string>& valueOptions);

// --threads N: how many entries are compressed or decoded at once (0 or
// absent: one per core). Throws UsageError for anything but a number.
void ApplyThreads(TKestroUnZip& zip, const Args& args);

// Prints "movrel-cli: message" on standard error, control characters
// escaped (the message may quote names).
void Error(const std::string& message);

// Wires OnGetNextDisk (volume names guessed, else asked on the terminal)
// and, with scan, reads a damaged archive by its local headers.
void PrepareReader(TKestroUnZip& zip, const std::string& archive, bool scan);

// Reads the directory; on failure prints a one-line error and returns false.
bool OpenForReading(TKestroUnZip& zip, const std::string& archive, bool scan);

// An entry's DisplayName escaped for printing (EscapeName).
std::string ShownName(const TZipHeaderInfo& e);

// Space saved by compression, a whole percentage 0..100 (0 for an empty
// entry or total); list and info state the ratio this one way.
int SpaceSaved(int64_t packed, int64_t size);

// The entries a command's patterns take: every entry without include
// patterns, minus those an exclude pattern (-x) matches. Patterns are
// matched with the engine's wildcards against the stored path ("/" typed
// as a separator is the same as the stored one).
struct Selection {
    std::vector<bool> chosen;            // by view index
    int count = 0;                       // entries chosen
    std::vector<std::string> unmatched;  // include patterns that matched no entry
};
Selection SelectEntries(const TKestroUnZip& zip, const std::vector<std::string>& patterns,
                        const std::vector<std::string>& excludes);
// Names each unmatched pattern on standard error; true when there was one.
bool ReportUnmatched(const Selection& selection);

bool StderrIsTerminal();
bool StdinIsTerminal();
// Reads a line from the terminal; echo off for passwords. False at end of input.
bool AskLine(const std::string& prompt, std::string& answer, bool echo = true);

// A one-line progress bar on standard error (only when it is a terminal and
// not quiet).
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    ~ProgressBar() { Finish(); }
    void Show(const std::string& label, int percent);
    void Finish();

private:
    bool enabled_;
    bool shown_ = false;
    int lastPercent_ = -1;
    std::string lastLabel_;
};

int RunList(int argc, char** argv);
int RunInfo(int argc, char** argv);
int RunTest(int argc, char** argv);
int RunExtract(int argc, char** argv);
int RunAdd(int argc, char** argv);
int RunDelete(int argc, char** argv);
int RunComment(int argc, char** argv);
int RunRepair(int argc, char** argv);
int RunSfx(int argc, char** argv);

}  // namespace movrel::cli
