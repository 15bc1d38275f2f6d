// Finding the volumes of a multi-volume set by their names on disk, for the
// front ends' OnGetNextDisk handlers: a set made of blocks is NAME.001,
// NAME.002 ...; a split set is NAME.z01 ... NAME.z(N-1) with its last
// volume NAME.zip (as zip, unzip and 7-Zip name them).
#pragma once

#include <string>

namespace movrel {

// The file holding volume n (1-based) of the set that volume is part of
// (any volume of the set, usually the last one, which the archive is opened
// by). Block names are formed without looking; a split set's volume must
// exist (NAME.zNN, or NAME.zip for the last). Empty when neither naming
// fits or the split volume is not there.
std::string FindVolumeByName(const std::string& volume, int n);

}  // namespace movrel
