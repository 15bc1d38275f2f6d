// The text editor's case commands. Only the ASCII letters change; every
// other character (accented letters among them) stays as it is.
#pragma once

#include <QString>

namespace movrel {

QString UpperCaseAscii(const QString& text);
QString LowerCaseAscii(const QString& text);

// Title case: a letter a-z whose previous character has a code below 48
// (a blank, a control character such as a line break, or the punctuation
// from "!" to "/": apostrophe, hyphen, full stop, comma, slash, quotes)
// becomes upper case; a letter A-Z after any other character (digits,
// letters, ":" and the rest, and everything from code 128) becomes lower
// case. Before the first character a blank is assumed.
// "hello WORLD-wide o'neil 3RD" gives "Hello World-Wide O'Neil 3rd".
QString TitleCase(const QString& text);

}  // namespace movrel
