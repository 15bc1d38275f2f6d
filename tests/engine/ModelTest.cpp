// Dates, percentages, the lists and their orders, entries.
#include "DosDateTime.h"
#include "EngineErrors.h"
#include "LFNFileStream.h"
#include "ObjectLists.h"
#include "Percent.h"
#include "TestSupport.h"
#include "ZipHeaderInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace movrel;

namespace {

// Packs a date and time into the 32-bit DOS layout: years since 1980 in bits 25 to 31, month in 21
// to 24, day in 16 to 20, hour in 11 to 15, minute in 5 to 10, and seconds halved in 0 to 4. For
// example, Dos(2024, 3, 4, 5, 6, 8) stores year 44 and second field 4. No field is range-checked,
// so the out-of-range values below are shifted in by hand.
uint32_t Dos(int y, int mo, int d, int h, int mi, int s)
{
    return (uint32_t(y - 1980) << 25) | (uint32_t(mo) << 21) | (uint32_t(d) << 16) | (uint32_t(h) << 11) |
           (uint32_t(mi) << 5) | uint32_t(s / 2);
}

// Returns the entry as a unique_ptr so each test chooses who frees it: release() hands it to an
// owning list, and get() keeps it with the caller.
std::unique_ptr<TZipHeaderInfo> MakeEntry(const std::string& path, uint32_t dos = 0, uint32_t size = 0,
                                          int64_t packed = 0, uint32_t offset = 0)
{
    auto e = std::make_unique<TZipHeaderInfo>();
    e->SetPath(path);
    e->DosDateTime = dos;
    e->UncompressedSize = size;
    e->CompressedSize = packed;
    e->LocalHeaderOffset = offset;
    return e;
}

// Lists each entry's FullName in list order, so a whole ordering can be compared in one
// expectation.
std::vector<std::string> Names(const TSortedZip& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Entry(i)->FullName());
    return out;
}

}  // namespace

TEST(DosDateTime, NormalizeClampsOnlyWhatIsOutOfRange)
{
    uint32_t valid = Dos(2024, 3, 4, 5, 6, 8);
    EXPECT_EQ(NormalizeDosDateTime(valid), valid);
    // month 0 and hour 31 become month 1 and hour 23
    uint32_t bad = (uint32_t(44) << 25) | (0u << 21) | (4u << 16) | (31u << 11) | (6u << 5) | 4u;
    EXPECT_EQ(NormalizeDosDateTime(bad), Dos(2024, 1, 4, 23, 6, 8));
    // day 0, minute 63, second 62 clamp to 1, 59, 58 (stored halved: 29)
    uint32_t bad2 = (uint32_t(44) << 25) | (5u << 21) | (0u << 16) | (1u << 11) | (63u << 5) | 31u;
    EXPECT_EQ(NormalizeDosDateTime(bad2), (uint32_t(44) << 25) | (5u << 21) | (1u << 16) | (1u << 11) | (59u << 5) | 29u);
    // day 31 of April is left for the conversion to reject
    uint32_t april31 = Dos(2024, 4, 31, 0, 0, 0);
    EXPECT_EQ(NormalizeDosDateTime(april31), april31);
    TCalendar c;
    EXPECT_FALSE(DosToCalendar(april31, c));
    // 2023 is not a leap year, so 29 February is rejected. In 2024 it is accepted.
    EXPECT_FALSE(DosToCalendar(Dos(2023, 2, 29, 0, 0, 0), c));
    EXPECT_TRUE(DosToCalendar(Dos(2024, 2, 29, 23, 59, 58), c));
    // The stored second field is 29, which doubles back to 58.
    EXPECT_EQ(c.Second, 58);
}

TEST(DosDateTime, LocalTimeRoundTrip)
{
    // The seconds are even, so Dos() packs them without losing the low bit.
    uint32_t v = Dos(2021, 7, 15, 13, 45, 30);
    EXPECT_EQ(TimeToDos(DosToTime(v)), v);
    // 30 February cannot be converted, and -1 marks the failure.
    EXPECT_EQ(DosToTime(Dos(2021, 2, 30, 0, 0, 0)), -1);
}

