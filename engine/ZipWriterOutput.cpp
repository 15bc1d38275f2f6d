/*
 * Makes the output file in a temporary folder and puts it in place of the target. Commit flushes
 * the stream, cuts the file to the archive's length, follows the target's symbolic links, and has
 * the TDestFile replace the real target inside that target's own folder. Discard drops the stream
 * before the file, and both the destructor and Commit end with it.
 */
#include "ZipWriterOutput.h"

#include "EngineErrors.h"
#include "FileUtils.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace movrel {

namespace {

// A path with no folder part gives "."; otherwise the last character of the folder part is dropped
// unless it is the only one, so "/" stays "/".
std::string DirOf(const std::string& path)
{
    std::string dir = ExtractFilePath(path);
    if (dir.empty())
        return ".";
    if (dir.size() > 1)
        dir.pop_back();
    return dir;
}

int OpenFolder(const std::string& dir)
{
    return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::string ResolveLinks(const std::string& path)
{
    std::string p = path;
    // At most 40 links are followed, so a loop of links ends; the path reached then is returned as
    // it is. A relative target is joined to the folder of the link that names it.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size() - 1);
        if (n < 0)
            return p;
        std::string link(buf.data(), size_t(n));
        p = !link.empty() && link[0] == '/' ? link : ExtractFilePath(p) + link;
    }
    return p;
}

TZipOutputFile::TZipOutputFile(const std::string& dir) : folder_(OpenFolder(dir.empty() ? std::string(".") : dir))
{
    const std::string shown = (dir.empty() ? std::string(".") : dir) + "/(temporary file)";
    if (folder_.Get() < 0)
        throw EFileError(SystemErrorText("Cannot create file", shown, errno));
    file_ = std::make_unique<TDestFile>(folder_.Get(), shown);
    stream_ = std::make_unique<TLFNFileStream>(::dup(file_->Fd()), shown);
}

TZipOutputFile::~TZipOutputFile()
{
    Discard();
}

void TZipOutputFile::Discard() noexcept
{
    stream_.reset();
    file_.reset();
}

void TZipOutputFile::Commit(const std::string& target, int64_t length,
                            const std::function<void(const std::string& real)>& beforeReplace)
{
    // Buffered bytes are written out before the cut, so the cut applies to everything written.
    stream_->Flush(false);
    if (::ftruncate(stream_->Handle(), length) != 0)
        throw EFileError(SystemErrorText("Cannot write file", stream_->FileName(), errno));
    const std::string real = ResolveLinks(target);
    TFd folder(OpenFolder(DirOf(real)));
    if (folder.Get() < 0)
        throw EFileError(SystemErrorText("Cannot create file", real, errno));
    if (beforeReplace)
        file_->SetBeforeReplace([&] { beforeReplace(real); });
    file_->Replace(folder.Get(), ExtractFileName(real), real);
    Discard();
}

}  // namespace movrel
