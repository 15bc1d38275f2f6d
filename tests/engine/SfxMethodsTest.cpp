// The self-extractor builder and the methods beyond the classic set: an
// archive the chosen stub cannot extract is refused, naming the entry and
// its method; the Linux stub extracts every method this program reads.
#include "Crc32.h"
#include "MovrelSFX.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace movrel;
using namespace movrel::test;

namespace {

// Stands in for the window: keeps every message box text and answers Ok, so a test can check what
// the builder reported without showing a dialog.
struct RecordingUi : TEngineUi {
    std::vector<std::string> messages;
    TMsgResult MessageBox(const std::string& text, const std::string&, TMsgButtons, TMsgIcon) override
    {
        messages.push_back(text);
        return TMsgResult::Ok;
    }
};

// The headers of each crafted entry carry the CRC of the plain text, which is what the extractor
// checks after decoding.
uint32_t CrcOf(const std::string& s)
{
    return Crc32Of(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Builds 5000 lines whose numbers come from (i * 7919 + salt) % 3001, so each salt gives different
// text. For example, salt 2 at i = 1 gives 7921 % 3001 = 1919.
std::string Sample(int salt)
{
    std::string s;
    for (int i = 0; i < 5000; ++i)
        s += "line " + std::to_string((i * 7919 + salt) % 3001) + " of entry " + std::to_string(salt) + "\n";
    return s;
}

// The output of a shell command reading file in.
std::string Filter(const TempDir& dir, const std::string& plain, const std::string& command)
{
    // The command reads in.bin on its standard input. A nonzero exit fails the expectation, but
    // whatever was written is still returned.
    WriteFile(dir / "in.bin", plain);
    std::string out;
    EXPECT_EQ(RunCommand(command + " < " + ShellQuote(dir / "in.bin"), &out), 0) << command;
    return out;
}

// A raw Deflate64 stream of 7-Zip's, taken out of the archive it writes.
std::string Deflate64Stream(const TempDir& dir, const std::string& plain)
{
    // The old d64.zip is removed first because 7-Zip's "a" adds to an archive that already exists.
    WriteFile(dir / "d64.bin", plain);
    ::unlink((dir / "d64.zip").c_str());
    EXPECT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && " + SevenZip() +
                         " a -tzip -mm=Deflate64 d64.zip d64.bin >/dev/null"),
              0);
    std::string zip = ReadFile(dir / "d64.zip");
    auto get16 = [&](size_t at) { return uint8_t(zip[at]) | uint8_t(zip[at + 1]) << 8; };
    auto get32 = [&](size_t at) { return uint32_t(get16(at)) | uint32_t(get16(at + 2)) << 16; };
    // Takes the data of the first local header: 30 fixed bytes, then the name (length at offset
    // 26) and the extra field (length at offset 28). The compressed size read from offset 18
    // bounds it.
    return zip.substr(30 + get16(26) + get16(28), get32(18));
}

// Entries of every method read beyond the classic set, and a deflated one.
std::vector<CraftEntry> EveryMethod(const TempDir& dir, std::vector<std::string>& plains)
{
    std::vector<CraftEntry> entries;
    auto add = [&](const std::string& name, uint16_t method, uint16_t flags, const std::string& data) {
        // The plain text is picked by how many entries exist so far, so entries[i] always pairs
        // with plains[i]. That is why all six samples are made before the first add.
        const std::string& plain = plains[entries.size()];
        entries.push_back({.name = name, .data = data, .method = method, .flags = flags, .crc = CrcOf(plain),
                           .size = uint32_t(plain.size())});
    };
    for (int i = 0; i < 6; ++i)
        plains.push_back(Sample(i));
    // wbits -15 makes zlib write raw Deflate with no zlib header or trailer, as method 8 stores
    // it.
    add("deflated.txt", 8, 0, Filter(dir, plains[0], "python3 -c 'import sys, zlib; c = zlib.compressobj(6, zlib.DEFLATED, -15); "
                                                     "sys.stdout.buffer.write(c.compress(sys.stdin.buffer.read()) + c.flush())'"));
    add("methods/deflate64.txt", 9, 0, Deflate64Stream(dir, plains[1]));
    add("methods/bzip2.txt", 12, 0, Filter(dir, plains[2], "bzip2 -c"));
    const std::string alone = Filter(dir, plains[3], "xz --format=lzma -c");
    // Turns the .lzma file into zip's LZMA form. It writes a four-byte header whose last two bytes
    // give the property size 5, then keeps the 5 property bytes and drops the 8-byte size that
    // follows them. Flag bit 1 marks a stream ended by its end marker.
    add("methods/lzma.txt", 14, 2, std::string("\x10\x02\x05\x00", 4) + alone.substr(0, 5) + alone.substr(13));
    add("methods/zstd.txt", 93, 0, Filter(dir, plains[4], "zstd -q -c"));
    add("methods/xz.txt", 95, 0, Filter(dir, plains[5], "xz -c"));
    return entries;
}

TEST(SfxMethods, WhichStubDecodesWhichMethod)
{
    // One expected column serves both Win32 stubs, and another serves both the Win16 and DOS
    // stubs. Methods 7 and 99 are decoded by none of them.
    struct Row {
        uint16_t method;
        bool win32, win16Dos, linux;
    } const rows[] = {
        {0, true, true, true},    {1, true, true, true},     {5, true, true, true},   {6, true, true, true},
        {8, true, true, true},    {9, true, false, true},    {12, false, false, true}, {14, false, false, true},
        {93, false, false, true}, {95, false, false, true},  {7, false, false, false}, {99, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.method);
        EXPECT_EQ(SfxStubDecodes(sfxWin32Enh, r.method), r.win32);
        EXPECT_EQ(SfxStubDecodes(sfxWin32Std, r.method), r.win32);
        EXPECT_EQ(SfxStubDecodes(sfxWin16, r.method), r.win16Dos);
        EXPECT_EQ(SfxStubDecodes(sfxDos, r.method), r.win16Dos);
        EXPECT_EQ(SfxStubDecodes(sfxLinux, r.method), r.linux);
    }
}

// The builder refuses, before writing anything, an archive holding an entry
// the chosen stub cannot decode, and names the first such entry.
TEST(SfxMethods, BuilderRefusesWhatTheStubCannotExtract)
{
    TempDir dir;
    // A dummy stub that starts with "MZ"; the rows that build show it is enough for MakeSFX.
    WriteFile(dir / "stub.bin", std::string("MZ") + std::string(500, 's'));
    struct Row {
        uint16_t method;
        TSfxPlatform platform;
        std::string message;  // empty: built
    } const rows[] = {
        {12, sfxWin32Enh,
         "Error - the ZIPSFX.BIN stub cannot extract \"sub/packed.bin\": its compression method 12 (BZip2) is not "
         "built into that stub"},
        {93, sfxWin32Std,
         "Error - the SFXW32.bin stub cannot extract \"sub/packed.bin\": its compression method 93 (Zstd) is not "
         "built into that stub"},
        {9, sfxDos,
         "Error - the SFXD.bin stub cannot extract \"sub/packed.bin\": its compression method 9 (Def64) is not "
         "built into that stub"},
        {7, sfxLinux,
         "Error - the SFXLINUX.bin stub cannot extract \"sub/packed.bin\": its compression method 7 (unknown) is not "
         "built into that stub"},
        {9, sfxWin32Enh, ""},
        {95, sfxLinux, ""},
        {8, sfxWin16, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.method) + " for " + SfxStubName(r.platform));
        // The stored name uses a backslash, but the message shows "sub/packed.bin". Two entries
        // use the method, and only the first is named.
        WriteFile(dir / "a.zip", CraftZip({{.name = "first.txt", .data = "first"},
                                           {.name = "sub\\packed.bin", .data = "xyz", .method = r.method},
                                           {.name = "later.bin", .data = "xyz", .method = r.method}}));
        RecordingUi ui;
        TMovrelSFX sfx(&ui);
        sfx.SetZipFilename(dir / "a.zip");
        sfx.SFXPath = dir / "stub.bin";
        sfx.Platform = r.platform;
        // The output from an earlier row is removed, so Exists reports only this run.
        const std::string output = TMovrelSFX::OutputName(dir / "a.zip", r.platform);
        ::unlink(output.c_str());
        // MakeSFX returns 0 whether it builds or refuses. A refusal shows only as the one message
        // and an empty CreatedFile.
        EXPECT_EQ(sfx.MakeSFX(), 0);
        if (r.message.empty()) {
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(sfx.CreatedFile(), output);
        } else {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0], r.message);
            EXPECT_TRUE(sfx.CreatedFile().empty());
            EXPECT_FALSE(Exists(output));
        }
    }
}

