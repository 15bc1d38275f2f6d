// Recursive wildcard file search. A TDirSearch walks a directory tree depth
// first and returns, one per Next call, the full path of every file whose
// name matches a mask (IsMatch); directories themselves are never returned.
//
// - StartPath may hold wildcards in its directory parts: with
//   "/data/*/logs" the search lists every directory "logs" one level below
//   a directory of /data that matches "*", and searches each with the mask
//   (and below it when recursing). Directory-name patterns follow IsMatch.
// - Each directory's entries are taken in byte order of their names, so the
//   results are the same on every run (the system's own order is arbitrary);
//   a subdirectory is searched as soon as it is met, before the rest of its
//   parent.
// - Hidden files and folders are found (recursion enters folders whose
//   names begin with '.'). Symbolic links to files are returned (with the
//   size and time of their target); links to directories and dangling links
//   are left out, so a link cannot make the search loop. With LinksAsLinks
//   every link is returned as itself instead, its target never followed.
// - What is left out is told through OnLeftOut: a folder that cannot be
//   listed, a dangling link, a link to a folder, and (when its name matches
//   the mask) anything that is neither file nor folder (a named pipe, a
//   socket, a device), which is never returned.
// - With EmptyFolders, a folder holding nothing at all is returned too
//   when the mask matches every name ("*" or "*.*"): its path ending in '/',
//   with the faDirectory attribute.
// - A file name without a dot is matched as if it ended in '.', so "*.*"
//   finds it too; it is returned under its own name.
// - An unreadable directory yields nothing (OnLeftOut) and the search goes on.
// - There is no depth limit: the level stack grows as the tree requires.
// - Paths are built from StartPath as given ('/' appended when missing), so
//   a relative StartPath gives paths relative to the current directory; an
//   empty StartPath searches the current directory and gives bare relative
//   paths ("a.txt", "sub/b.txt"). The process's current directory is never
//   changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace movrel {

// One directory entry found by the search.
struct TSearchEntry {
    // MS-DOS attribute bits. A file is read-only when its owner may not
    // write it; every file counts as having its archive bit set.
    static constexpr uint32_t faReadOnly = 0x01;
    static constexpr uint32_t faDirectory = 0x10;
    static constexpr uint32_t faArchive = 0x20;

    std::string Name;        // as listed, without a directory
    uint32_t Attributes = 0;
    uint64_t Size = 0;
    time_t ModTime = 0;      // seconds since the epoch (convert to MS-DOS time when storing)
    // The file's identity and type as the search looked at it (a link's
    // target unless LinksAsLinks), so that a caller need not look again.
    uint64_t Device = 0;
    uint64_t Inode = 0;
    unsigned Mode = 0;
};

// One level of the search: a directory's sorted listing and the position in it.
struct TSearchData {
    struct TItem {
        std::string Name;
        unsigned char Type;  // d_type of the listing (DT_UNKNOWN when the file system does not tell)
    };
    std::string Dir;          // ends in '/', or empty for the current directory
    std::string Pattern;      // directory-name pattern on a wildcard level, else the mask
    std::vector<TItem> Items; // without "." and ".."
    size_t Index = 0;         // next item to look at
    bool NothingFound = false; // the directory could not be listed or was empty
    bool ReportEmpty = false;  // an empty folder still to be returned as itself
};

// What a file that is neither a regular file nor a folder is, for
// messages: "a named pipe", "a socket", "a device".
const char* FileKindName(unsigned mode);

class TDirSearch {
public:
    TDirSearch(std::string startPath, bool recurse, std::string mask);

    // Set before the first Next.
    std::function<void(const std::string& path, const std::string& why)> OnLeftOut;
    bool EmptyFolders = false;
    bool LinksAsLinks = false;

    // The full path of the next matching file, with entry filled in; the
    // empty string once the search is exhausted (and on every later call).
    std::string Next(TSearchEntry& entry);

private:
    void PushLevel(std::string dir, std::string pattern);
    void LeftOut(const std::string& path, const std::string& why) const;

    std::vector<TSearchData> levels_;        // the stack; back() is current
    std::vector<std::string> dirPatterns_;   // one per wildcard level below the fixed directory
    std::string mask_;
    std::string fixedDir_;
    bool recurse_;
    bool started_ = false;
};

}  // namespace movrel
