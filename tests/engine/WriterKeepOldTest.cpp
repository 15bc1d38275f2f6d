// An archive whose directory was not read whole (rebuilt from its local
// headers, or central headers that could not be read) is replaced only
// with its old file kept: headless beside it as NAME.orig, and the notice
// says where. A file in which nothing was found is never replaced.
#include "EngineErrors.h"
#include "FileUtils.h"
#include "KestroZip.h"
#include "TestSupport.h"
#include "WriterSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace movrel::test {
namespace {

class WriterKeepOld : public ::testing::Test {
protected:
    TempDir dir;
    // The archive sits in the fixture's temporary folder; the files to add live under its src
    // subfolder.
    std::string Archive() const { return dir / "a.zip"; }

    void Prepare(TKestroZip& z) const
    {
        z.DoProcessMessages = false;
        // Because of izAssumeBad, a partly read archive is processed without a question being
        // asked, so every operation below goes ahead.
        z.IncompleteZipMode = izAssumeBad;  // as the window's "OK" to an incomplete archive
        z.SetZipName(Archive());
        // With relative paths rooted at src, the stored names are bare, such as "1.txt", which is
        // what Names() is checked against.
        z.SetRelativePaths(true);
        z.SetRootDir(dir / "src");
    }

    // Builds a three-entry archive and returns its bytes, then deletes the file so each test
    // writes its own damaged copy. new.txt is created here but not added, so it is left for the
    // later add.
    std::string GoodArchive()
    {
        MakeTree(dir / "src", {{"1.txt", "one"}, {"2.txt", "two"}, {"3.txt", "three"}, {"new.txt", "new"}});
        TKestroZip z;
        Prepare(z);
        z.FilesList = {dir / "src/1.txt", dir / "src/2.txt", dir / "src/3.txt"};
        EXPECT_EQ(z.AddFiles(), 3);
        std::string bytes = ReadFile(Archive());
        ::unlink(Archive().c_str());
        return bytes;
    }

    // Unlike the identity fixture's version, these names keep the order of the records in the
    // file.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const RawRecord& r : RawRecords(ReadFile(Archive())))
            names.push_back(r.name);
        return names;
    }
};

TEST_F(WriterKeepOld, AFileWithoutEntriesIsNeverReplaced)
{
    // A plain text file in which no archive record can be found at all.
    const std::string text = std::string(12813, 'x') + "\nnot an archive\n";
    // Each of the three operations must throw the "is not an archive" error, leave the file byte
    // for byte, and create no .orig beside it.
    for (const char* op : {"add", "delete", "repair in place"}) {
        SCOPED_TRACE(op);
        WriteFile(Archive(), text);
        MakeTree(dir / "src", {{"new.txt", "new"}});
        TKestroZip z;
        Prepare(z);
        try {
            if (std::string(op) == "add") {
                z.FilesList = {dir / "src/new.txt"};
                z.AddFiles();
            } else if (std::string(op) == "delete") {
                z.FilesList = {"*"};
                z.DeleteFiles();
            } else {
                z.RepairArchive(Archive(), Archive());
            }
            // This line is reached only if the operation returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const EZipError& e) {
            EXPECT_NE(std::string(e.what()).find("is not an archive"), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadFile(Archive()), text);
        EXPECT_FALSE(FileExists(Archive() + ".orig"));
    }
}

TEST_F(WriterKeepOld, EveryRewriteOfAPartlyReadArchiveKeepsTheOldFile)
{
    const std::string good = GoodArchive();
    auto records = RawRecords(good);
    ASSERT_EQ(records.size(), 3u);
    // The first byte after the last local record, which the test treats as the start of the
    // central directory.
    size_t central = records.back().localOffset + records.back().localRecord.size();
    // Keeping only 20 bytes past that point drops the end record, so the directory has to be
    // rebuilt from the local headers.
    std::string noEnd = good.substr(0, central + 20);   // rebuilt from the local headers
    std::string badHeader = good;                        // the second central header unreadable
    // Offset 46 + 5 is taken as the end of the first central header: its 46 fixed bytes plus the
    // 5-byte name "1.txt". Zeroing the next 15 bytes spoils the start of the second central
    // header.
    std::fill(badHeader.begin() + long(central) + 46 + 5, badHeader.begin() + long(central) + 46 + 20, '\0');

    struct Op {
        const char* title;
        std::function<void(TKestroZip&)> run;
    };
    // Each operation rewrites the archive. Repair in place is given the same path as both source
    // and destination.
    const Op ops[] = {
        {"add", [&](TKestroZip& z) { z.FilesList = {dir / "src/new.txt"}; EXPECT_EQ(z.AddFiles(), 1); }},
        {"delete", [&](TKestroZip& z) { z.FilesList = {"1.txt"}; EXPECT_EQ(z.DeleteFiles(), 1); }},
        {"comment", [&](TKestroZip& z) { z.ReadDirectory(); z.SetArchiveComment("c"); z.SaveModifiedArchive(); }},
        {"repair in place", [&](TKestroZip& z) { EXPECT_GT(z.RepairArchive(Archive(), Archive()), 0); }},
    };
    for (const std::string& damaged : {noEnd, badHeader}) {
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(op.title) + (damaged == noEnd ? ", no end record" : ", a bad central header"));
            WriteFile(Archive(), damaged);
            // An existing .orig must survive, so the kept copy has to take the next free name,
            // .orig.2.
            WriteFile(Archive() + ".orig", "an older keepsake");
            ::unlink((Archive() + ".orig.2").c_str());
            TKestroZip z;
            Prepare(z);
            std::vector<std::string> notices;
            // Exactly one notice is expected, and it must name the path of the kept file.
            z.OnNotice = [&](TKestroZip*, const std::string& text) { notices.push_back(text); };
            op.run(z);
            EXPECT_EQ(ReadFile(Archive() + ".orig.2"), damaged);  // a name of its own, nothing overwritten
            EXPECT_EQ(ReadFile(Archive() + ".orig"), "an older keepsake");
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_NE(notices[0].find(Archive() + ".orig.2"), std::string::npos) << notices[0];
            // Only when records remain in the new archive must it pass unzip's test.
            if (!Names().empty()) {
                EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(Archive()) + " >/dev/null 2>&1"), 0);
            }
        }
    }

    // an archive read whole is replaced as always, with nothing kept
    WriteFile(Archive(), good);
    ::unlink((Archive() + ".orig").c_str());
    ::unlink((Archive() + ".orig.2").c_str());
    // A control case: the undamaged archive gets new.txt appended after the three old entries, and
    // no .orig is made.
    TKestroZip z;
    Prepare(z);
    z.FilesList = {dir / "src/new.txt"};
    EXPECT_EQ(z.AddFiles(), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"1.txt", "2.txt", "3.txt", "new.txt"}));
    EXPECT_FALSE(FileExists(Archive() + ".orig"));
}

}  // namespace
}  // namespace movrel::test
