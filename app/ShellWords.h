// Splits a line of program arguments into words as a POSIX shell does,
// without expanding anything: blanks separate words, '...' keeps its text
// as it is, "..." keeps blanks and lets a backslash quote $ ` " \ and a
// newline, and a backslash outside quotes quotes the next character. An
// unclosed quote runs to the end of the line. Used for the virus scanner's
// parameters, which a person types as on a command line.
#pragma once

#include <QString>
#include <QStringList>

namespace movrel {

QStringList ShellWords(const QString& line);

}  // namespace movrel
