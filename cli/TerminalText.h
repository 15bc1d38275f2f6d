// Text from an archive or a file system made safe for a terminal and for
// line-based output: one escaping for every name movrel-cli prints.
#pragma once

#include <string>
#include <string_view>

namespace movrel::cli {

// Control characters (C0, DEL and the C1 range U+0080-U+009F), bytes that
// are not UTF-8 and the backslash itself come out as escapes: "\t", "\n",
// "\r", "\\" and "\xNN" for the rest (one per byte). Printable text, other
// UTF-8 characters included, stays as it is. So an escaped name is always
// one line, never moves the cursor or retitles the terminal, and two
// different names never look the same. keepNewlines leaves '\n' as it is
// (for multi-line messages).
std::string EscapeName(std::string_view text, bool keepNewlines = false);

// True when text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace movrel::cli
