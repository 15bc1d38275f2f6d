// What movrel-cli prints about names: escaped for the terminal, one entry a
// line in --tsv, exact in --json, and ratios that hold for large sizes.
#include "TerminalText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace movrel::test;

namespace {

// The redirect defaults to merging stderr into the captured text; tests that parse --tsv or --json
// pass 2>/dev/null so only stdout is read.
int Cli(const std::string& args, std::string* out = nullptr, const std::string& redirect = " 2>&1")
{
    return RunCommand(ShellQuote(CliPath()) + " " + args + " </dev/null" + redirect, out);
}

std::string Q(const std::string& s) { return ShellQuote(s); }

// Names that try to drive the terminal or split a line, stored as UTF-8
// (flag bit 11) so that they reach the program as they are.
const char* const kHostileNames[] = {
    "title\x1b]0;owned\x07.txt", "two\nlines.txt", "tab\there.txt", "csi\xc2\x9b" "31m.txt", "back\rspace\x7f.txt",
};
// The expected display of each hostile name, index for index: control bytes and the two-byte C1
// sequence as \xNN per byte, newline, tab and carriage return as letter escapes.
const char* const kEscaped[] = {
    "title\\x1b]0;owned\\x07.txt", "two\\nlines.txt", "tab\\there.txt", "csi\\xc2\\x9b31m.txt", "back\\rspace\\x7f.txt",
};

// Builds the five hostile entries plus one plain UTF-8 name that must pass through unescaped;
// badCrc gives every hostile entry a fixed CRC that test and extract below must report as a CRC
// error.
std::string HostileZip(bool badCrc)
{
    std::vector<CraftEntry> entries;
    for (const char* name : kHostileNames) {
        CraftEntry e;
        e.name = name;
        e.data = "data of " + e.name;
        e.flags = 0x800;
        e.crc = badCrc ? 0x12345678 : 0;
        entries.push_back(e);
    }
    CraftEntry plain;
    plain.name = "caf\xc3\xa9 ok.txt";
    plain.data = "fine";
    plain.flags = 0x800;
    entries.push_back(plain);
    return CraftZip(entries);
}

bool HasRawControl(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        unsigned char b = static_cast<unsigned char>(c);
        // Bytes below 0x20 other than newline and tab, and DEL, count as raw; newline and tab are
        // allowed because they separate lines and columns. The C1 pair from the csi name is
        // searched separately since each of its bytes lies above 0x7F.
        return (b < 0x20 && c != '\n' && c != '\t') || b == 0x7F;
    }) || text.find("\xc2\x9b") != std::string::npos;
}

}  // namespace

