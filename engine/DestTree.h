// The folders below an extraction's destination. Each folder is reached
// one component at a time relative to its parent's descriptor (openat with
// O_NOFOLLOW | O_DIRECTORY, mkdirat for a missing one), so nothing is ever
// written through a symbolic link, however deep the path, and no path is
// ever resolved as a whole.
#pragma once

#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

namespace movrel {

class TDestTree {
public:
    // Opens base, creating it and its missing parents. base itself may be
    // reached through links: the caller chose it. Throws EFileError.
    explicit TDestTree(const std::string& base);
    ~TDestTree();
    TDestTree(const TDestTree&) = delete;
    TDestTree& operator=(const TDestTree&) = delete;

    // base with a trailing '/'.
    const std::string& Base() const { return base_; }

    // Throws EFileError when base + relPath is longer than the file system
    // takes as a path, or one of its components longer than it takes as a
    // name. relPath is '/'-separated.
    void CheckLength(const std::string& relPath) const;

    // The descriptor of the folder rel below base: '/'-separated components
    // each followed by '/', none of them "." or ".."; empty is base itself.
    // Missing folders are made when create is set; otherwise -1 answers
    // that one is missing. Throws EFileError when a component is a symbolic
    // link or not a folder, or cannot be made. The descriptor belongs to
    // the tree and stays open until the next call. The folders of the last
    // path are kept open (to a depth), so that a walk to a folder beside
    // them starts from their common part.
    int Folder(const std::string& rel, bool create);

    // A descriptor of the folder rel of the caller's own, which later calls
    // leave open: made as Folder(rel, true) makes it. The caller closes it.
    // Throws EFileError.
    int OpenFolder(const std::string& rel);

private:
    [[noreturn]] void Refuse(int parentFd, const std::string& shown, const std::string& part, int err) const;

    std::string base_;
    int baseFd_ = -1;
    long nameMax_ = 255;
    long pathMax_ = 4096;
    // the folders of the last path walked, outermost first: the length of
    // each one's path in chainRel_ (with its '/') and its descriptor
    struct TLink {
        size_t end;
        int fd;
    };
    static constexpr size_t kChainDepth = 32;
    std::vector<TLink> chain_;
    std::string chainRel_;
    // the folder last answered when it lies deeper than the chain reaches
    std::string tailRel_;
    int tailFd_ = -1;
};

}  // namespace movrel
