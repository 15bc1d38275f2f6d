// Temporary files that exist under a name right now. A program that may be
// stopped by SIGINT or SIGTERM removes them from its signal handler, so an
// interrupted extraction or update leaves no hidden file behind.
#pragma once

namespace movrel {

// Records the file name (relative to the open folder dirFd, or a path with
// AT_FDCWD) and answers a slot for UnregisterTempFile; -1 when the table is
// full or the name too long (the file is then simply not removed by a
// signal). dirFd must stay open until the name is unregistered.
int RegisterTempFile(int dirFd, const char* name);
void UnregisterTempFile(int slot);

// Unlinks every registered file. Async-signal-safe: meant for a signal
// handler.
void RemoveTempFilesNow();

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the
// registered files and then end the process as the signal would have.
void RemoveTempFilesOnSignals();

}  // namespace movrel
