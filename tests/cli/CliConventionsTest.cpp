// movrel-cli beside the command-line archivers people know: each
// convention checked against the peer it follows (zip, unzip, 7-Zip).
#include "FileUtils.h"
#include "TestSupport.h"
#include "WriterSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace movrel::test {
namespace {

std::string Q(const std::string& s) { return ShellQuote(s); }

class CliConventions : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        MakeTree(dir / "src", {{"a.txt", std::string(5000, 'a')}, {"docs/b.txt", "bee\n"}, {"docs/c.log", "log\n"},
                               {"x.bak", "x"}});
    }

    // Runs a command in src; stdout and stderr in *out unless split.
    int In(const std::string& command, std::string* out = nullptr)
    {
        return RunCommand("cd " + Q(dir / "src") + " && " + command + " </dev/null 2>&1", out);
    }
    int Cli(const std::string& args, std::string* out = nullptr) { return In(Q(CliPath()) + " " + args, out); }

    // The files of two archives with their methods, sorted, by Python's
    // zipfile: one line each (folder entries left out: zip also stores them).
    std::pair<std::string, std::string> PyFiles(const std::string& a, const std::string& b)
    {
        std::string out;
        RunCommand("python3 -c 'import sys, zipfile\nfor a in sys.argv[1:]: print(sorted((i.filename, "
                   "i.compress_type) for i in zipfile.ZipFile(a).infolist() if not i.is_dir()))' " +
                       Q(a) + " " + Q(b),
                   &out);
        size_t cut = out.find('\n') + 1;
        return {out.substr(0, cut), out.substr(cut)};
    }
};

