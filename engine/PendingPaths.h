// The paths below an extraction's destination that entries prepared ahead
// of their turn will make. A later entry whose path is one of them, lies
// inside one of them or holds one of them waits for its turn, so that it
// finds the folders and files the earlier entries leave.
#pragma once

#include <set>
#include <string>

namespace movrel {

class TPendingPaths {
public:
    // path: '/'-separated, no trailing '/'; empty paths are not recorded.
    void Add(const std::string& path)
    {
        if (!path.empty())
            paths_.insert(path);
    }
    void Remove(const std::string& path)
    {
        if (auto it = paths_.find(path); it != paths_.end())
            paths_.erase(it);
    }

    bool Clashes(const std::string& path) const
    {
        if (path.empty() || paths_.empty())
            return false;
        // the path itself or a folder above it
        for (size_t end = path.find('/'); ; end = path.find('/', end + 1)) {
            if (paths_.count(path.substr(0, end)))
                return true;
            if (end == std::string::npos)
                break;
        }
        // a path inside it
        const std::string inside = path + '/';
        auto it = paths_.lower_bound(inside);
        return it != paths_.end() && it->compare(0, inside.size(), inside) == 0;
    }

private:
    std::multiset<std::string> paths_;
};

}  // namespace movrel
