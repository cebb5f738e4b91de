#pragma once
// Byte-level text rules shared by every reader of the module: white space,
// trimming, and the decoding of the escapes inside double-quoted strings.
// Nothing here allocates except through the caller's output buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/pace.h"

namespace wrenfold {

// White space is exactly space, tab, LF, VT, FF and CR. Never isspace: it
// follows the locale and is undefined for bytes of 128 and above.
inline bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_white(text[begin])) ++begin;
  while (end > begin && is_white(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

inline std::string_view trim_trailing(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && is_white(text[end - 1])) --end;
  return text.substr(0, end);
}

// A trimmed line that is a comment as a whole: "#" or "//" first.
inline bool is_comment_text(std::string_view text) {
  return !text.empty() && (text[0] == '#' || (text.size() >= 2 && text[0] == '/' && text[1] == '/'));
}

// The index of the first byte outside double quotes for which hit(i) holds,
// or npos. A double quote toggles the quoted state wherever it stands; inside
// quotes a backslash hides the byte after it, so an escaped quote does not
// end the quoted part.
template <typename Hit>
std::size_t find_unquoted(std::string_view text, Hit&& hit) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      if (c == '\\') ++i;
    } else if (hit(i)) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Splits a row at every `delimiter` outside double quotes (the quote rule of
// find_unquoted). Fields are trimmed, quotes and backslashes left in place; n
// delimiters always give n + 1 fields, so a trailing delimiter gives a final
// empty field and an unclosed quote runs to the end. With `cut_comment`, the
// first '#' outside quotes ends the row: the rest is a trailing comment, and
// the same quote rule decides both, so the '#' of a cell spelled "5\" #2"
// stays in the cell. `fields` is cleared first and keeps its capacity, so a
// reused vector costs no allocation per row.
void split_row(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
               bool cut_comment = false);

// The key of a trimmed line as the general parser cuts it: the text before
// the first ':' outside double quotes, trimmed, its quotes dropped and its
// escapes decoded when it is quoted. False for a line without such a colon.
// `rest` is the trimmed text after the colon.
bool key_of_line(std::string_view text, std::string& key, std::string_view& rest);

// A trimmed line that the general parser would take for a key line rather
// than a row: its first cell (the text before the first `delimiter` outside
// quotes) holds a ':' outside quotes.
bool is_key_like(std::string_view text, char delimiter);

namespace detail {

inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the hexadecimal digits at `at`, up to four, stopping at the
// first byte that is not one.
inline std::uint32_t escape_value(std::string_view content, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t k = at; k < at + 4 && k < content.size(); ++k) {
    const int d = hex_digit(content[k]);
    if (d < 0) break;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

// A code point as UTF-8; the caller keeps surrogates out.
template <typename Out>
void append_utf8(std::uint32_t value, Out& out) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value >= 0x10000) {
    out.push_back(static_cast<char>(0xF0 | (value >> 18)));
    out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

}  // namespace detail

// Appends `content` (the text between a string's quotes) to `out` with its
// escapes decoded: \" \\ \n \r \t, and \u with four following bytes whose
// first is a hexadecimal digit (digits are taken up to the first byte that is
// not one, all six bytes consumed, so \u12zz gives the byte 0x12; the value
// is written as UTF-8; a surrogate pair is one character). An escape of NUL
// or a lone surrogate fails the decoding with `strict`; otherwise NUL is
// dropped and the surrogate becomes U+FFFD, and the repair is noted. A backslash just before the closing quote stays. Any
// other backslash is a malformed escape: with `strict` the decoding fails
// (false); otherwise the backslash is kept and the next byte read afresh.
// `out` needs push_back(char) and append(const char*, size_t); the result is
// never longer than `content`.
template <typename Out>
bool decode_escapes(std::string_view content, Out& out, bool strict) {
  const std::size_t n = content.size();
  std::size_t i = 0;
  while (i < n) {
    // Copy the run up to the next backslash in one go.
    std::size_t next = content.find('\\', i);
    if (next == std::string_view::npos) next = n;
    out.append(content.data() + i, next - i);
    i = next;
    if (i >= n) break;
    if (i + 1 == n) {
      out.push_back('\\');
      break;
    }
    char plain = 0;
    switch (content[i + 1]) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      default: break;
    }
    if (plain != 0) {
      out.push_back(plain);
      i += 2;
      continue;
    }
    if (content[i + 1] == 'u' && n - i >= 6 && detail::hex_digit(content[i + 2]) >= 0) {
      const std::uint32_t value = detail::escape_value(content, i + 2);
      if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) {
        // R strings hold neither NUL nor surrogates: a pair is one
        // character; NUL and a lone surrogate are refused, or dropped and
        // replaced by U+FFFD (with the call's warning).
        const std::uint32_t low = value <= 0xDBFF && value != 0 && n - i >= 12 && content[i + 6] == '\\' &&
                                          content[i + 7] == 'u' && detail::hex_digit(content[i + 8]) >= 0
                                      ? detail::escape_value(content, i + 8)
                                      : 0;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          detail::append_utf8(0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00), out);
          i += 12;
          continue;
        }
        if (strict) return false;
        if (value == 0) {
          note_repair(Repair::Nul, 0, std::string());
        } else {
          note_repair(Repair::Utf8, 0, std::string());
          detail::append_utf8(0xFFFD, out);
        }
        i += 6;
        continue;
      }
      detail::append_utf8(value, out);
      i += 6;
      continue;
    }
    if (strict) return false;
    out.push_back('\\');
    i += 1;
  }
  return true;
}

// Whether a \u escape in `content` (as decode_escapes reads them) names NUL
// or a surrogate that is not part of a pair.
inline bool escapes_unheld_character(std::string_view content) {
  if (content.find("\\u") == std::string_view::npos) return false;
  struct Nothing {
    void append(const char*, std::size_t) {}
    void push_back(char) {}
  } nothing;
  // Strict decoding fails on those and on malformed escapes: tell them apart
  // by decoding again with every other escape made harmless.
  std::string plain(content);
  for (std::size_t i = 0; i + 1 < plain.size(); ++i) {
    if (plain[i] == '\\' && plain[i + 1] != 'u') {
      plain[i] = 'x';
      plain[i + 1] = 'x';
      ++i;
    } else if (plain[i] == '\\' && (plain.size() - i < 6 || detail::hex_digit(plain[i + 2]) < 0)) {
      plain[i] = 'x';
    } else if (plain[i] == '\\') {
      i += 5;
    }
  }
  return !decode_escapes(plain, nothing, true);
}

}  // namespace wrenfold
