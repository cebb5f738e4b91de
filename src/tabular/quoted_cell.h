#pragma once
// Decoding of a double-quoted cell of a tabular row. The rules are those of
// the general parser's quoted strings read leniently: the five two-character
// escapes, \u with four hexadecimal digits written as UTF-8, and any other
// backslash kept as it stands. Appends to a caller's buffer, so a column can
// decode straight into its own storage.

#include <string>
#include <string_view>

namespace wrenfold {

// `content` is the text between the opening and closing quotes.
void append_unquoted(std::string_view content, std::string& out);

}  // namespace wrenfold