TEST(Percent, RoundsHalfToEvenAndCaps)
{
    struct Case { uint32_t total, part; int expect; };
    // Each case is {total, part, percent}. 1/200 is 0.5, which rounds to 0. 3/200 is 1.5, giving
    // 2. 5/200 is 2.5, giving 2. 7/200 is 3.5, giving 4. 2/3 gives 67. 20/10 is capped at 100. A
    // zero total gives 0. 1010/4000 is 25.25, giving 25.
    const Case cases[] = {{0, 5, 0}, {200, 1, 0}, {200, 3, 2}, {3, 2, 67}, {10, 20, 100}, {200, 5, 2},
                          {200, 7, 4}, {0x80000000u, 5, 0}, {4000, 1010, 25}};
    for (const auto& c : cases)
        EXPECT_EQ(Percent(c.total, c.part), c.expect) << c.total << " " << c.part;
    // TotalPercent takes the part first and the total second, the reverse of Percent. Its operands
    // are 64-bit, so 2^40 of 2^41 still gives 50.
    EXPECT_EQ(TotalPercent(1, 200), 0);
    EXPECT_EQ(TotalPercent(3, 200), 2);
    EXPECT_EQ(TotalPercent(5, 0), 0);
    EXPECT_EQ(TotalPercent(int64_t(1) << 40, int64_t(1) << 41), 50);
}

TEST(ObjectList, CapacityGrowsInStepsAsFarAsNeeded)
{
    TObjectList list;
    // The same stack object is added 100000 times, so the list must not own it.
    list.OwnsItems = false;
    std::vector<int> capacities;
    TObject dummy;
    for (int i = 0; i < 100000; ++i) {
        list.Add(&dummy);
        // Records only the capacities that differ from the last one, giving the sequence of growth
        // steps.
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
    }
    // Capacity doubles up to 32, then the step from 32 adds 16.
    EXPECT_EQ((std::vector<int>(capacities.begin(), capacities.begin() + 5)), (std::vector<int>{4, 8, 16, 32, 48}));
    EXPECT_GE(list.Capacity(), 100000);
    EXPECT_EQ(list.Count(), 100000);
    // The capacity may not drop below the 100000 items held.
    EXPECT_THROW(list.SetCapacity(99999), EListError);  // below the count
}

TEST(ObjectList, IndexErrorsCarryTheValue)
{
    TObjectList list;
    try {
        // Index 3 of an empty list is out of range, and the message carries the index.
        list.Items(3);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    // Position 1 is past the end of an empty list. A negative capacity is refused too.
    EXPECT_THROW(list.Insert(1, nullptr), EListError);
    EXPECT_THROW(list.SetCapacity(-1), EListError);
}

TEST(SortedZip, DuplicatePolicies)
{
    // The names differ only in letter case, yet they count as duplicates under ByName.
    TSortedZip ignore(dupIgnore, ByName);
    auto a = MakeEntry("a\\z.txt"), b = MakeEntry("A\\Z.TXT");
    ignore.Add(a.release());
    // b is passed with get(), not release(), because a refused entry stays with the caller and its
    // unique_ptr frees it.
    ignore.Add(b.get());
    EXPECT_FALSE(ignore.LastInserted());
    EXPECT_EQ(ignore.Count(), 1);  // b is still ours: the list refused it

    TSortedZip error(dupError, ByName);
    error.Add(MakeEntry("a\\z.txt").release());
    auto dup = MakeEntry("A\\Z.TXT");
    try {
        // The duplicate stays owned by dup, so it is still freed after the throw.
        error.Add(dup.get());
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "Duplicate Object index");
    }

    TSortedZip accept(dupAccept, ByName);
    accept.Add(MakeEntry("a\\z.txt").release());
    accept.Add(MakeEntry("A\\Z.TXT").release());
    // With dupAccept both equal names are kept, and the one added later sorts before the earlier
    // one.
    EXPECT_EQ(Names(accept), (std::vector<std::string>{"A\\Z.TXT", "a\\z.txt"}));  // the later one first
    EXPECT_THROW(accept.Put(0, nullptr), EListError);
}

