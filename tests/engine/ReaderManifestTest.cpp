// Every fixture archive lists what its manifest says, read through the
// engine and through movrel-cli list --tsv.
#include "KestroUnZip.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace movrel;
using namespace movrel::test;

namespace {

// Opens a fixture as a person would: volumes by the manifest's list, a
// damaged archive (no end record) by its local headers.
void OpenFixture(TKestroUnZip& zip, const FixtureArchive& f)
{
    // The handler captures volumes by value, so it stays valid after this function returns and the
    // local list is gone.
    auto volumes = ManifestVolumes(f.archive);
    zip.OnGetNextDisk = [volumes](TKestroUnZip*, int n, std::string& fname) {
        // Volumes are numbered from 1. A number outside the list gets an empty name, the same
        // answer a refused volume gets.
        fname = n >= 1 && size_t(n) <= volumes.size() ? volumes[size_t(n - 1)] : std::string();
    };
    // Fixtures expected to be damaged are opened by scanning their local headers instead of
    // stopping as incomplete.
    if (f.archive.expected == "error")
        zip.IncompleteZipMode = izAssumeBad;
    zip.SetZipName(TestData(f.archive.file));
    zip.ReadDirectory();
}

}  // namespace

TEST(ReaderManifest, EveryFixtureListsItsManifest)
{
    auto fixtures = FixtureArchives();
    // Requiring more than 20 fixtures keeps an empty or missing fixture list from passing with
    // nothing checked.
    ASSERT_GT(fixtures.size(), 20u);
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.archive.file);
        TKestroUnZip zip;
        ASSERT_NO_THROW(OpenFixture(zip, f));
        // Rows are matched by index, so the manifest must list entries in the order the engine
        // reads them.
        ASSERT_EQ(zip.EntryCount(), int(f.entries.size()));
        for (int i = 0; i < zip.EntryCount(); ++i) {
            const TZipHeaderInfo& e = zip.Entry(i);
            const ManifestRow& m = f.entries[size_t(i)];
            SCOPED_TRACE(m.entry);
            EXPECT_EQ(e.StoredName(), m.entry);
            EXPECT_EQ(e.CompressionMethod, m.method);
            EXPECT_EQ(e.GeneralFlags, m.flags);
            EXPECT_EQ(e.CompressedSize, m.packed);
            EXPECT_EQ(int64_t(e.UncompressedSize), m.size);
            EXPECT_EQ(e.Crc32, m.crc);
            EXPECT_EQ(e.IsEncrypted(), m.encrypted);
        }
    }
}

TEST(ReaderManifest, CliListTsvAgreesWithManifest)
{
    for (const auto& f : FixtureArchives()) {
        SCOPED_TRACE(f.archive.file);
        std::string last = TestData(f.archive.file);
        std::string out;
        // --scan matches the izAssumeBad opening above. Stdin from /dev/null keeps any prompt from
        // waiting, and stderr is discarded.
        int rc = RunCommand(ShellQuote(CliPath()) + " list --tsv " + (f.archive.expected == "error" ? "--scan " : "") +
                                ShellQuote(last) + " </dev/null 2>/dev/null",
                            &out);
        ASSERT_EQ(rc, 0);
        std::istringstream lines(out);
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, "name\tmethod\tpacked\tsize\tcrc32\tmodified\tencrypted\tattributes");
        TKestroUnZip zip;
        OpenFixture(zip, f);
        size_t n = 0;
        while (std::getline(lines, line)) {
            ASSERT_LT(n, f.entries.size());
            const ManifestRow& m = f.entries[n];
            // The engine separates directories with backslashes, while the CLI prints forward
            // slashes.
            std::string name = zip.Entry(int(n)).FullName();
            for (char& c : name)
                if (c == '\\')
                    c = '/';
            char expect[256];
            // The line must start with the name followed by method, packed size, size and the CRC
            // as 8 lowercase hex digits, each tab-separated.
            std::snprintf(expect, sizeof expect, "\t%d\t%lld\t%lld\t%08x\t", m.method, (long long)m.packed,
                          (long long)m.size, m.crc);
            EXPECT_EQ(line.rfind(name + expect, 0), 0u) << line;
            // The last 10 characters start with the encrypted flag and a tab, which leaves 8
            // characters for the attributes column.
            EXPECT_EQ(line.substr(line.size() - 10, 2), m.encrypted ? "1\t" : "0\t") << line;
            ++n;
        }
        // The CLI must print neither more nor fewer rows than the manifest lists.
        EXPECT_EQ(n, f.entries.size());
    }
}