TEST(CliOutput, EscapeNameTable)
{
    // Valid multibyte UTF-8 passes as is; a backslash doubles so escapes stay unambiguous; NUL, C0
    // and C1 controls, stray or truncated bytes, overlong forms and surrogates become \xNN per
    // byte, while \xc2\xa0, just past the C1 range, stays.
    struct Case { std::string in, out; } const cases[] = {
        {"plain/name.txt", "plain/name.txt"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a\\b", "a\\\\b"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x1b[2J\x07", "\\x1b[2J\\x07"},
        {"c1 \xc2\x85 \xc2\x9f \xc2\xa0", "c1 \\xc2\\x85 \\xc2\\x9f \xc2\xa0"},
        {"bad \xff \xc3 \xe2\x82", "bad \\xff \\xc3 \\xe2\\x82"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"lines\r\n", "lines\\r\\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(movrel::cli::EscapeName(c.in), c.out) << c.in;
    // The second argument keeps newlines literal while other controls are still escaped.
    EXPECT_EQ(movrel::cli::EscapeName("one\ntwo\x1b", true), "one\ntwo\\x1b");
    EXPECT_TRUE(movrel::cli::IsUtf8("caf\xc3\xa9"));
    EXPECT_FALSE(movrel::cli::IsUtf8("caf\xe9"));
}

TEST(CliOutput, HostileNamesAreEscapedEverywhere)
{
    TempDir dir;
    WriteFile(dir / "good.zip", HostileZip(false));
    WriteFile(dir / "bad.zip", HostileZip(true));
    const size_t count = std::size(kHostileNames);

    std::string out;
    ASSERT_EQ(Cli("list " + Q(dir / "good.zip"), &out), 0) << out;
    EXPECT_FALSE(HasRawControl(out)) << out;
    for (const char* shown : kEscaped)
        EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;

    ASSERT_EQ(Cli("list --tsv " + Q(dir / "good.zip"), &out, " 2>/dev/null"), 0);
    EXPECT_FALSE(HasRawControl(out)) << out;
    // One header line plus one line per entry: 5 hostile + 1 plain + 1 header = 7 newlines, so a
    // raw newline in a name would split a row and break the count.
    EXPECT_EQ(size_t(std::count(out.begin(), out.end(), '\n')), count + 2) << out;  // header, entries
    size_t start = out.find('\n') + 1;
    for (size_t i = 0; i < count; ++i) {
        size_t end = out.find('\n', start);
        std::string row = out.substr(start, end - start);
        // Seven tabs mean eight fields, the same eight the JSON comparison rebuilds; a raw tab in
        // a name would add one.
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 7) << row;
        // Rows keep archive order, so row i carries the escaped form of hostile name i.
        EXPECT_EQ(row.substr(0, row.find('\t')), kEscaped[i]);
        start = end + 1;
    }

    // test and extract name each failing entry
    for (const std::string& command : {std::string("test "), "extract -d " + Q(dir / "out") + " "}) {
        // Both commands exit 1 because entries fail, and each failure line carries the escaped
        // name.
        EXPECT_EQ(Cli(command + Q(dir / "bad.zip"), &out), 1) << out;
        EXPECT_FALSE(HasRawControl(out)) << command << out;
        for (const char* shown : kEscaped)
            EXPECT_NE(out.find(std::string(shown) + ": CRC error"), std::string::npos) << shown << "\n" << out;
    }
}

TEST(CliOutput, RatioOfLargeEntriesAgreesWithTheTotal)
{
    // An entry of 3,000,000,000 bytes packed into 1,500,000,000: the
    // directory says so, the data need not be there to list it.
    CraftEntry e;
    e.name = "big.bin";
    e.data = "x";
    // 3,000,000,000 lies above the signed 32-bit maximum of 2,147,483,647, which is what makes
    // this size worth listing.
    e.size = 3000000000u;
    std::string zip = CraftZip({e});
    size_t central = zip.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    const uint32_t packed = 1500000000u;
    // Offset 20 of a central directory header holds the compressed size; 1,500,000,000 packed of
    // 3,000,000,000 gives 50% saved.
    std::memcpy(&zip[central + 20], &packed, 4);  // little-endian host
    TempDir dir;
    WriteFile(dir / "big.zip", zip);

    std::string out;
    ASSERT_EQ(Cli("list " + Q(dir / "big.zip"), &out), 0) << out;
    size_t row = out.find("big.bin");
    ASSERT_NE(row, std::string::npos);
    // The text from the start of the entry's line up to its name holds the size, packed and ratio
    // columns.
    std::string line = out.substr(out.rfind('\n', row) + 1, row - out.rfind('\n', row));
    EXPECT_NE(line.find("3000000000"), std::string::npos) << line;
    EXPECT_NE(line.find("1500000000"), std::string::npos) << line;
    EXPECT_NE(line.find(" 50%"), std::string::npos) << line;
    // Searching after the entry's row finds the footer, whose total must agree with the single
    // entry's 50%.
    EXPECT_NE(out.find(" 50%", row), std::string::npos) << out;  // the total
    ASSERT_EQ(Cli("info " + Q(dir / "big.zip"), &out), 0) << out;
    EXPECT_NE(out.find("Space saved:        50%"), std::string::npos) << out;
}

TEST(CliOutput, JsonEqualsTsvForEveryTestArchive)
{
    // One Python run over every archive of the shared test data and the
    // hostile names: --json parsed by json, --tsv unescaped, compared field
    // by field, names as exact bytes.
    TempDir dir;
    WriteFile(dir / "hostile.zip", HostileZip(false));
    CraftEntry latin;  // not UTF-8 although flagged so: its bytes must survive
    latin.name = "bad\xe9name.txt";
    latin.data = "x";
    latin.flags = 0x800;
    latin.comment = "comment \xff\x1b";
    WriteFile(dir / "latin.zip", CraftZip({latin}));
    // For each archive both outputs must exit with the same status, and failing archives are
    // skipped; each TSV row, its name unescaped back to bytes, must equal the JSON fields, with
    // name_hex taking the place of name for bytes that are not UTF-8. The script prints how many
    // archives it compared.
    const char* script = R"PY(
import json, os, re, subprocess, sys
cli, root, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
paths = extra + sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs
                       if not f.endswith(('.md', '.tsv')))
def unescape(s):
    b = s.encode('utf-8')
    return re.sub(rb'\\(x[0-9a-f]{2}|.)', lambda m: bytes([int(m.group(1)[1:], 16)]) if len(m.group(1)) == 3
                  else {b't': b'\t', b'n': b'\n', b'r': b'\r', b'\\': b'\\'}[m.group(1)], b)
compared = 0
for p in paths:
    t = subprocess.run([cli, 'list', '--tsv', p], capture_output=True)
    j = subprocess.run([cli, 'list', '--json', p], capture_output=True)
    if t.returncode != j.returncode:
        sys.exit('%s: status %d with --tsv, %d with --json' % (p, t.returncode, j.returncode))
    if t.returncode != 0:
        continue
    rows = [r.split(b'\t') for r in t.stdout.split(b'\n')[1:-1]]
    entries = json.loads(j.stdout)['entries']
    if len(rows) != len(entries):
        sys.exit('%s: %d rows, %d entries' % (p, len(rows), len(entries)))
    for r, e in zip(rows, entries):
        name = bytes.fromhex(e['name_hex']) if 'name_hex' in e else e['name'].encode('utf-8')
        fields = [name, str(e['method']), str(e['packed']), str(e['size']), e['crc32'], e['modified'],
                  '1' if e['encrypted'] else '0', '%08x' % e['attributes']]
        theirs = [unescape(r[0].decode('utf-8'))] + [f.decode() for f in r[1:]]
        if fields != theirs:
            sys.exit('%s: %r != %r' % (p, fields, theirs))
    compared += 1
print(compared)
)PY";
    WriteFile(dir / "compare.py", script);
    std::string out;
    // The script exits non-zero with a message at the first mismatch, so status 0 means every
    // compared archive agreed.
    ASSERT_EQ(RunCommand("python3 " + Q(dir / "compare.py") + " " + Q(CliPath()) + " " + Q(TestData("")) + " " +
                             Q(dir / "hostile.zip") + " " + Q(dir / "latin.zip") + " 2>&1",
                         &out),
              0)
        << out;
    // More than 40 compared shows the walk reached the shared test data rather than skipping
    // everything.
    EXPECT_GT(std::stoi(out), 40) << out;

    // the bytes of a name and a comment that are not UTF-8
    ASSERT_EQ(Cli("list --json " + Q(dir / "latin.zip"), &out, " 2>/dev/null"), 0);
    // The hex holds exactly the crafted bytes of name and comment, including 0xe9, 0xff and 0x1b.
    EXPECT_NE(out.find("\"name_hex\": \"626164e96e616d652e747874\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"comment_hex\": \"636f6d6d656e7420ff1b\""), std::string::npos) << out;
    ASSERT_EQ(Cli("info --json " + Q(dir / "latin.zip"), &out, " 2>/dev/null"), 0);
    EXPECT_NE(out.find("\"saved_percent\": 0"), std::string::npos) << out;
}