TEST(SfxMethods, LinuxStubExtractsEveryMethod)
{
    ASSERT_TRUE(Exists(StubDir() + "/SFXLINUX.bin")) << "the build makes " << StubDir() << "/SFXLINUX.bin";
    ASSERT_FALSE(SevenZip().empty()) << "7-Zip writes the Deflate64 entry";
    TempDir dir;
    std::vector<std::string> plains;
    const std::vector<CraftEntry> entries = EveryMethod(dir, plains);
    WriteFile(dir / "every.zip", CraftZip(entries));
    RecordingUi ui;
    TMovrelSFX sfx(&ui);
    sfx.SetZipFilename(dir / "every.zip");
    sfx.Platform = sfxLinux;
    // The stub is looked up in SFXStubDir by platform, with no SFXPath given; the file it makes is
    // every.run.
    sfx.SFXStubDir = StubDir();
    ASSERT_EQ(sfx.MakeSFX(), 0);
    ASSERT_EQ(sfx.CreatedFile(), dir / "every.run") << (ui.messages.empty() ? "" : ui.messages[0]);
    std::string out;
    // -y and stdin from /dev/null keep the stub from waiting on a prompt. 2>&1 puts its errors
    // into the failure text.
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && ./every.run -y -d out </dev/null 2>&1", &out), 0)
        << out;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string name = entries[i].name;
        // Backslashes in the stored name become slashes, matching the path the stub wrote on disk.
        for (char& c : name)
            if (c == '\\')
                c = '/';
        EXPECT_TRUE(ReadFile(dir / "out/" + name) == plains[i]) << name;
    }

    // The stub program itself loads no library at run time.
    if (MOVREL_STATIC_STUB && HaveTool("file")) {
        ASSERT_EQ(RunCommand("file -L " + ShellQuote(StubDir() + "/SFXLINUX.bin"), &out), 0);
        EXPECT_NE(out.find("statically linked"), std::string::npos) << out;
    }
}

}  // namespace
