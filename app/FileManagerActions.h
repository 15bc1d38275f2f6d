// The file managers' actions: movrel --extract-here ARCHIVE... extracts
// each archive beside itself without opening the main window; movrel
// --add-to ARCHIVE FILE... opens the Add Files dialog with the files.
#pragma once

#include <QString>
#include <QStringList>

namespace movrel {

// The folder an archive goes into: its own folder when every entry lies
// under one top-level item (a file or a folder), else a new folder named
// after the archive without its extension (with " (2)", " (3)" ... when
// that name is taken). topLevelNames: the entries' first path components.
QString ExtractHereFolder(const QString& archive, const QStringList& topLevelNames);

// Extracts each archive; questions (a password, replacing a file) are
// asked in message boxes, failures reported in one at the end. Answers the
// exit status: 0 all done, 1 something failed or was skipped, 3 an archive
// could not be read.
int ExtractHere(const QStringList& archives);

class TMainform;

// Lists archive in the window (a missing one is made once the window's
// "create" question is answered Yes) and opens the Add Files dialog with
// the files chosen (relative paths taken from the current folder).
void AddTo(TMainform& form, const QString& archive, const QStringList& files);

}  // namespace movrel
