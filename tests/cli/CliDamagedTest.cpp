// What movrel-cli says about damage the reader notices while it goes on:
// an end record counting more entries than the directory holds, entries a
// repair leaves out.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace movrel::test;

namespace {

int Cli(const std::string& args, std::string* out)
{
    return RunCommand(ShellQuote(CliPath()) + " " + args + " </dev/null 2>&1", out);
}

}  // namespace

TEST(CliDamaged, WarningsForMissingAndLeftOutEntries)
{
    TempDir dir;
    std::string bytes = CraftZip({{.name = "a.txt", .data = "alpha"}, {.name = "b.txt", .data = "bravo"}});
    size_t end = bytes.rfind("PK\x05\x06");
    bytes[end + 8] = bytes[end + 10] = 5;  // the record counts 5 entries
    WriteFile(dir / "claims.zip", bytes);
    std::string out;
    EXPECT_EQ(Cli("list " + ShellQuote(dir / "claims.zip"), &out), 0) << out;
    EXPECT_NE(out.find("warning: " + dir / "claims.zip" + ": The end record counts 5 entries, but the central "
                                                         "directory holds 2"),
              std::string::npos)
        << out;

    // the second entry's data damaged, the directory cut: one entry is left out
    std::string two = CraftZip({{.name = "a.txt", .data = "alpha"}, {.name = "b.txt", .data = "bravo"}});
    two.resize(two.find("PK\x01\x02"));
    two[two.size() - 2] ^= 1;
    WriteFile(dir / "cut.zip", two);
    EXPECT_EQ(Cli("repair " + ShellQuote(dir / "cut.zip") + " -o " + ShellQuote(dir / "fixed.zip"), &out), 1) << out;
    EXPECT_NE(out.find("\"b.txt\" is damaged"), std::string::npos) << out;
    EXPECT_NE(out.find("1 entries recovered"), std::string::npos) << out;
}
