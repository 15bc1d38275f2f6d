// The ZIP64 extra field (tag 0x0001): the 64-bit values of an entry whose
// classic header fields hold all ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace movrel {

enum class TZip64Field {
    Absent,   // no 0x0001 field: the classic values stand as they are
    Applied,  // every value asked for was taken from it
    Short,    // the field is there but lacks a value asked for
};

// Takes from the 0x0001 field of extra, in the format's order (uncompressed
// size, compressed size, local header offset, disk start), each value
// whose pointer is given; those are the values whose classic field holds
// all ones. A value the field does not hold leaves its target unchanged.
TZip64Field ReadZip64Field(std::string_view extra, uint64_t* uncompressed, uint64_t* compressed, uint64_t* offset,
                           uint32_t* disk);

// extra without its 0x0001 fields. Bytes that do not form a whole field
// (a damaged tail) are kept as they are.
std::string WithoutZip64Field(std::string_view extra);

// A 0x0001 field holding the given 64-bit values in order, then the 32-bit
// disk number when withDisk; empty when there is nothing to hold.
std::string MakeZip64Field(const std::vector<uint64_t>& values, bool withDisk = false, uint32_t disk = 0);

}  // namespace movrel
