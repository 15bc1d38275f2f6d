/*
 * Answers descriptors of folders below a base folder, opening each path one component at a time
 * from its parent's descriptor. Folder keeps the descriptors of the last path walked in chain_, up
 * to kChainDepth of them, so that the next walk reuses the leading part it shares. Folders deeper
 * than that are opened one after another, and only the last stays open, in tailFd_. A descriptor
 * from Folder belongs to the tree and is valid only until the next call, while OpenFolder hands
 * out a separate one that the caller closes.
 */
#include "DestTree.h"

#include "EngineErrors.h"
#include "FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace movrel {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

// An empty base means the current folder, kept as "./".
TDestTree::TDestTree(const std::string& base) : base_(IncludeTrailingSlash(base.empty() ? "." : base))
{
    if (!DirectoryExists(base_))
        ForceDirectories(base_);
    baseFd_ = ::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd_ < 0)
        throw EFileError(SystemErrorText("Cannot open folder", base_, errno));
    // fpathconf answers -1 when there is no limit or it fails, and the defaults 255 and 4096 then
    // stay.
    long n = ::fpathconf(baseFd_, _PC_NAME_MAX);
    if (n > 0)
        nameMax_ = n;
    long p = ::fpathconf(baseFd_, _PC_PATH_MAX);
    if (p > 0)
        pathMax_ = p;
}

TDestTree::~TDestTree()
{
    for (const TLink& link : chain_)
        ::close(link.fd);
    if (tailFd_ >= 0)
        ::close(tailFd_);
    if (baseFd_ >= 0)
        ::close(baseFd_);
}

void TDestTree::CheckLength(const std::string& relPath) const
{
    // PATH_MAX counts the terminating NUL
    bool tooLong = long(base_.size() + relPath.size()) >= pathMax_;
    // Each component is measured up to its '/'. With nameMax_ 2, "ab/cde" passes "ab" and fails on
    // "cde" (3 > 2). A trailing '/' ends the loop without an empty component.
    for (size_t start = 0; !tooLong && start < relPath.size();) {
        size_t end = relPath.find('/', start);
        if (end == std::string::npos)
            end = relPath.size();
        tooLong = long(end - start) > nameMax_;
        start = end + 1;
    }
    if (tooLong)
        throw EFileError("Name too long for the file system (" + std::to_string(relPath.size()) + " bytes)");
}

// Finds out what stands at part so the message can be specific. O_NOFOLLOW refuses a link and
// O_DIRECTORY refuses a file, so the system error alone would be unclear. When fstatat fails too,
// the original err is reported.
void TDestTree::Refuse(int parentFd, const std::string& shown, const std::string& part, int err) const
{
    struct stat st;
    if (::fstatat(parentFd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            throw EFileError("Will not write through the symbolic link \"" + shown + "\"");
        if (!S_ISDIR(st.st_mode))
            throw EFileError("Cannot create folder \"" + shown + "\": a file has that name");
    }
    throw EFileError(SystemErrorText("Cannot create folder", shown, err));
}

int TDestTree::Folder(const std::string& rel, bool create)
{
    if (rel.empty())
        return baseFd_;
    // The tail descriptor is valid only until the next call, so any other rel closes it.
    if (tailFd_ >= 0) {
        if (rel == tailRel_)
            return tailFd_;
        ::close(tailFd_);
        tailFd_ = -1;
    }
    // keep the chain's folders that rel lies in, start from the innermost
    size_t keep = 0;
    // Example: chainRel_ "a/b/c/" with ends 2, 4, 6 and rel "a/b/x/": "a/" and "a/b/" match but
    // "a/b/c/" does not. That leaves keep at 2, closes c's descriptor and resumes the walk at pos
    // 4.
    while (keep < chain_.size() && chain_[keep].end <= rel.size() &&
           rel.compare(0, chain_[keep].end, chainRel_, 0, chain_[keep].end) == 0)
        ++keep;
    while (chain_.size() > keep) {
        ::close(chain_.back().fd);
        chain_.pop_back();
    }
    chainRel_.resize(chain_.empty() ? 0 : chain_.back().end);
    size_t pos = chainRel_.size();
    int cur = chain_.empty() ? baseFd_ : chain_.back().fd;
    bool owned = false;  // cur was opened by this walk beyond the chain's depth
    // Closes cur only when this walk opened it past the chain, never the base's or a chain link's
    // descriptor.
    auto drop = [&] {
        if (owned)
            ::close(cur);
    };
    while (pos < rel.size()) {
        size_t end = rel.find('/', pos);
        if (end == std::string::npos)
            end = rel.size();
        std::string part = rel.substr(pos, end - pos);
        int next = ::openat(cur, part.c_str(), kFolderFlags);
        if (next < 0 && errno == ENOENT) {
            if (!create) {
                drop();
                return -1;
            }
            // EEXIST is tolerated because the name may have appeared meanwhile. The second openat
            // then decides, and Refuse reports a link or a file found there.
            if (::mkdirat(cur, part.c_str(), 0777) != 0 && errno != EEXIST) {
                int err = errno;
                std::string shown = rel.substr(0, end);
                drop();
                throw EFileError(SystemErrorText("Cannot create folder", shown, err));
            }
            next = ::openat(cur, part.c_str(), kFolderFlags);
        }
        if (next < 0) {
            int err = errno;
            std::string shown = rel.substr(0, end);
            try {
                Refuse(cur, shown, part, err);
            } catch (...) {
                drop();
                throw;
            }
        }
        // min keeps pos at the end when the last component has no trailing '/'.
        pos = std::min(end + 1, rel.size());
        // Once the chain is full, each newly opened folder is owned, and drop closes the previous
        // owned one, so at most one descriptor beyond the chain is open.
        if (!owned && chain_.size() < kChainDepth) {
            chain_.push_back({pos, next});
            chainRel_.assign(rel, 0, pos);
        } else {
            drop();
            owned = true;
        }
        cur = next;
    }
    // An owned last descriptor is kept as the tail so that it outlives this call until the next
    // one.
    if (owned) {
        tailFd_ = cur;
        tailRel_ = rel;
    }
    return cur;
}

int TDestTree::OpenFolder(const std::string& rel)
{
    // Opening "." again gives a descriptor that later Folder calls do not close.
    int fd = ::openat(Folder(rel, true), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw EFileError(SystemErrorText("Cannot open folder", base_ + rel, errno));
    return fd;
}

}  // namespace movrel