TEST(SortedZip, OrdersAndTheirTieRules)
{
    struct Row { const char* name; uint32_t dos; uint32_t size; int64_t packed; uint32_t offset; };
    // The rows force ties. one and three share a date and a packed size, one and two share an
    // uncompressed size, and Four is all zeros. The offsets 300, 100, 200 and 0 give the ByNone
    // order.
    const Row rows[] = {
        {"b\\one.txt", Dos(2020, 1, 1, 0, 0, 0), 100, 50, 300},
        {"a\\two.txt", Dos(2022, 1, 1, 0, 0, 0), 100, 90, 100},
        {"c\\three.txt", Dos(2020, 1, 1, 0, 0, 0), 300, 50, 200},
        {"A\\Four.txt", Dos(2021, 1, 1, 0, 0, 0), 0, 0, 0},
    };
    struct Case { TZipSortMode mode; std::vector<std::string> expect; };
    const Case cases[] = {
        {ByName, {"A\\Four.txt", "a\\two.txt", "b\\one.txt", "c\\three.txt"}},
        {ByFileName, {"A\\Four.txt", "b\\one.txt", "c\\three.txt", "a\\two.txt"}},
        {ByDirectoryName, {"A\\Four.txt", "a\\two.txt", "b\\one.txt", "c\\three.txt"}},  // equal dirs: later first
        {ByDate, {"a\\two.txt", "A\\Four.txt", "b\\one.txt", "c\\three.txt"}},           // newest first, ties in order
        {ByCompressedSize, {"a\\two.txt", "b\\one.txt", "c\\three.txt", "A\\Four.txt"}},
        {ByUnCompressedSize, {"c\\three.txt", "b\\one.txt", "a\\two.txt", "A\\Four.txt"}},
        {ByRate, {"a\\two.txt", "b\\one.txt", "c\\three.txt", "A\\Four.txt"}},  // 90%, 50%, 17%, 0%
        {ByNone, {"A\\Four.txt", "a\\two.txt", "c\\three.txt", "b\\one.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Only oneByOne owns the entries. bulk holds the same pointers without owning them, so
        // each entry is freed exactly once.
        TSortedZip oneByOne(dupAccept, c.mode);
        oneByOne.OwnsItems = true;
        std::vector<TZipHeaderInfo*> all;
        for (const auto& r : rows) {
            auto e = MakeEntry(r.name, r.dos, r.size, r.packed, r.offset);
            all.push_back(e.get());
            oneByOne.Add(e.release());
        }
        EXPECT_EQ(Names(oneByOne), c.expect);
        TSortedZip bulk(dupAccept, c.mode);
        bulk.OwnsItems = false;
        // Sorting everything at once must keep the same tie rules as inserting one entry at a
        // time.
        bulk.AddAllSorted(all);
        EXPECT_EQ(Names(bulk), c.expect);
    }
}

TEST(SortedZip, BulkSortEqualsOneByOneInsertionOnRandomEntries)
{
    // The fixed seed makes any failure repeat. The small pools make ties common: 3 directories, 8
    // names with case variants, 3 years and 5 sizes of each kind. Only the offsets are unique.
    std::mt19937 rng(7);
    for (TZipSortMode mode : {ByName, ByFileName, ByDirectoryName, ByDate, ByCompressedSize, ByUnCompressedSize, ByRate}) {
        // owned keeps the entries alive while the two non-owning lists point at them.
        std::vector<std::unique_ptr<TZipHeaderInfo>> owned;
        std::vector<TZipHeaderInfo*> all;
        for (int i = 0; i < 300; ++i) {
            std::string dir = std::string(1, char('a' + rng() % 3)) + "\\";
            std::string name = std::string(1, char((rng() % 2 ? 'A' : 'a') + rng() % 4)) + ".txt";
            owned.push_back(MakeEntry(dir + name, Dos(2020 + int(rng() % 3), 1, 1, 0, 0, 0), rng() % 5 * 10,
                                      rng() % 5 * 3, uint32_t(i)));
            all.push_back(owned.back().get());
        }
        TSortedZip a(dupAccept, mode), b(dupAccept, mode);
        a.OwnsItems = b.OwnsItems = false;
        for (auto* e : all)
            a.Add(e);
        b.AddAllSorted(all);
        for (int i = 0; i < a.Count(); ++i)
            ASSERT_EQ(a.Entry(i), b.Entry(i)) << "mode " << mode << " at " << i;
    }
}

TEST(ZipHeaderInfo, NameSettersAndAssign)
{
    TZipHeaderInfo e;
    // SetDirectory appends a backslash, and the length 5 counts the stored "docs/".
    e.SetDirectory("docs");
    EXPECT_EQ(e.Directory(), "docs\\");
    EXPECT_EQ(e.FileNameLength, 5);
    e.SetFileName("a.txt");
    // The stored name uses forward slashes.
    EXPECT_EQ(e.StoredName(), "docs/a.txt");
    // An all-ASCII name leaves bit 11 (0x800) clear.
    EXPECT_EQ(e.GeneralFlags & 0x800, 0);
    e.SetFileName("caf\xc3\xa9.txt");  // beyond ASCII: UTF-8 with bit 11
    EXPECT_EQ(e.StoredName(), "docs/caf\xc3\xa9.txt");
    // 14 is 5 for "docs/" plus 9 bytes for the file name, because the accented letter takes two
    // bytes in UTF-8.
    EXPECT_EQ(e.FileNameLength, 14);
    EXPECT_EQ(e.GeneralFlags & 0x800, 0x800);
    e.SetFileName("\xe2\x82\xac.txt");
    EXPECT_EQ(e.StoredName(), "docs/\xe2\x82\xac.txt");
    EXPECT_EQ(e.GeneralFlags & 0x800, 0x800);

    TZipHeaderInfo withComment, copy;
    withComment.SetFileComment(std::string("note"));
    // Assign copies the comment. Assigning from an entry without one clears it and resets the
    // length, rather than keeping the old value.
    copy.Assign(withComment);
    EXPECT_EQ(*copy.FileComment(), "note");
    TZipHeaderInfo none;
    copy.Assign(none);
    EXPECT_FALSE(copy.FileComment().has_value());
    EXPECT_EQ(copy.FileCommentLength, 0);
}

TEST(LFNFileStream, SeekFromEndIgnoresTheSignAndReadsAcrossTheBuffer)
{
    test::TempDir dir;
    // Byte i holds i*7 truncated to a char, so a read from the wrong place shows up as a mismatch.
    std::string data(20000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    test::WriteFile(dir / "f", data);
    TLFNFileStream s(dir / "f", TOpenMode::Read);
    // The sign of an End offset is ignored: both -100 and 100 land at 20000 - 100 = 19900.
    EXPECT_EQ(s.Seek(-100, TSeekOrigin::End), 19900);
    EXPECT_EQ(s.Seek(100, TSeekOrigin::End), 19900);
    uint8_t b[300];
    s.Seek(8000, TSeekOrigin::Begin);
    ASSERT_TRUE(s.ReadExact(b, 300));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 300), data.substr(8000, 300));
    EXPECT_EQ(s.Position(), 8300);
    // 8300 - 10 = 8290, so the next 10 bytes are data[8290..8299].
    s.Seek(-10, TSeekOrigin::Current);
    ASSERT_TRUE(s.ReadExact(b, 10));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 10), data.substr(8290, 10));
    // Opening a missing file for reading throws from the constructor.
    EXPECT_THROW(TLFNFileStream(dir / "missing", TOpenMode::Read), EFileError);
}

TEST(LFNFileStream, WritesLandAfterSeekAndFullDiskIsReported)
{
    test::TempDir dir;
    {
        // The inner scope destroys the stream before the file is read back, so both writes are in
        // the file by then.
        TLFNFileStream s(dir / "w", TOpenMode::Create);
        s.WriteAll("hello world", 11);
        EXPECT_EQ(s.Size(), 11);
        s.Seek(0, TSeekOrigin::Begin);
        // Overwriting the first byte turns "hello" into "Jello" while the size stays 11.
        s.WriteAll("J", 1);
    }
    EXPECT_EQ(test::ReadFile(dir / "w"), "Jello world");
    // Every write to /dev/full fails with "no space left", and WriteAll must report that as
    // EFileError.
    TLFNFileStream full("/dev/full", TOpenMode::ReadWrite);
    std::string big(100000, 'x');
    EXPECT_THROW(full.WriteAll(big.data(), big.size()), EFileError);
}
