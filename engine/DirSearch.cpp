/*
 * Walks directory trees and answers one matching path per Next call, using a stack of levels that
 * each hold a directory's sorted listing and a position in it. The constructor splits the start
 * path into a fixed directory and one name pattern per wildcard component after it. The first
 * levels match only folder names against those patterns, and the levels below them match files
 * against the mask and descend into subfolders when recursing. Whatever is skipped for a reason is
 * passed to OnLeftOut, and empty folders may be answered as themselves.
 */
#include "DirSearch.h"

#include "Wildcards.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>

namespace movrel {

namespace {

// Trailing slashes are dropped except for a lone "/", so "a/b/" gives "b".
std::string ExtractLastName(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<TSearchData::TItem> ListDirectory(const std::string& dir, int& error)
{
    std::vector<TSearchData::TItem> items;
    // error is errno when the folder cannot be opened, else 0; either way the items come back
    // sorted by name.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    error = d == nullptr ? errno : 0;
    if (d == nullptr)
        return items;
    while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        items.push_back({std::move(name), e->d_type});
    }
    ::closedir(d);
    std::sort(items.begin(), items.end(),
              [](const TSearchData::TItem& a, const TSearchData::TItem& b) { return a.Name < b.Name; });
    return items;
}

// A file name without a dot is matched as if it ended in one, so that "*.*"
// finds it.
bool FileNameMatches(const std::string& mask, const std::string& name)
{
    // Example: "README" is tested as "README.", which "*.*" matches.
    return IsMatch(mask, name.find('.') == std::string::npos ? name + '.' : name);
}


}  // namespace

TDirSearch::TDirSearch(std::string startPath, bool recurse, std::string mask)
    : mask_(std::move(mask)), recurse_(recurse)
{
    if (!startPath.empty() && startPath.back() != '/')
        startPath += '/';
    std::string fixedDir = startPath;
    size_t wild = startPath.find_first_of("*?<>|");
    if (wild != std::string::npos) {
        size_t slash = startPath.rfind('/', wild);
        size_t restStart = (slash == std::string::npos) ? 0 : slash + 1;
        fixedDir = startPath.substr(0, restStart);
        size_t pos = restStart;
        while (pos < startPath.size()) {
            size_t end = startPath.find('/', pos);
            if (end > pos)
                dirPatterns_.push_back(startPath.substr(pos, end - pos));
            pos = end + 1;
        }
    }
    fixedDir_ = std::move(fixedDir);
}

void TDirSearch::LeftOut(const std::string& path, const std::string& why) const
{
    if (OnLeftOut)
        OnLeftOut(path, why);
}

void TDirSearch::PushLevel(std::string dir, std::string pattern)
{
    TSearchData level;
    int error = 0;
    level.Items = ListDirectory(dir, error);
    level.NothingFound = level.Items.empty();
    // The new level's depth is levels_.size(). With two patterns, depths 0 and 1 are wildcard
    // levels and depth 2 is the first file level.
    const bool fileLevel = levels_.size() >= dirPatterns_.size();
    if (error != 0)
        LeftOut(dir.empty() ? std::string(".") : dir, std::strerror(error));
    else if (level.Items.empty() && EmptyFolders && fileLevel && !dir.empty() && (mask_ == "*" || mask_ == "*.*"))
        level.ReportEmpty = true;
    level.Dir = std::move(dir);
    level.Pattern = std::move(pattern);
    levels_.push_back(std::move(level));
}

const char* FileKindName(unsigned mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "an unknown kind of file";
}

std::string TDirSearch::Next(TSearchEntry& entry)
{
    if (!started_) {
        started_ = true;
        // The first call pushes the fixed directory, matched by the first folder pattern or
        // directly by the mask.
        PushLevel(fixedDir_, dirPatterns_.empty() ? mask_ : dirPatterns_[0]);
    }
    while (!levels_.empty()) {
        TSearchData& level = levels_.back();
        if (level.ReportEmpty) {
            std::string path = level.Dir;
            levels_.pop_back();
            struct stat st;
            // A marked empty folder is popped and answered with its path ending in '/'. When it
            // has vanished, stat fails and it is silently skipped.
            if (::stat(path.c_str(), &st) != 0)
                continue;
            entry.Name = ExtractLastName(path);
            entry.Attributes = TSearchEntry::faDirectory | TSearchEntry::faArchive;
            entry.Size = 0;
            entry.ModTime = st.st_mtime;
            entry.Device = uint64_t(st.st_dev);
            entry.Inode = uint64_t(st.st_ino);
            entry.Mode = st.st_mode;
            return path;
        }
        if (level.Index >= level.Items.size()) {
            levels_.pop_back();  // release the listing as soon as it is done
            continue;
        }
        const size_t depth = levels_.size() - 1;
        const bool wildcardLevel = depth < dirPatterns_.size();
        TSearchData::TItem item = std::move(level.Items[level.Index++]);
        // A regular file the mask rejects needs no further look.
        bool maskChecked = false;
        // A listed regular file the mask rejects is dropped without lstat. DT_UNKNOWN and other
        // types go through lstat and are checked later.
        if (item.Type == DT_REG && !wildcardLevel) {
            if (!FileNameMatches(level.Pattern, item.Name))
                continue;
            maskChecked = true;
        }
        std::string path = level.Dir + item.Name;
        struct stat st;
        // lstat makes links visible as links, so they can be handled apart from their targets.
        if (::lstat(path.c_str(), &st) != 0)
            continue;  // gone since it was listed
        const bool isLink = S_ISLNK(st.st_mode);
        if (wildcardLevel) {
            // directory names on wildcard levels: real folders not hidden, as a shell's patterns take them
            if (isLink || !S_ISDIR(st.st_mode) || item.Name[0] == '.' || !IsMatch(level.Pattern, item.Name))
                continue;
            std::string next = depth + 1 < dirPatterns_.size() ? dirPatterns_[depth + 1] : mask_;
            PushLevel(path + '/', std::move(next));
            continue;
        }
        // Following a link replaces st with the target's, so the entry gets the target's size and
        // time. A dangling link is reported only when its name matches the mask, and a link to a
        // folder only when recursing.
        if (isLink && !LinksAsLinks) {
            if (::stat(path.c_str(), &st) != 0) {
                if (maskChecked || FileNameMatches(level.Pattern, item.Name))
                    LeftOut(path, "a link to nothing");
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (recurse_)
                    LeftOut(path, "a link to a folder, not followed");
                continue;
            }
        }
        // When not recursing, folders are skipped without a report.
        if (S_ISDIR(st.st_mode)) {
            if (recurse_)
                PushLevel(path + '/', mask_);
            continue;
        }
        if (!maskChecked && !FileNameMatches(level.Pattern, item.Name))
            continue;
        // A link can still be here only with LinksAsLinks, where st describes the link itself.
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            LeftOut(path, FileKindName(st.st_mode));
            continue;
        }
        entry.Name = std::move(item.Name);
        entry.Attributes = TSearchEntry::faArchive;
        if ((st.st_mode & S_IWUSR) == 0)
            entry.Attributes |= TSearchEntry::faReadOnly;
        entry.Size = static_cast<uint64_t>(st.st_size);
        entry.ModTime = st.st_mtime;
        entry.Device = uint64_t(st.st_dev);
        entry.Inode = uint64_t(st.st_ino);
        entry.Mode = st.st_mode;
        return path;
    }
    // The stack empties only when the search is done, and since started_ stays set, every later
    // call also answers empty.
    return std::string();
}

}  // namespace movrel
