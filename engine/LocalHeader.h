// The local header in front of an entry's data, read and checked against
// the entry's central record. Extraction, testing and the writer's copying
// of unchanged entries apply this one rule, so every command calls the
// same entry sound or damaged.
#pragma once

#include "ZipFormat.h"

#include <cstdint>
#include <string>

namespace movrel {

class TLFNFileStream;
class TZipHeaderInfo;

struct TLocalHeader {
    uint8_t fixed[kLocalSize] = {};
    std::string nameAndExtra;  // the local name followed by the local extra field
    uint16_t NameLength() const { return Get16(fixed + lfh::NameLen); }
    uint16_t ExtraLength() const { return Get16(fixed + lfh::ExtraLen); }
};

// Reads the local header at entry.LocalHeaderOffset from in and leaves the
// stream at the entry's first data byte. Answers an empty text when the
// header is sound: its signature is there, its name and extra field can be
// read, and its name is the central record's name ('\' and '/' count as the
// same separator). Otherwise answers what is wrong ("no local header at offset 1234"),
// for a person to read.
std::string ReadLocalHeader(TLFNFileStream& in, const TZipHeaderInfo& entry, TLocalHeader& out);

}  // namespace movrel
