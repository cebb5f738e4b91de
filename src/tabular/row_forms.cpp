#include "tabular/row_forms.h"

#include <charconv>
#include <cstring>

#include "parser/standard_token.h"

namespace wrenfold {

namespace {

// Digits after an optional '-': "0" alone or no leading zero.
bool canonical_whole(std::string_view token) {
  std::size_t i = token[0] == '-' ? 1 : 0;
  return token.size() - i == 1 || token[i] != '0';
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a number token has the shape "%.17g" gives: at most 17
// significant digits, no leading zero, no trailing zero in a fraction, and
// an exponent ("e", a sign, at least two digits, after one leading digit)
// exactly when the decimal exponent is below -4 or at least 17. `digits`
// counts the significant digits.
bool g17_shape(std::string_view token, int& digits) {
  const std::size_t n = token.size();
  std::size_t i = token[0] == '-' ? 1 : 0;
  const std::size_t int_begin = i;
  while (i < n && is_digit(token[i])) ++i;
  const std::size_t int_digits = i - int_begin;
  if (int_digits == 0 || (int_digits > 1 && token[int_begin] == '0')) return false;
  std::size_t frac_begin = i;
  std::size_t frac_digits = 0;
  if (i < n && token[i] == '.') {
    frac_begin = ++i;
    while (i < n && is_digit(token[i])) ++i;
    frac_digits = i - frac_begin;
    if (frac_digits == 0 || token[i - 1] == '0') return false;
  }
  // Significant digits start at the first non-zero one.
  bool found = false;
  long first = 0;  // its decimal position, 0 for units
  int count = 0;
  for (std::size_t k = int_begin; k < int_begin + int_digits; ++k) {
    if (!found && token[k] != '0') {
      found = true;
      first = static_cast<long>(int_begin + int_digits - 1 - k);
    }
    if (found) ++count;
  }
  for (std::size_t k = frac_begin; k < frac_begin + frac_digits; ++k) {
    if (!found && token[k] != '0') {
      found = true;
      first = -static_cast<long>(k - frac_begin) - 1;
    }
    if (found) ++count;
  }
  digits = count;
  if (count > 17) return false;
  if (i == n) {
    // Fixed notation: zero, or a leading digit from 1e-4 up to below 1e17.
    return found ? first >= -4 && first < 17 : int_digits == 1 && frac_digits == 0;
  }
  if (token[i] != 'e' || int_digits != 1 || token[int_begin] == '0') return false;
  ++i;
  if (i >= n || (token[i] != '+' && token[i] != '-')) return false;
  const bool negative = token[i] == '-';
  ++i;
  const std::size_t exp_begin = i;
  long exponent = 0;
  while (i < n && is_digit(token[i])) {
    if (exponent < 100000) exponent = exponent * 10 + (token[i] - '0');
    ++i;
  }
  const std::size_t exp_digits = i - exp_begin;
  if (i != n || exp_digits < 2 || (exp_digits > 2 && token[exp_begin] == '0')) return false;
  if (negative) exponent = -exponent;
  return exponent < -4 || exponent >= 17;
}

}  // namespace

bool is_native_cell(std::string_view token, const Primitive& cell) {
  switch (cell.kind) {
    case Primitive::Null:
    case Primitive::Bool:
      return true;
    case Primitive::Quoted:
      // A quote inside the cell would have been escaped by the writer.
      return quoted_end(token) == token.size();
    case Primitive::Integer:
      return canonical_whole(token);
    case Primitive::Double: {
      if (token == "inf" || token == "-inf") return true;
      // NaN is written as null, never as a word.
      if (cell.double_value != cell.double_value) return false;
      int digits = 0;
      if (!g17_shape(token, digits)) return false;
      // With all 17 digits the shape says enough: such a token reads back
      // as the same number under either layout, so whether %.17g would
      // have picked these very digits cannot change what is read. Fewer
      // digits are %.17g's only when they are the value exactly (1.5, not
      // the 0.1 a shortest-digits writer prints).
      if (digits == 17) return true;
      char text[40];
      auto result = std::to_chars(text, text + sizeof text, cell.double_value,
                                  std::chars_format::general, 17);
      const std::size_t n = static_cast<std::size_t>(result.ptr - text);
      return result.ec == std::errc() && n == token.size() && std::memcmp(text, token.data(), n) == 0;
    }
    case Primitive::Empty:
    case Primitive::Text:
      return false;
  }
  return false;
}

bool is_native_row(std::string_view text, const std::vector<std::string_view>& fields,
                   const std::vector<Primitive>& cells) {
  const std::size_t n = fields.size();
  for (std::size_t j = 0; j < n; ++j) {
    const std::string_view field = fields[j];
    if (field.empty() || !is_native_cell(field, cells[j])) return false;
    const std::size_t end = static_cast<std::size_t>(field.data() - text.data()) + field.size();
    if (j + 1 == n) return end == text.size();
    // The next field starts right after ", ".
    const std::size_t next = static_cast<std::size_t>(fields[j + 1].data() - text.data());
    if (next != end + 2 || text[end] != ',' || text[end + 1] != ' ') return false;
  }
  return true;
}

bool is_clean_standard_row(std::string_view text, std::size_t width, std::vector<std::string_view>& cells,
                           std::string& scratch) {
  const std::size_t hit = find_unquoted(text, ':', ',');
  if (hit != std::string_view::npos && text[hit] == ':') return false;
  split_cells(text, ',', cells);
  if (cells.size() != width) return false;
  for (std::string_view cell : cells) {
    if (cell.empty() || cell[0] != '"') continue;
    scratch.clear();
    QuoteProblem problem;
    if (!decode_quoted(cell, scratch, true, problem)) return false;
  }
  return true;
}

}  // namespace wrenfold
