// The uuencoded copy of an archive: "begin 0644 NAME", lines of up to 45
// bytes each led by their length character, the zero-length line (a lone
// backquote) and "end", every line ended by CR LF. The zero-length line
// always ends the data, also after a short last line: decoders such as
// uudecode read up to it and reject a file without it.
#pragma once

#include <QByteArray>
#include <QString>

namespace movrel {

// The encoded text of data, with name (no folder) on the "begin" line.
QByteArray UUEncode(const QByteArray& data, const QString& name);

// Where the copy of archive is written: its folder, its file name up to
// and including the first ".", and "uue" (/d/backup.zip -> /d/backup.uue,
// /d/my.backup.zip -> /d/my.uue; a name without a dot gives /d/uue).
QString UUEncodedName(const QString& archive);

}  // namespace movrel
