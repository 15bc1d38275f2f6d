// Deleting entries, saving changed comments and repairing damaged
// archives: three more uses of the one rewriting driver.
#include "KestroZip.h"

#include "EngineErrors.h"
#include "EntryExtent.h"
#include "FileUtils.h"
#include "LFNFileStream.h"
#include "ZipFormat.h"

namespace movrel {

int TKestroZip::DeleteFiles()
{
    struct Mode {
        bool& deleting;
        ~Mode() { deleting = false; }
    } mode{deleting_};
    deleting_ = true;
    return ProcessArchive();
}

void TKestroZip::SaveModifiedArchive()
{
    if (!EndCentral().CommentModified)
        return;
    FilesList.clear();
    ProcessArchive();
    ReadDirectory();
}

void TKestroZip::SetZipName(const std::string& value)
{
    if (value == ZipName())
        return;
    if (EndCentral().CommentModified && !ZipName().empty()) {
        FilesList.clear();
        ProcessArchive();
    }
    TKestroUnZip::SetZipName(value);
}

int TKestroZip::RepairArchive(const std::string& inputName, const std::string& outputName)
{
    struct Reset {
        TKestroZip& z;
        ~Reset()
        {
            z.repairOutputName_.clear();
            z.repairing_ = false;
            z.ForceLocalScan = false;
        }
    } reset{*this};

    bool read = true;
    if (!inputName.empty()) {
        SetZipName(inputName);
        ForgetArchive();  // read it afresh, whatever was loaded
    } else if (EntryCount() == 0 || !RebuiltFromLocal()) {
        std::string ask = ExtractFilePath(ZipName());
        ask.push_back('?');
        try {
            SetZipName(ask);
        } catch (const EUserCanceled&) {
            return 0;
        }
    } else {
        read = false;  // a directory rebuilt from the local headers is loaded
    }
    if (read) {
        TBusyGuard busy(Ui());
        ForceLocalScan = true;
        ReadDirectory();
        ForceLocalScan = false;
        if (!RebuiltFromLocal() && uint64_t(EntryCount()) < EndCentral().TotalEntries) {
            // part of the central directory is unreadable: the local headers
            // know every entry that is still there
            OpenStream(ZipName(), true);
            LocalHeaderScan();
            SortEntries(SortMode);
            CloseArchive();
        }
    }

    LeaveOutDamagedEntries();

    std::string target = outputName;
    if (target.empty()) {
        std::string dir = ExtractFilePath(ZipName());
        if (!DirectoryExists(dir))
            dir.assign(1, '/');
        if (!Ui().ChooseOpenFile("Select a new name for the fixed file.", "Zip Files (*.ZIP)|*.zip", dir, target) ||
            target.empty())
            return 0;
    }
    repairOutputName_ = target;
    repairing_ = true;

    std::vector<std::string> saved = FilesList;
    FilesList.clear();
    int recovered = 0;
    {
        TBusyGuard busy(Ui());
        try {
            ProcessArchive();
        } catch (...) {
            FilesList = saved;
            throw;
        }
        recovered = int(lastWrittenCount_);
    }
    FilesList = saved;
    TKestroUnZip::SetZipName(target);
    return recovered;
}

// A repaired archive holds only entries whose bytes are whole: each one's
// local header is where the directory says, its data lie in the file and
// (unless encrypted) decode to the declared size and CRC. The others are
// left out and reported.
void TKestroZip::LeaveOutDamagedEntries()
{
    if (EntryCount() == 0)
        return;
    TArchiveOpenScope open(*this);
    TLFNFileStream& in = ArchiveStream();
    std::vector<std::string> dropped;
    // In order of position; data that reach into the data of an entry kept
    // before are not whole either (and checking them would decode the same
    // bytes over and over).
    int64_t keptEnd = 0;
    LeaveOutEntries([&](const TZipHeaderInfo& e) {
        uint8_t h[kLocalSize];
        in.Seek(e.LocalHeaderOffset, TSeekOrigin::Begin);
        int64_t dataStart = 0;
        bool whole = e.DiskNumberStart == 0 && int64_t(e.LocalHeaderOffset) >= keptEnd &&
                     in.ReadExact(h, kLocalSize) && Get32(h) == kLocalSig;
        if (whole) {
            dataStart = int64_t(e.LocalHeaderOffset) + kLocalSize + Get16(h + lfh::NameLen) + Get16(h + lfh::ExtraLen);
            whole = EntryDataVerify(in, dataStart, e);
        }
        if (whole) {
            keptEnd = dataStart + e.CompressedSize;
            return true;
        }
        dropped.push_back(e.DisplayName());
        if ((dropped.size() & 63) == 0)
            CheckCancel();
        return false;
    });
    for (const std::string& name : dropped) {
        Warn("\"" + name + "\" is damaged (its data are cut or do not match its CRC and sizes): left out");
    }
}

}  // namespace movrel
