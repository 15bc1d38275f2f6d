// An entry's identity is its stored name as written, letter case included:
// two files whose names differ in case only are two entries through add,
// update, replace, freshen, the duplicate check and delete by name, while
// typed patterns match either case.
#include "KestroZip.h"
#include "TestSupport.h"
#include "WriterSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace movrel::test {
namespace {

// Base modification time shared with the writer helpers; a file put at kT0 + 3600 is one hour
// newer than one stamped kT0.
constexpr std::time_t kT0 = kWriterT0;

class WriterIdentity : public TWriterFixture {
protected:
    // Collects the stored name of every raw record in the archive file and sorts them, so a
    // comparison does not depend on write order. In byte order "d/ipt_TTL.h" comes before
    // "d/ipt_ttl.h" because 'T' sorts before 't'.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const RawRecord& r : RawRecords(ReadFile(Archive())))
            names.push_back(r.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Extracts one entry to standard output with the unzip tool, which is given the exact stored
    // name.
    std::string Content(const std::string& name) const
    {
        std::string out;
        RunCommand("unzip -p " + ShellQuote(Archive()) + " " + ShellQuote(name), &out);
        return out;
    }
};

TEST_F(WriterIdentity, NamesDifferingInCaseAreTwoEntriesThroughAddAndUpdate)
{
    Put("d/ipt_TTL.h", "upper");
    Put("d/ipt_ttl.h", "lower");
    TKestroZip& z = Fresh();
    int skipped = 0;
    // A skip event would mean the writer took one of the two names for a duplicate of the other,
    // so none may come.
    z.OnSkippingFile = [&](TKestroUnZip*, TSkipReason, int) { ++skipped; };
    z.FilesList = {">" + Src("d/*")};
    EXPECT_EQ(z.AddFiles(), 2);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"d/ipt_TTL.h", "d/ipt_ttl.h"}));

    // written is the count AddFiles must return; upper and lower are the expected contents of the
    // two entries afterwards.
    struct Case {
        TZipAction action;
        std::vector<std::string> listed;
        int written;
        std::string upper, lower;  // contents afterwards
    };
    // Update lists both files, but the upper one is stamped back to kT0, so only the lower one
    // counts as newer. Replace lists the upper one alone, so only that entry gets "upper 2".
    // Freshen lists the lower one and IPT_TTL.H, which has no entry of the same case. Each case
    // therefore writes exactly one entry.
    const Case cases[] = {
        {zaUpdate, {"d/ipt_TTL.h", "d/ipt_ttl.h"}, 1, "upper", "lower 2"},  // only the newer file, its own entry
        {zaReplace, {"d/ipt_TTL.h"}, 1, "upper 2", "lower"},
        {zaFreshen, {"d/ipt_ttl.h", "d/IPT_TTL.H"}, 1, "upper", "lower 2"},  // IPT_TTL.H has no entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("action " + std::to_string(c.action));
        // Each case restores both files and builds its base archive from scratch, so no case
        // depends on what the one before it wrote.
        Put("d/ipt_TTL.h", "upper");
        Put("d/ipt_ttl.h", "lower");
        TKestroZip& base = Fresh();
        base.ZipAction = zaReplace;
        base.FilesList = {Src("d/ipt_TTL.h"), Src("d/ipt_ttl.h")};
        ASSERT_EQ(base.AddFiles(), 2);

        Put("d/ipt_TTL.h", "upper 2", kT0 + 3600);
        Put("d/ipt_ttl.h", "lower 2", kT0 + 3600);
        Put("d/IPT_TTL.H", "third", kT0 + 3600);
        // Only for update: the upper file goes back to the base time, so it is not newer than its
        // entry and must be left alone.
        if (c.action == zaUpdate)
            SetMTime(Src("d/ipt_TTL.h"), kT0);
        TKestroZip& u = Fresh();
        // The existing directory is read before the action is set and the new list is given.
        u.ReadDirectory();
        u.ZipAction = c.action;
        for (const std::string& n : c.listed)
            u.FilesList.push_back(Src(n));
        EXPECT_EQ(u.AddFiles(), c.written);
        // In every case the name set stays the same two entries, so IPT_TTL.H never becomes a
        // third entry.
        EXPECT_EQ(Names(), (std::vector<std::string>{"d/ipt_TTL.h", "d/ipt_ttl.h"}));
        EXPECT_EQ(Content("d/ipt_TTL.h"), c.upper);
        EXPECT_EQ(Content("d/ipt_ttl.h"), c.lower);
        ::unlink(Src("d/IPT_TTL.H").c_str());
    }
}

TEST_F(WriterIdentity, OnlyTheExactSameNameIsADuplicate)
{
    Put("a.txt", "a");
    Put("A.TXT", "A");
    TKestroZip& z = Fresh();
    std::vector<std::string> skipped;
    // The index refers to the entry already held, and its full name is recorded so the test can
    // see which twin was matched.
    z.OnSkippingFile = [&](TKestroUnZip* self, TSkipReason, int index) {
        skipped.push_back(self->Entry(index).FullName());
    };
    // The third item repeats the second exactly, while A.TXT differs from it only in case. That
    // gives two entries written and exactly one skip.
    z.FilesList = {Src("A.TXT"), Src("a.txt"), Src("a.txt")};
    EXPECT_EQ(z.AddFiles(), 2);
    EXPECT_EQ(skipped, std::vector<std::string>{"a.txt"});  // the event names the exact twin
    // Byte order puts "A.TXT" before "a.txt".
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.TXT", "a.txt"}));
}

TEST_F(WriterIdentity, DeleteByExactNameHitsOnlyThatEntryAndPatternsMatchEitherCase)
{
    struct Case {
        std::vector<std::string> items;
        int dropped;
        std::vector<std::string> left;
    };
    // An exact name with backslash separators drops only the entry with that case. An
    // all-uppercase name with no wildcard drops nothing. Wildcard patterns drop both case
    // variants, with or without the folder part. The lists under left are in the sorted order that
    // Names() returns.
    const Case cases[] = {
        {{"x\\xt_connmark.h"}, 1, {"x/xt_CONNMARK.h", "x/xt_dscp.h"}},
        {{"x\\xt_CONNMARK.h"}, 1, {"x/xt_connmark.h", "x/xt_dscp.h"}},
        {{"x\\XT_CONNMARK.H"}, 0, {"x/xt_CONNMARK.h", "x/xt_connmark.h", "x/xt_dscp.h"}},
        {{"X\\XT_CONN*"}, 2, {"x/xt_dscp.h"}},
        {{"XT_CONNMARK.?"}, 2, {"x/xt_dscp.h"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items[0]);
        ::unlink(Archive().c_str());
        // The archive was unlinked just above, so every case starts from the same three fresh
        // entries.
        Put("x/xt_CONNMARK.h", "1");
        Put("x/xt_connmark.h", "2");
        Put("x/xt_dscp.h", "3");
        TKestroZip& base = Fresh();
        base.FilesList = {">" + Src("x/*")};
        ASSERT_EQ(base.AddFiles(), 3);
        // A second object does the delete against the archive as it now stands on disk;
        // DeleteFiles returns the number of entries dropped.
        TKestroZip& z = Fresh();
        z.FilesList = c.items;
        EXPECT_EQ(z.DeleteFiles(), c.dropped);
        EXPECT_EQ(Names(), c.left);
    }
}

}  // namespace
}  // namespace movrel::test
