// TZipRun: everything one write of an archive builds and holds, from the
// moment ProcessArchive begins until it ends. The writer makes a new one
// for each run and drops it whole afterwards, however the run ended, so
// nothing of one run reaches the next.
#pragma once

#include "EndCentral.h"
#include "FileIdentity.h"
#include "ObjectLists.h"
#include "ZipCrypt.h"
#include "ZipHeaderInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace movrel {

class TAesEntryCipher;
class TDeflater;
class TEntryPacker;
class TZipOutputFile;

// One FilesList item during a run.
struct TZipListItem {
    std::string name;
    std::string key;  // add mode: the stored path and name it gets; delete mode: the item
    bool alive = true;
};

struct TZipRun {
    TZipRun();
    ~TZipRun();
    TZipRun(const TZipRun&) = delete;
    TZipRun& operator=(const TZipRun&) = delete;

    bool archiveExisted = false;
    // The archive's directory was not read whole: its old file is kept.
    bool keepOld = false;
    bool toldOutside = false;  // the notice on names outside the current folder was given
    std::vector<TZipListItem> items;
    bool itemsBuilt = false;  // items stands for FilesList (after the expansion)
    std::unique_ptr<TZipOutputFile> output;
    std::unique_ptr<TSortedZip> newEntries;  // owns the new entries (by volume and offset)
    std::unique_ptr<TSortedZip> nameIndex;   // the same by stored name
    std::vector<TZipHeaderInfo*> written;    // the same in write order
    std::unordered_set<std::string> writtenNames;  // their stored names, exactly
    std::unique_ptr<TEndCentral> newEndCentral;
    std::unique_ptr<TZipHeaderInfo> pending;  // the entry ZipOneFile finished, for AcceptEntry
    std::unique_ptr<TDeflater> deflater;
    // Compresses the files ahead on worker threads (none with one thread).
    std::unique_ptr<TEntryPacker> packer;
    std::vector<std::string> disposeList;
    std::vector<std::string> searchRoots;  // folders searched with their subfolders (for Dispose)
    std::vector<uint8_t> ioBuffer;
    std::vector<uint8_t> cryptBuffer;
    TZipCrypt crypt;
    bool encrypting = false;
    std::unique_ptr<TAesEntryCipher> aesCipher;
    bool aesEncrypting = false;
    int resultCount = 0;
    int64_t totalBytes = 0;
    int64_t bytesDone = 0;
    int64_t fileBytesRead = 0;
    int64_t outputPos = 0;   // where the next byte of the output lands
    int64_t offsetBase = 0;  // bytes in front that the written offsets do not count
    int64_t entryBytesOut = 0;
    bool entryZip64 = false;  // the entry being written has 64-bit sizes in its local header
    std::string currentFile;
    TFileIdentity archiveId;  // the archive file as its directory was read
};

}  // namespace movrel