TEST_F(CliConventions, AddLikeZip)
{
    struct Case {
        std::string ours, zip;
    } const cases[] = {
        {"-0 -r . -x '*.bak'", "-0 -r . -x '*.bak'"},  // stored, the excluded left out
        {"-9 a.txt docs", "-9 a.txt docs/*"},
        {"-r docs -x '*.log'", "-r docs -x '*.log'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ours);
        ::unlink((dir / "ours.zip").c_str());
        ::unlink((dir / "theirs.zip").c_str());
        std::string out;
        ASSERT_EQ(Cli("add -q ../ours.zip " + c.ours, &out), 0) << out;
        EXPECT_EQ(out, "");  // quiet: nothing on success
        ASSERT_EQ(In("zip -q ../theirs.zip " + c.zip, &out), 0) << out;
        EXPECT_EQ(RunCommand("unzip -tqq " + Q(dir / "ours.zip") + " 2>&1", &out), 0) << out;
        auto [ours, theirs] = PyFiles(dir / "ours.zip", dir / "theirs.zip");
        EXPECT_EQ(ours, theirs);
        EXPECT_NE(ours.find("b.txt"), std::string::npos) << ours;
    }

    // A file named again replaces its entry even when it is older (as zip
    // does); --update takes only newer files (as zip -u does).
    for (const std::string& tool : {std::string("zip -q"), Q(CliPath()) + " add -q"}) {
        SCOPED_TRACE(tool);
        ::unlink((dir / "r.zip").c_str());
        ::unlink((dir / "u.zip").c_str());
        WriteFile(dir / "src/t.txt", "first");
        ASSERT_EQ(In(tool + " ../r.zip t.txt && " + tool + " ../u.zip t.txt"), 0);
        WriteFile(dir / "src/t.txt", "older but second");
        SetMTime(dir / "src/t.txt", 946684800);  // 2000-01-01
        std::string out;
        ASSERT_EQ(In(tool + " ../r.zip t.txt", &out), 0) << out;
        ASSERT_EQ(In(tool + (tool[0] == 'z' ? " -u" : " --update") + " ../u.zip t.txt", &out),
                  tool[0] == 'z' ? 12 : 0) << out;  // zip: "nothing to do"
        ASSERT_EQ(In("unzip -p ../r.zip t.txt", &out), 0);
        EXPECT_EQ(out, "older but second");
        ASSERT_EQ(In("unzip -p ../u.zip t.txt", &out), 0);
        EXPECT_EQ(out, "first");
    }

    std::string out;
    EXPECT_EQ(Cli("add ../n.zip --root no/such/folder a.txt", &out), 2) << out;
    EXPECT_NE(out.find("no such folder"), std::string::npos) << out;
    // a pattern that finds nothing is named (zip: "name not matched"), and the status says so
    EXPECT_EQ(Cli("add ../n.zip a.txt '*.xyz'", &out), 1) << out;
    EXPECT_NE(out.find("*.xyz: no file matches"), std::string::npos) << out;
    In("zip ../m.zip a.txt '*.xyz'", &out);
    EXPECT_NE(out.find("name not matched: *.xyz"), std::string::npos) << out;
}

TEST_F(CliConventions, ExtractAndListLikeUnzip)
{
    ASSERT_EQ(In("zip -qr ../z.zip ."), 0);
    const std::string z = Q(dir / "z.zip");
    std::string ours, theirs;

    // --stdout is unzip -p: the contents one after the other
    ASSERT_EQ(Cli("extract --stdout " + z + " 'docs/*'", &ours), 0) << ours;  // (no summary either)
    ASSERT_EQ(In("unzip -p " + z + " 'docs/*'", &theirs), 0);
    EXPECT_EQ(ours, theirs);

    // -x leaves entries out, as unzip -x does
    ASSERT_EQ(Cli("extract -q -d ../o1 " + z + " -x '*.bak' -x 'docs/c*'", &ours), 0) << ours;
    ASSERT_EQ(In("unzip -q -d ../o2 " + z + " -x '*.bak' 'docs/c*'", &theirs), 0) << theirs;
    EXPECT_EQ(ReadTree(dir / "o1"), ReadTree(dir / "o2"));
    EXPECT_EQ(ReadTree(dir / "o1").count("x.bak"), 0u);

    // list takes patterns, as unzip -l does
    ASSERT_EQ(Cli("list --tsv " + z + " '*.txt'", &ours), 0);
    ASSERT_EQ(In("unzip -Z1 " + z + " '*.txt'", &theirs), 0);
    for (const std::string& name : {std::string("a.txt"), std::string("docs/b.txt")}) {
        EXPECT_NE(ours.find(name + "\t"), std::string::npos) << ours;
        EXPECT_NE(theirs.find(name), std::string::npos) << theirs;
    }
    EXPECT_EQ(ours.find("c.log"), std::string::npos) << ours;

    // a pattern that matches nothing is named, and the status says so (unzip: 11)
    struct Case {
        std::string args;
        int status;
        std::string says;
    } const cases[] = {
        {"extract -d ../o3 " + z + " 'nothing*'", 1, "nothing*: no entry matches"},
        {"extract -d ../o3 " + z + " a.txt 'nothing*'", 1, "1 extracted"},
        {"list " + z + " nothing.txt", 1, "nothing.txt: no entry matches"},
        {"test " + z + " nothing.txt", 1, "nothing.txt: no entry matches"},
        {"extract --root nowhere -d ../o3 " + z, 2, "--root nowhere: no entry lies in that folder"},
        {"extract --root docs -d ../o4 " + z + " 'docs/*'", 0, "2 extracted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cli(c.args, &ours), c.status) << c.args << "\n" << ours;
        EXPECT_NE(ours.find(c.says), std::string::npos) << c.args << "\n" << ours;
    }
    EXPECT_NE(In("unzip -d ../o5 " + z + " 'nothing*'", &theirs), 0);
    EXPECT_EQ(ReadTree(dir / "o4"), (FileTree{{"b.txt", "bee\n"}, {"c.log", "log\n"}}));

    // skipping existing files under --overwrite=never was asked for: exit 0 (unzip -n too)
    WriteFile(dir / "o1/a.txt", "mine");
    EXPECT_EQ(Cli("extract --overwrite=never -d ../o1 " + z, &ours), 0) << ours;
    EXPECT_EQ(ReadFile(dir / "o1/a.txt"), "mine");
    EXPECT_EQ(In("unzip -n -q -d ../o1 " + z), 0);
}

TEST_F(CliConventions, SplitSetsOtherProgramsRead)
{
    std::string big;
    for (int i = 0; i < 40000; ++i)
        big += std::to_string(i * 7919 % 100003) + ",";
    WriteFile(dir / "src/big.txt", big);
    std::string out;
    ASSERT_EQ(Cli("add -q -0 ../set.zip --split 64k big.txt a.txt", &out), 0) << out;
    EXPECT_TRUE(FileExists(dir / "set.z01"));
    EXPECT_TRUE(FileExists(dir / "set.zip"));
    EXPECT_FALSE(FileExists(dir / "set.001"));
    ASSERT_EQ(Cli("test " + Q(dir / "set.zip"), &out), 0) << out;
    EXPECT_NE(out.find("2 tested OK"), std::string::npos) << out;
    ASSERT_EQ(Cli("list --tsv " + Q(dir / "set.zip"), &out), 0) << out;
    EXPECT_NE(out.find("big.txt\t0\t" + std::to_string(big.size())), std::string::npos) << out;
    // (zip -s 0 cannot join a set whose entry spans more than two volumes,
    // not even its own; 7-Zip reads them)
    if (!SevenZip().empty()) {
        ASSERT_EQ(RunCommand(SevenZip() + " x -so " + Q(dir / "set.zip") + " big.txt 2>/dev/null", &out), 0);
        EXPECT_EQ(out, big);
    }

    ASSERT_EQ(Cli("add -q ../blocks.zip --split 64k --numbered big.txt", &out), 0) << out;
    EXPECT_TRUE(FileExists(dir / "blocks.001"));
    EXPECT_EQ(Cli("add ../small.zip --split 65535 big.txt", &out), 2) << out;
    EXPECT_NE(out.find("at least 64k"), std::string::npos) << out;
}

TEST_F(CliConventions, InfoAndListAgreeAndQuietIsQuiet)
{
    std::string out;
    ASSERT_EQ(Cli("add -q ../s.zip -r .", &out), 0) << out;
    for (const std::string& quiet : {std::string("delete -q ../s.zip x.bak"), std::string("repair -q ../s.zip -o ../r.zip")}) {
        ASSERT_EQ(Cli(quiet, &out), 0) << quiet << out;
        EXPECT_EQ(out, "") << quiet;
    }
    std::string list, info;
    ASSERT_EQ(Cli("list ../s.zip", &list), 0);
    ASSERT_EQ(Cli("info ../s.zip", &info), 0);
    size_t footer = list.rfind('%');
    ASSERT_NE(footer, std::string::npos);
    std::string saved = list.substr(list.rfind(' ', footer) + 1, footer - list.rfind(' ', footer));
    EXPECT_NE(info.find("Space saved:        " + saved), std::string::npos) << list << info;
}

}  // namespace
}  // namespace movrel::test
