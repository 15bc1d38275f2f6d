/*
 * Looks a method number up in a fixed table and builds its listing name, adding a suffix for
 * Implode and Deflate taken from the general-purpose flags.
 */
#include "CompressionMethods.h"

namespace movrel {

namespace {

constexpr TMethodInfo kMethods[] = {
    {0, "Stored", TMethodDecoder::Classic},
    {1, "Shrunk", TMethodDecoder::Classic},
    {2, "Reduce1", TMethodDecoder::Classic},
    {3, "Reduce2", TMethodDecoder::Classic},
    {4, "Reduce3", TMethodDecoder::Classic},
    {5, "Reduce4", TMethodDecoder::Classic},
    {6, "Impl", TMethodDecoder::Classic},
    {8, "Defl", TMethodDecoder::Classic},
    {9, "Def64", TMethodDecoder::Own},
    {12, "BZip2", TMethodDecoder::Library},
    {14, "LZMA", TMethodDecoder::Library},
    {93, "Zstd", TMethodDecoder::Library},
    {95, "XZ", TMethodDecoder::Library},
};

}  // namespace

TMethodInfo MethodInfo(uint16_t method)
{
    for (const TMethodInfo& m : kMethods)
        if (m.number == method)
            return m;
    // Numbers absent from the table, such as 7, get a null name, so MethodName writes Unk:7.
    return {method, nullptr, TMethodDecoder::None};
}

std::string MethodName(uint16_t method, uint16_t generalFlags)
{
    const TMethodInfo info = MethodInfo(method);
    if (!info.name)
        return "Unk:" + std::to_string(method);
    std::string name = info.name;
    // Flag bit 1 (value 2) picks the 8K dictionary.
    if (method == 6)
        name += generalFlags & 2 ? ":8K" : ":4K";
    if (method == 8 || method == 9) {
        static const char kOption[] = {'N', 'X', 'F', 'S'};
        name += ':';
        // Flag bits 1-2 index the letters: flags 0x0004 give (4 >> 1) & 3 = 2, so method 8 reads
        // Defl:F.
        name += kOption[(generalFlags >> 1) & 3];
    }
    return name;
}

}  // namespace movrel
