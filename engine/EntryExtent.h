// Where an entry's data end and whether they are whole, found from the
// bytes themselves. An entry written to a pipe keeps its sizes and CRC only
// in a data descriptor behind its data (its local header says 0), so
// without a central directory its end must be found: a Deflate stream is
// decoded to its last block, other data are searched for a descriptor
// whose sizes equal the distance travelled. A descriptor counts only when
// its CRC and sizes agree with the data; with or without its signature,
// and with 32- or 64-bit sizes.
#pragma once

#include <cstdint>

namespace movrel {

class TLFNFileStream;
class TZipHeaderInfo;

struct TEntryExtent {
    bool found = false;
    int64_t compressedSize = 0;
    uint32_t crc = 0;
    uint32_t uncompressedSize = 0;
    int descriptorSize = 0;  // bytes of the descriptor behind the data
    // The CRC was checked against the decoded data; false when only the
    // sizes could be (an encrypted entry, a method not decoded here).
    bool crcChecked = false;
};

// The extent of the entry whose local header is e and whose data begin at
// dataStart, from its data descriptor. Reads the stream anywhere from
// dataStart to the end of the file. budget, when given, is the number of
// bytes that may still be examined (a file of many hostile entries would
// otherwise be searched to its end once per entry); it is counted down,
// and nothing is found once it is used up.
TEntryExtent FindDescriptorExtent(TLFNFileStream& stream, int64_t dataStart, const TZipHeaderInfo& e,
                                  int64_t* budget = nullptr);

// Whether the data of an entry whose sizes and CRC are known (e) lie whole
// in the file from dataStart and, unless encrypted, decode cleanly to
// exactly the declared size with the declared CRC.
bool EntryDataVerify(TLFNFileStream& stream, int64_t dataStart, const TZipHeaderInfo& e);

}  // namespace movrel
