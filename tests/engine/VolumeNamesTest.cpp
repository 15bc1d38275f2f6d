// Finding the volumes of a set by their names: blocks (NAME.001 ...) by
// number, a split set (NAME.z01 ... NAME.zip) by what is on disk.
#include "TestSupport.h"
#include "VolumeNames.h"

#include <gtest/gtest.h>

namespace movrel::test {
namespace {

TEST(VolumeNames, BlocksAndSplitSetsAreFoundByName)
{
    TempDir dir;
    for (const char* name : {"set.z01", "set.z02", "set.zip", "UP.Z01", "UP.ZIP", "gap.z01", "gap.zip"})
        WriteFile(dir / name, "x");
    const struct {
        std::string volume;
        int n;
        std::string found;  // empty: none
    } rows[] = {
        {dir / "b.001", 2, dir / "b.002"},         // blocks: formed, not looked for
        {dir / "b.007", 12, dir / "b.012"},
        {dir / "set.zip", 1, dir / "set.z01"},
        {dir / "set.z01", 2, dir / "set.z02"},      // from any volume of the set
        {dir / "set.zip", 3, dir / "set.zip"},      // the last volume has the .zip name
        {dir / "UP.ZIP", 1, dir / "UP.Z01"},        // upper case stays upper case
        {dir / "UP.ZIP", 2, dir / "UP.ZIP"},
        {dir / "gap.zip", 2, dir / "gap.zip"},      // missing: the caller sees the last one offered again
        {dir / "none.zip", 1, ""},                  // nothing of the set is there
        {dir / "set.tar", 1, ""},                   // neither naming
        {dir / "noext", 1, ""},
        {dir / "dir.zip/file", 1, ""},              // the dot belongs to a folder
    };
    for (const auto& r : rows)
        EXPECT_EQ(FindVolumeByName(r.volume, r.n), r.found) << r.volume << " " << r.n;
}

}  // namespace
}  // namespace movrel::test
