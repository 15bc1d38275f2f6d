// Copying an archive file to another name (Save As, Copy and Move ZIP File),
// with the standard library in place of the desktop shell's file operation.
#pragma once

#include <QString>

namespace movrel {

// Whether the two names reach the same file (links followed).
bool IsSameFile(const QString& a, const QString& b);

// Copies source to target (ReplaceWithCopy): the copy is written beside
// target, flushed to the disk and put in its place in one step, so target
// is at every moment either as it was or the complete copy. Permissions and
// the modification time come along. A link at target stays: the file it
// leads to is replaced. Copying a file onto itself does nothing. Answers an
// empty text, or what went wrong.
QString CopyFileReplacing(const QString& source, const QString& target);

// Moves source to target, replacing target: a rename on the same file
// system, else the copy above followed by removing source. Answers an empty
// text, or what went wrong (source then stays, unless only its removal failed).
QString MoveFileReplacing(const QString& source, const QString& target);

}  // namespace movrel
