// Fuzz target: any bytes as an archive file, or as a set of two or three
// volumes. Reads the directory (scanning local headers when there is no end
// record), every comment, tests every entry with the decoders, and extracts
// every entry into a scratch folder (folders, links, temporary files), which
// is emptied after each input.
//
// An input whose first byte is below 0x20 is a set of volumes:
//   byte 0: bit 0 three volumes (else two); bits 1-2 the 1-based volume
//           that is missing (0: none; the last is never missing); bits 3-4
//           the next-volume handler: 0 names the volumes, 1 always answers
//           the last volume (the archive itself), 2 none, 3 cancels
//   then per volume but the last, its length in 3 bytes (little-endian),
//   then the volumes' bytes; the last volume takes the rest.
// Any other input is one archive file as it stands.
#include "EngineErrors.h"
#include "KestroUnZip.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ScratchDir()
{
    static std::string name = [] {
        char pattern[] = "/tmp/movrel-fuzz-dir-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return name;
}

void Save(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

struct Volumes {
    std::vector<std::string> names;  // in order; the last holds the end record
    int handler = 0;
};

Volumes Split(const uint8_t* data, size_t size)
{
    const std::string dir = ScratchDir();
    Volumes v;
    if (size == 0 || data[0] >= 0x20) {
        v.names = {dir + "/one.zip"};
        ::unlink(v.names[0].c_str());
        Save(v.names[0], data, size);
        return v;
    }
    const uint8_t h = data[0];
    const int count = (h & 1) ? 3 : 2;
    const int missing = (h >> 1) & 3;
    v.handler = (h >> 3) & 3;
    size_t at = 1;
    std::vector<size_t> lengths;
    for (int i = 0; i + 1 < count; ++i) {
        size_t len = 0;
        for (int b = 0; b < 3; ++b)
            len |= size_t(at < size ? data[at++] : 0) << (8 * b);
        lengths.push_back(len);
    }
    for (int i = 0; i < count; ++i) {
        std::string name = i + 1 == count ? dir + "/set.zip" : dir + "/set.z0" + std::to_string(i + 1);
        ::unlink(name.c_str());
        size_t len = i + 1 == count ? size - at : std::min(lengths[size_t(i)], size - at);
        if (missing != i + 1)
            Save(name, data + at, len);
        at += len;
        v.names.push_back(name);
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Volumes v = Split(data, size);
    for (int mode = 0; mode < 2; ++mode) {
        movrel::TKestroUnZip zip;
        zip.DoProcessMessages = false;
        zip.IncompleteZipMode = mode ? movrel::izAssumeBad : movrel::izAssumeMulti;
        if (v.handler != 2)
            zip.OnGetNextDisk = [&v](movrel::TKestroUnZip*, int n, std::string& fname) {
                if (v.handler == 3)
                    fname.clear();
                else if (v.handler == 1)
                    fname = v.names.back();
                else
                    fname = n >= 1 && n <= int(v.names.size()) ? v.names[size_t(n - 1)] : std::string();
            };
        // Stop an entry that claims gigabytes after a megabyte of output.
        int pieces = 0;
        zip.OnFilePercentDone = [&pieces](movrel::TKestroUnZip*, int) {
            if (++pieces > 64)
                throw movrel::EUserCanceled();
        };
        zip.OnStartUnZip = [&pieces](movrel::TKestroUnZip*, int, const std::string&, bool&) { pieces = 0; };
        try {
            zip.SetZipName(v.names.back());
            zip.ReadDirectory();
            zip.ArchiveComment();
            for (int i = 0; i < zip.EntryCount(); ++i)
                zip.EntryComment(i);
            zip.DoAll = true;
            zip.Password = "x";
            zip.TestFiles();
            if (mode) {
                zip.SetDestDir(ScratchDir() + "/out");
                zip.RecreateDirs = true;
                zip.OverwriteMode = movrel::Always;
                zip.ExtractFiles();
            }
        } catch (const movrel::EZipError&) {
        }
        std::error_code ec;
        std::filesystem::remove_all(ScratchDir() + "/out", ec);
    }
    return 0;
}