TEST(CliOutput, HelpAndVersion)
{
    struct Case {
        std::string args;
        int status;
        std::string says, not_says;
    } const cases[] = {
        {"--version", 0, "movrel-cli " MOVREL_VERSION "\n", "usage"},
        {"--help", 0, "  extract ARCHIVE", "unknown"},
        {"extract --help", 0, "usage: movrel-cli extract ARCHIVE", "  add "},
        {"add -h", 0, "-0 ... -9     compression level: -0 stores", "  list "},
        {"list a.zip --frobnicate", 2, "usage: movrel-cli list ARCHIVE", "  add "},
        {"", 2, "usage: movrel-cli COMMAND", "unknown"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Cli(c.args, &out), c.status) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
        EXPECT_EQ(out.find(c.not_says), std::string::npos) << c.args << "\n" << out;
    }
}

// The list names every method the engine reads; --tsv gives the numbers.
TEST(CliOutput, MethodNamesInTheListNumbersInTsv)
{
    TempDir dir;
    std::vector<CraftEntry> entries;
    const struct {
        uint16_t method, flags;
        const char* name;
    } rows[] = {{0, 0, "Stored"}, {8, 2, "Defl:X"}, {9, 0, "Def64:N"}, {12, 0, "BZip2"}, {14, 2, "LZMA"},
                {93, 0, "Zstd"},  {95, 0, "XZ"},     {97, 0, "Unk:97"}};
    for (const auto& r : rows) {
        CraftEntry e;
        e.name = std::string("m") + std::to_string(r.method);
        e.data = "x";
        e.method = r.method;
        e.flags = r.flags;
        entries.push_back(e);
    }
    WriteFile(dir / "m.zip", CraftZip(entries));
    std::string list, tsv;
    ASSERT_EQ(Cli("list " + Q(dir / "m.zip"), &list), 0) << list;
    ASSERT_EQ(Cli("list --tsv " + Q(dir / "m.zip"), &tsv), 0) << tsv;
    for (const auto& r : rows) {
        const std::string name = std::string("m") + std::to_string(r.method);
        const size_t line = list.find(std::string("  ") + r.name + " ");
        ASSERT_NE(line, std::string::npos) << r.name << "\n" << list;
        // The name ends its line, so the text just before the next newline must be this entry's
        // name, tying the label to the right entry.
        EXPECT_EQ(list.substr(list.find('\n', line) - name.size(), name.size()), name) << list;
        // In --tsv the method is the raw number in the second field.
        EXPECT_NE(tsv.find(name + "\t" + std::to_string(r.method) + "\t"), std::string::npos) << tsv;
    }
}
