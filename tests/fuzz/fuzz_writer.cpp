// Fuzz target: any bytes as an existing archive that is then updated, as
// a user updates an archive someone sent: one entry deleted, one small
// file added, and the archive repaired into a new file. Whatever the
// bytes, each operation either finishes or fails with the engine's own
// error; nothing crashes, reads or writes out of bounds, or hangs.
#include "EngineErrors.h"
#include "KestroZip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

const std::string& ScratchDir()
{
    // $TMPDIR on a memory file system (/dev/shm) makes the writer's
    // flushes to disk cost nothing.
    static std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/movrel-fuzz-writer-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Leaves only the small source file in the scratch folder.
void Tidy(const std::string& dir)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && name != "new.txt")
            ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
}

void Prepare(movrel::TKestroZip& zip, const std::string& dir)
{
    zip.DoProcessMessages = false;
    zip.IncompleteZipMode = movrel::izAssumeBad;  // read what the local headers hold
    zip.OnGetNextDisk = [](movrel::TKestroUnZip*, int, std::string& fname) { fname.clear(); };
    zip.TempPath = dir;
    zip.SetZipName(dir + "/a.zip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string dir = ScratchDir();
    static const bool source = [&] {
        Write(dir + "/new.txt", reinterpret_cast<const uint8_t*>("a small new file\n"), 17);
        return true;
    }();
    (void)source;
    const std::string archive = dir + "/a.zip";
    for (int op = 0; op < 3; ++op) {
        Tidy(dir);
        Write(archive, data, size);
        movrel::TKestroZip zip;
        Prepare(zip, dir);
        try {
            if (op == 0) {
                zip.ReadDirectory();
                if (zip.EntryCount() == 0)
                    continue;
                zip.FilesList = {zip.EntryPath(0) + zip.EntryFileName(0)};
                zip.DeleteFiles();
            } else if (op == 1) {
                zip.FilesList = {dir + "/new.txt"};
                zip.AddFiles();
            } else {
                zip.RepairArchive(archive, dir + "/fixed.zip");
            }
        } catch (const movrel::EZipError&) {
        }
    }
    Tidy(dir);
    return 0;
}
