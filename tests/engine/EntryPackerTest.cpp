// The packer on its own: files larger than a job's buffer, many more of
// them than may be held at once, some dropped on the way: each file's data
// come back whole, in order, with its CRC and size, and nothing waits
// forever on the memory bound.
#include "Crc32.h"
#include "EntryPacker.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace movrel {
namespace {

TEST(EntryPacker, FilesBeyondTheMemoryBoundComeBackWholeAndInOrder)
{
    test::TempDir dir;
    std::mt19937 gen(7);
    std::vector<std::string> contents;
    std::vector<TEntryPacker::TFile> files;
    for (int i = 0; i < 24; ++i) {
        // every third file past a job's buffer (1 MiB here), the rest small
        std::string bytes(i % 3 == 0 ? (size_t(3) << 19) + size_t(i) : size_t(gen() % 5000), '\0');
        for (char& c : bytes)
            c = char('a' + gen() % 7);
        std::string name = dir / ("f" + std::to_string(i));
        test::WriteFile(name, bytes);
        contents.push_back(bytes);
        files.push_back({i, name});
    }
    for (bool storeOnly : {true, false}) {
        for (unsigned threads : {2u, 4u}) {
            SCOPED_TRACE(std::to_string(threads) + (storeOnly ? " threads, stored" : " threads, deflated"));
            TEntryPacker::TSettings settings;
            settings.level = 1;
            settings.storeOnly = storeOnly;
            settings.maxSize = UINT64_MAX;
            settings.tempDir = dir.Path();
            settings.memoryLimit = 1 << 20;
            TEntryPacker packer(threads, settings, files);
            for (int i = 0; i < int(files.size()); ++i) {
                const TZipSource& source = packer.Begin(i, [] {});
                ASSERT_EQ(source.outcome, TZipSource::Ready);
                ASSERT_EQ(source.size, int64_t(contents[size_t(i)].size()));
                if (i % 5 == 4) {
                    packer.Drop();  // as a file OnStartZip skips
                    continue;
                }
                TPackedFile packed = packer.Finish();
                const std::string& want = contents[size_t(i)];
                EXPECT_EQ(packed.result.BytesIn, want.size()) << i;
                EXPECT_EQ(packed.result.Crc32, Crc32Of(reinterpret_cast<const uint8_t*>(want.data()), want.size()))
                    << i;
                if (storeOnly) {
                    std::string got;
                    packed.data->ReadBack([&](const uint8_t* p, size_t n) { got.append(reinterpret_cast<const char*>(p), n); });
                    EXPECT_TRUE(got == want) << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace movrel
