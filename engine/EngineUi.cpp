/*
 * Provides the headless answers of TEngineUi. Message boxes return No for yes/no questions and Ok
 * otherwise, and both file dialogs report a cancel. KeepOldFile saves the old archive beside
 * itself under the first free ".orig" name, as a hard link or, where linking fails, as a copy. On
 * Windows it keeps nothing. DefaultEngineUi hands out a single function-local instance.
 */
#include "EngineUi.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace movrel {

TMsgResult TEngineUi::MessageBox(const std::string&, const std::string&, TMsgButtons buttons, TMsgIcon)
{
    return buttons == TMsgButtons::YesNo ? TMsgResult::No : TMsgResult::Ok;
}

bool TEngineUi::ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string&)
{
    return false;
}

bool TEngineUi::ChooseFolder(const std::string&, const std::string&, std::string&)
{
    return false;
}

#ifndef _WIN32
namespace {

// Copies source to a new file dest (never over an existing one).
bool CopyToNewFile(const std::string& source, const std::string& dest, int& err)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        err = errno;
        return false;
    }
    // O_EXCL refuses an existing name, and errno EEXIST then tells the caller to try the next
    // name.
    int out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        err = errno;
        ::close(in);
        return false;
    }
    std::vector<char> block(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A read of zero bytes means end of file and success; a negative result is an error.
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t put = ::write(out, block.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            // A write that puts no bytes counts as a failure, which ends the loop instead of
            // spinning.
            ok = put > 0;
            done += put;
        }
        if (!ok)
            break;
    }
    // The data is flushed to disk before the old archive is replaced; a failed fsync or close
    // fails the copy.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) {
        // Any read or write failure is reported as EIO, and the partial copy is removed.
        err = EIO;
        ::unlink(dest.c_str());
    }
    return ok;
}

}  // namespace

#endif

bool TEngineUi::KeepOldFile(const std::string& path, std::string& keptAt)
{
#ifdef _WIN32
    // The Windows self-extractor stubs build the engine's reader, which
    // never replaces an archive.
    (void)path;
    (void)keptAt;
    return false;
#else
    // Tries path.orig, then path.orig.2 up to path.orig.100.
    for (int n = 1; n <= 100; ++n) {
        std::string name = path + ".orig" + (n == 1 ? std::string() : "." + std::to_string(n));
        // a second name for the same bytes; where links are not allowed, a copy
        if (::link(path.c_str(), name.c_str()) == 0) {
            keptAt = name;
            return true;
        }
        int err = errno;
        if (err == EEXIST)
            continue;
        if (CopyToNewFile(path, name, err)) {
            keptAt = name;
            return true;
        }
        // A copy that failed for a reason other than a taken name ends the search; EEXIST moves on
        // to the next name.
        if (err != EEXIST)
            return false;
    }
    return false;
#endif
}

TEngineUi& DefaultEngineUi()
{
    static TEngineUi ui;
    return ui;
}

}  // namespace movrel
