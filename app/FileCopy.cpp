/*
 * Copies and moves archive files with std::filesystem, answering an empty text on success or a
 * message. Both do nothing when the two names reach the same file. Both let a symbolic link at the
 * target stand and write to the file it leads to. Moving falls back to copy-then-remove when a
 * rename cannot cross file systems.
 */
#include "FileCopy.h"

#include "EngineErrors.h"
#include "FileUtils.h"

#include <filesystem>
#include <system_error>

namespace movrel {

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const QString& name)
{
    return fs::path(name.toStdString());
}

}  // namespace

bool IsSameFile(const QString& a, const QString& b)
{
    std::error_code ec;
    // With an error code nothing throws: a missing name or any failure answers false. So a target
    // not yet there is never the same file.
    return fs::equivalent(PathOf(a), PathOf(b), ec) && !ec;
}

QString CopyFileReplacing(const QString& source, const QString& target)
{
    if (IsSameFile(source, target))
        return {};
    fs::path to = PathOf(target);
    std::error_code ec;
    if (fs::is_symlink(to, ec)) {
        to = fs::weakly_canonical(to, ec);  // the link stays; its target gets the copy
        if (ec)
            return QString::fromStdString(ec.message());
    }

    try {
        // An EFileError from ReplaceWithCopy becomes the answer text; any other exception passes
        // on to the caller.
        ReplaceWithCopy(source.toStdString(), to.string());
    } catch (const EFileError& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

QString MoveFileReplacing(const QString& source, const QString& target)
{
    if (IsSameFile(source, target))
        return {};
    std::error_code ec;
    fs::path to = PathOf(target);
    if (fs::is_symlink(to, ec))
        to = fs::weakly_canonical(to, ec);  // the link stays; its target is replaced
    fs::rename(PathOf(source), to, ec);
    if (!ec)
        return {};
    // Only a cross-device failure is retried by copying; any other rename error, such as a missing
    // source, is answered as it is.
    if (ec != std::errc::cross_device_link)
        return QString::fromStdString(ec.message());
    // another file system: a complete copy first, then the original goes
    QString failure = CopyFileReplacing(source, target);
    if (!failure.isEmpty())
        return failure;
    // Removal comes only after a complete copy, so a failure here leaves both files in place.
    if (!fs::remove(PathOf(source), ec))
        return "copied, but the original could not be removed: " + QString::fromStdString(ec.message());
    return {};
}

}  // namespace movrel
