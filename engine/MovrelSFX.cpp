/*
 * Builds a self-extracting program by copying a stub file, then a 256-byte configuration block for
 * some platforms, then the ZIP archive, into one new file. MakeSFX checks the archive name, the
 * text lengths, the stub search and every entry against what the stub decodes. Each of those
 * failures is shown as a message box and answered with 0. WriteOutput then copies the parts in
 * order through a TDestFile and checks the finished size before the file gets its final name.
 * TSfxBlock encodes and decodes the block, and the free functions describe each platform's stub.
 */
#include "MovrelSFX.h"

#include "AesField.h"
#include "AsciiCase.h"
#include "CompressionMethods.h"
#include "DestFile.h"
#include "EngineErrors.h"
#include "Fd.h"
#include "FileUtils.h"
#include "KestroUnZip.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace movrel {

namespace {

constexpr size_t kPiece = 8192;
const char kTitle[] = "Movrel";

// Retries after EINTR. Any other failure or a zero-byte write answers false, so a descriptor that
// takes no bytes ends the loop instead of spinning.
bool WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Copies src into out in 8192-byte pieces, letting the user interface run
// after each; counts the bytes. Answers 0, -2 (write) or -3 (read).
int CopyPieces(int src, int out, TEngineUi& ui, int64_t& count)
{
    std::vector<uint8_t> piece(kPiece);
    for (;;) {
        // A read of 0 bytes is the end of src. Each piece is written whole before the next read.
        ssize_t n = ::read(src, piece.data(), piece.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -3;
        if (n == 0)
            return 0;
        if (!WriteAll(out, piece.data(), size_t(n)))
            return -2;
        count += n;
        ui.ProcessMessages();
    }
}

mode_t ProgramMode()
{
    // Full permissions less the current umask: with umask 022 the program gets 0755.
    return 0777 & ~CurrentUmask();
}

}  // namespace

const char* SfxStubName(TSfxPlatform platform)
{
    switch (platform) {
    case sfxWin32Enh: return "ZIPSFX.BIN";
    case sfxWin32Std: return "SFXW32.bin";
    case sfxWin16: return "SFXW.bin";
    case sfxDos: return "SFXD.bin";
    case sfxLinux: return "SFXLINUX.bin";
    }
    // A value outside the enum falls back to the Win32 Enh. stub name.
    return "ZIPSFX.BIN";
}

bool SfxHasBlock(TSfxPlatform platform)
{
    return platform == sfxWin32Enh || platform == sfxLinux;
}

bool SfxStubDecodes(TSfxPlatform platform, uint16_t method)
{
    // Classic methods decode everywhere, own decoders everywhere but 16-bit Windows and DOS,
    // library decoders only on Linux, and methods with no decoder nowhere.
    switch (MethodInfo(method).decoder) {
    case TMethodDecoder::Classic:
        return true;
    case TMethodDecoder::Own:
        return platform != sfxWin16 && platform != sfxDos;
    case TMethodDecoder::Library:
        return platform == sfxLinux;
    case TMethodDecoder::None:
        break;
    }
    return false;
}

bool SfxReadsAes(TSfxPlatform platform)
{
    return platform == sfxLinux;
}

// ---- the configuration block ----

void TSfxBlock::Encode(uint8_t* out) const
{
    size_t total = Caption.size() + DefaultDir.size() + CommandLine.size();
    // Checking the sum before anything is written leaves out untouched on failure, and it also
    // keeps each single-byte length below 256.
    if (total > kMaxTexts)
        throw ELimitError("The configuration texts need " + std::to_string(total) + " bytes; 249 fit");
    std::memset(out, 0, kSize);
    out[0] = 'M';
    out[1] = 'P';
    out[2] = 'U';
    out[3] = Flags;
    out[4] = uint8_t(Caption.size());
    out[5] = uint8_t(DefaultDir.size());
    out[6] = uint8_t(CommandLine.size());
    uint8_t* p = out + 7;
    // The texts lie back to back with no separators. Caption "Setup", no folder and command "run"
    // fill bytes 7-11 and 12-14, and bytes 15-255 stay zero.
    for (const std::string* s : {&Caption, &DefaultDir, &CommandLine}) {
        std::memcpy(p, s->data(), s->size());
        p += s->size();
    }
}

bool TSfxBlock::Decode(const uint8_t* in)
{
    if (in[0] != 'M' || in[1] != 'P' || in[2] != 'U')
        return false;
    size_t lc = in[4], ld = in[5], lm = in[6];
    // The length check comes before any field is assigned, so a rejected block leaves this object
    // unchanged. It also keeps every read within the 256 bytes.
    if (lc + ld + lm > kMaxTexts)
        return false;
    Flags = in[3];
    const char* p = reinterpret_cast<const char*>(in) + 7;
    Caption.assign(p, lc);
    DefaultDir.assign(p + lc, ld);
    CommandLine.assign(p + lc + ld, lm);
    return true;
}

// ---- the builder ----

TMovrelSFX::TMovrelSFX(TEngineUi* ui) : ui_(ui ? ui : &DefaultEngineUi()) {}

void TMovrelSFX::Error(const std::string& text)
{
    ui_->MessageBox(text, kTitle, TMsgButtons::Ok, TMsgIcon::Error);
}

TSfxBlock TMovrelSFX::ConfigBlock() const
{
    TSfxBlock b;
    if (SFXOptions.count(SFXAskCmdLine))
        b.Flags |= TSfxBlock::kAskCmdLine;
    if (SFXOptions.count(SFXAskFiles))
        b.Flags |= TSfxBlock::kAskFiles;
    if (SFXOptions.count(SFXHideOverWriteBox))
        b.Flags |= TSfxBlock::kHideOverwrite;
    // OvrConfirm sets neither bit 8 nor bit 16.
    if (SFXOverWriteMode == OvrAlways)
        b.Flags |= TSfxBlock::kOvrAlways;
    else if (SFXOverWriteMode == OvrNever)
        b.Flags |= TSfxBlock::kOvrNever;
    b.Caption = SFXCaption;
    b.DefaultDir = SFXDefaultDir;
    b.CommandLine = SFXCommandLine;
    return b;
}

std::string TMovrelSFX::ProgramDirectory()
{
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink adds no terminator, and a result that fills the whole buffer may be cut short, so
    // it counts as unknown.
    if (n <= 0 || size_t(n) >= buf.size())
        return {};
    return ExtractFilePath(std::string(buf.data(), size_t(n)));
}

std::string TMovrelSFX::OutputName(const std::string& zipFilename, TSfxPlatform platform)
{
    std::string dir = ExtractFilePath(zipFilename);
    std::string name = ExtractFileName(zipFilename);
    // The dot is searched in the file name only, so dots in folder names never shorten the output.
    size_t dot = SfxHasBlock(platform) ? name.rfind('.') : name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return dir + name + (platform == sfxLinux ? ".run" : ".exe");
}

bool TMovrelSFX::FindStub()
{
    // An existing SFXPath is used as given; otherwise the loop below overwrites it.
    if (FileExists(SFXPath))
        return true;
    const std::string name = SfxStubName(Platform);
    std::vector<std::string> candidates;
    try {
        // CurrentDirectory can throw, and that candidate is then skipped.
        candidates.push_back(IncludeTrailingSlash(CurrentDirectory()) + name);
    } catch (const EFileError&) {
        // a removed current directory holds no stub
    }
    std::string program = ProgramDirectory();
    if (!program.empty())
        candidates.push_back(program + name);
    if (!SFXStubDir.empty())
        candidates.push_back(IncludeTrailingSlash(SFXStubDir) + name);
    if (!program.empty())
        candidates.push_back(program + "../lib/movrel/" + name);
    for (const std::string& c : candidates) {
        SFXPath = c;
        if (FileExists(c))
            return true;
    }
    return false;
}

int TMovrelSFX::MakeSFX()
{
    // Cleared first so that every failing call reports no created file.
    createdFile_.clear();
    if (!FileExists(zipFilename_)) {
        Error("Error - no zip file specified");
        return 0;
    }
    // Only platforms that write a block use the texts, so only they are limited. This check also
    // means Encode in WriteOutput cannot throw.
    if (SfxHasBlock(Platform)) {
        size_t total = SFXCaption.size() + SFXDefaultDir.size() + SFXCommandLine.size();
        if (total > TSfxBlock::kMaxTexts) {
            Error("Error - The total size of the 3 text properties exceeds 249!\r\n"
                  "SFXCaption + SFXDefaultDir + SFXCommandLine = " + std::to_string(total));
            return 0;
        }
    }
    if (!FindStub()) {
        Error(std::string("Error - ") + SfxStubName(Platform) + " not found");
        return 0;
    }
    // The extension is compared after ASCII upper-casing, so ".zip" and ".Zip" both pass. It is
    // checked after the stub search, so a missing stub is reported first.
    if (AsciiUpperCase(ExtractFileExt(zipFilename_)) != ".ZIP") {
        Error("Error: input file is not a zip file");
        return 0;
    }
    TBusyGuard busy(*ui_);
    if (std::string refusal = StubRefusal(); !refusal.empty()) {
        Error(refusal);
        return 0;
    }
    std::string output = OutputName(zipFilename_, Platform);
    int code = WriteOutput(output);
    if (code == 0)
        createdFile_ = output;
    return code;
}

std::string TMovrelSFX::StubRefusal() const
{
    TKestroUnZip reader;  // headless: reading the directory asks nothing
    reader.SetZipName(zipFilename_);
    reader.IncompleteZipMode = izAssumeBad;
    try {
        reader.ReadDirectory();
    } catch (const std::exception&) {
        return {};
    }
    for (int i = 0; i < reader.EntryCount(); ++i) {
        const TZipHeaderInfo& e = reader.Entry(i);
        // The AES test comes first. An AES entry on a platform that reads AES still has its data
        // method checked below.
        if (e.CompressionMethod == kMethodAes && !SfxReadsAes(Platform))
            return "Error - \"" + e.DisplayName() + "\" is encrypted with AES, which the " + SfxStubName(Platform) +
                   " stub cannot extract";
        const uint16_t method = EntryDataMethod(e);
        if (SfxStubDecodes(Platform, method))
            continue;
        const char* name = MethodInfo(method).name;
        return std::string("Error - the ") + SfxStubName(Platform) + " stub cannot extract \"" + e.DisplayName() +
               "\": its compression method " + std::to_string(method) + " (" + (name ? name : "unknown") +
               ") is not built into that stub";
    }
    return {};
}

int TMovrelSFX::WriteOutput(const std::string& output)
{
    // Each failure here returns before anything is written.
    TFd stub(::open(SFXPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (stub.Get() < 0)
        return -3;
    // The program is written beside its final name and put in place whole.
    const std::string dir = ExtractFilePath(output);
    // The folder is opened so the output is created beside its final name. An output name without
    // a folder uses the current directory.
    TFd folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return -1;
    std::unique_ptr<TDestFile> out;
    try {
        out = std::make_unique<TDestFile>(folder.Get(), ExtractFileName(output), output);
    } catch (const EFileError&) {
        return -1;
    }
    int64_t stubSize = 0;
    // A nonzero answer from CopyPieces (-2 or -3) is passed on unchanged.
    if (int code = CopyPieces(stub.Get(), out->Fd(), *ui_, stubSize))
        return code;
    stub.Close();

    int64_t blockSize = 0;
    if (SfxHasBlock(Platform)) {
        uint8_t block[TSfxBlock::kSize];
        ConfigBlock().Encode(block);
        if (!WriteAll(out->Fd(), block, sizeof block))
            return -2;
        blockSize = TSfxBlock::kSize;
    }

    TFd zip(::open(zipFilename_.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat zipStat;
    // The archive's size is taken before copying, so a change during the copy is caught at the
    // end.
    if (zip.Get() < 0 || ::fstat(zip.Get(), &zipStat) != 0)
        return -3;
    int64_t zipSize = 0;
    if (int code = CopyPieces(zip.Get(), out->Fd(), *ui_, zipSize))
        return code;
    zip.Close();

    // The finished file must hold all of its parts, and all of the archive
    // as it was when it was opened (a shorter copy is a broken program).
    struct stat st;
    // A 40000-byte stub, the 256-byte block and a 1000000-byte archive must give exactly 1040256
    // bytes. The copied count must also equal the size seen when the archive was opened.
    if (::fstat(out->Fd(), &st) != 0 || int64_t(st.st_size) != stubSize + blockSize + zipSize ||
        zipSize != int64_t(zipStat.st_size))
        return -9;
    try {
        // ProgramMode gives the finished file executable permission bits.
        out->Finish(-1, ProgramMode());
    } catch (const EFileError&) {
        return -1;  // the name cannot be given to it (a folder holds it)
    }
    return 0;
}

}  // namespace movrel
