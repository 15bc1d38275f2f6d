/*
 * Shared test helpers that build test-data paths, own throwaway folders, read and write whole
 * files, hand-assemble ZIP archives byte by byte, run shell commands, and load the fixture
 * manifest. CraftZip writes every local header and its data first, remembering each header's
 * offset and CRC, then the central directory from those, then the end record. Running tools goes
 * through RunCommand, on which OnPath, Sha256 and the tool checks build. Manifest rows are read by
 * LoadManifest, then grouped per archive by FixtureArchives.
 */
#include "TestSupport.h"

#include "Crc32.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace movrel::test {

namespace fs = std::filesystem;

std::string TestData(const std::string& relative)
{
    // MOVREL_TESTDATA comes from the build, so the fixtures' location is fixed at compile time.
    return std::string(MOVREL_TESTDATA) + "/zip/" + relative;
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/movrel-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated buffer rather
    // than the string's own storage.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    // Every step reports into ec instead of throwing, so the destructor never throws and a failure
    // only leaves files behind.
    std::error_code ec;
    // make read-only files and folders removable again
    for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // remove_all runs after the permission pass because a folder without owner write or search
    // rights cannot be emptied.
    fs::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    // Streaming rdbuf copies the whole file, binary bytes included.
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Checking the stream after the write catches both a failed open and a failed write.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void AppendLe16(std::string& s, uint32_t v)
{
    // The low byte goes first: 0x1234 appends 0x34 then 0x12; bits above 16 are dropped.
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

void AppendLe32(std::string& s, uint32_t v)
{
    // The low half goes first, so 0x04034B50 is written as 50 4B 03 04.
    AppendLe16(s, v & 0xFFFF);
    AppendLe16(s, v >> 16);
}

std::string CraftZip(const std::vector<CraftEntry>& entries, const CraftOptions& options)
{
    std::string out = options.prefix;
    // With adjustOffsets every offset counts from the start of out, prefix included; without it
    // they count from the end of the prefix. For a 100-byte prefix the first entry's offset is 100
    // or 0.
    uint32_t base = options.adjustOffsets ? 0 : uint32_t(options.prefix.size());
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> crcs;
    for (const auto& e : entries) {
        // A crc of 0 means "compute it", so a stored CRC of zero cannot be forced.
        uint32_t crc = e.crc ? e.crc : Crc32Of(reinterpret_cast<const uint8_t*>(e.data.data()), e.data.size());
        crcs.push_back(crc);
        // Offsets are taken before the header is appended, so each points at its own local header
        // signature.
        offsets.push_back(uint32_t(out.size()) - base);
        AppendLe32(out, 0x04034B50);
        AppendLe16(out, 20);
        AppendLe16(out, e.flags);
        AppendLe16(out, e.method);
        AppendLe32(out, e.dosTime);
        AppendLe32(out, crc);
        AppendLe32(out, uint32_t(e.data.size()));
        // The compressed size is always data.size(); only the uncompressed size can be set apart,
        // with UINT32_MAX meaning "same as data".
        AppendLe32(out, e.size == UINT32_MAX ? uint32_t(e.data.size()) : e.size);
        AppendLe16(out, uint32_t(e.name.size()));
        // Local headers never carry an extra field; only the central record gets centralExtra.
        AppendLe16(out, 0);
        out += e.name;
        out += e.data;
    }
    // The central directory starts right after the last entry's data, in the same offset base.
    uint32_t central = uint32_t(out.size()) - base;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        AppendLe32(out, 0x02014B50);
        AppendLe16(out, e.versionMadeBy);
        AppendLe16(out, 20);
        AppendLe16(out, e.flags);
        AppendLe16(out, e.method);
        AppendLe32(out, e.dosTime);
        AppendLe32(out, crcs[i]);
        AppendLe32(out, uint32_t(e.data.size()));
        AppendLe32(out, e.size == UINT32_MAX ? uint32_t(e.data.size()) : e.size);
        AppendLe16(out, uint32_t(e.name.size()));
        AppendLe16(out, uint32_t(e.centralExtra.size()));
        AppendLe16(out, uint32_t(e.comment.size()));
        // Disk number start and internal attributes are written as zero.
        AppendLe16(out, 0);
        AppendLe16(out, 0);
        AppendLe32(out, e.externalAttributes);
        AppendLe32(out, offsets[i]);
        out += e.name;
        out += e.centralExtra;
        out += e.comment;
    }
    // Subtracting base and central leaves just the central directory's byte length.
    uint32_t centralSize = uint32_t(out.size()) - base - central;
    AppendLe32(out, 0x06054B50);
    // Both disk numbers are zero: the archive is one volume, so the entry count is written twice.
    AppendLe16(out, 0);
    AppendLe16(out, 0);
    AppendLe16(out, uint32_t(entries.size()));
    AppendLe16(out, uint32_t(entries.size()));
    AppendLe32(out, centralSize);
    AppendLe32(out, central);
    AppendLe16(out, uint32_t(options.comment.size()));
    out += options.comment;
    return out;
}

int RunCommand(const std::string& command, std::string* output)
{
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[65536];
    size_t n;
    // Only the command's stdout comes through the pipe; callers add 2>&1 to capture stderr.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int status = ::pclose(p);
    if (output)
        *output = text;
    // A command ended by a signal, like a failed popen, yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CliPath() { return MOVREL_CLI; }

std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        // Each quote closes the string, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

uint32_t TestSeed()
{
    const char* given = std::getenv("MOVREL_SEED");
    // strtoul reads base 10, so text that is not a number gives seed 0.
    const uint32_t seed = given && *given ? uint32_t(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::fprintf(stderr, "seed %u (replay with MOVREL_SEED=%u)\n", seed, seed);
    std::fflush(stderr);
    return seed;
}

std::string StubDir()
{
    if (const char* env = std::getenv("MOVREL_SFX_DIR"); env && *env)
        return env;
    std::string cli = CliPath();
    // Two cuts drop the CLI's file name and then its folder: /b/bin/movrel gives /b, then /b/sfx.
    cli = cli.substr(0, cli.rfind('/'));
    return cli.substr(0, cli.rfind('/')) + "/sfx";
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling symlink still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool OnPath(const std::string& name)
{
    return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

bool MissingTool(const std::string& what)
{
    const char* required = std::getenv("MOVREL_REQUIRE_TOOLS");
    // Any non-empty value other than "0" turns a missing tool into a thrown error.
    if (required && *required && std::string(required) != "0")
        throw std::runtime_error(what + " is not installed, though ./test.sh installs it");
    return false;
}

bool HaveTool(const std::string& name)
{
    return OnPath(name) || MissingTool(name);
}

std::string SevenZip()
{
    // 7z is tried before 7zz.
    for (const char* name : {"7z", "7zz"})
        if (OnPath(name))
            return name;
    // When MissingTool does not throw, the empty string tells the caller 7-Zip is absent.
    MissingTool("7-Zip (7z or 7zz)");
    return {};
}

std::string Sha256(const std::string& bytes)
{
    TempDir dir;
    WriteFile(dir / "data", bytes);
    std::string out;
    RunCommand("sha256sum " + ShellQuote(dir / "data"), &out);
    // sha256sum prints the digest before the file name, so the first 64 characters are the hex
    // digest; empty output gives an empty result.
    return out.substr(0, 64);
}

namespace {

std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A doubled backslash yields one backslash, and \x followed by two hex digits yields that
        // byte, so \x2f becomes byte 0x2F.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += char(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            // Advancing by 3 here, plus the loop's increment, skips the backslash, the x and both
            // digits.
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> cols;
    std::string cur;
    for (char c : line) {
        if (c == '\t') {
            cols.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last column is pushed after the loop, so "a\t\tb" gives {"a", "", "b"} and an empty line
    // gives one empty column.
    cols.push_back(cur);
    return cols;
}

}  // namespace

std::vector<ManifestRow> LoadManifest()
{
    std::istringstream in(ReadFile(TestData("MANIFEST.tsv")));
    std::string line;
    std::getline(in, line);  // header
    std::vector<ManifestRow> rows;
    while (std::getline(in, line)) {
        auto c = SplitTabs(line);
        // Lines with fewer than 12 columns are skipped silently, as are any fields past the
        // twelfth.
        if (c.size() < 12)
            continue;
        ManifestRow r;
        r.file = c[0];
        r.entry = c[1] == "*" ? "*" : Unescape(c[1]);
        // A "-" leaves the field at its default, which for method, packed and size is -1; flags
        // and crc are read as hex.
        if (c[2] != "-") r.method = std::stoi(c[2]);
        if (c[3] != "-") r.flags = uint32_t(std::stoul(c[3], nullptr, 16));
        if (c[4] != "-") r.packed = std::stoll(c[4]);
        if (c[5] != "-") r.size = std::stoll(c[5]);
        if (c[6] != "-") r.crc = uint32_t(std::stoul(c[6], nullptr, 16));
        r.encrypted = c[7] == "yes";
        r.password = c[8] == "-" ? "" : c[8];
        r.expected = c[9];
        r.sha256 = c[10];
        r.note = c[11];
        rows.push_back(r);
    }
    return rows;
}

std::vector<std::string> ManifestVolumes(const ManifestRow& row)
{
    std::vector<std::string> vols;
    const std::string key = "volumes in order: ";
    size_t at = row.note.find(key);
    if (at == std::string::npos)
        return vols;
    // With no ';' after the key, end is npos and the length wraps to huge, so substr takes the
    // rest of the note.
    size_t end = row.note.find(';', at);
    std::string list = row.note.substr(at + key.size(), end - at - key.size());
    std::istringstream ss(list);
    std::string v;
    while (std::getline(ss, v, ',')) {
        // Leading spaces after each comma are dropped before the name becomes a test-data path.
        while (!v.empty() && v.front() == ' ')
            v.erase(v.begin());
        vols.push_back(TestData(v));
    }
    return vols;
}

std::vector<FixtureArchive> FixtureArchives()
{
    std::vector<FixtureArchive> out;
    std::map<std::string, size_t> index;
    for (const auto& r : LoadManifest()) {
        // index maps each file to its slot in out, so archives keep the order in which their first
        // row appears.
        if (!index.count(r.file)) {
            index[r.file] = out.size();
            out.push_back({});
        }
        auto& a = out[index[r.file]];
        // A "*" row fills archive; if a file had several, the last one wins.
        if (r.entry == "*")
            a.archive = r;
        else
            a.entries.push_back(r);
    }
    return out;
}

}  // namespace movrel::test
