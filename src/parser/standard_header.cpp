/*
 * Recognises an array or table header in one left-to-right pass over a line's text and fills the
 * caller's header with what it finds. The scan moves one offset from the optional key through the
 * brackets and any brace groups to the colon, each step starting where the last one ended.
 * Brackets must be read before fields, because they set the delimiter that splits the field names.
 * Steps return a scan result that is passed up at once when it is not a success, which leaves the
 * header partly filled; its contents count only after a successful scan.
 */
#include "parser/standard_header.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace wrenfold {

namespace {

// ASCII ranges only: a name such as "2x" or one starting with a non-ASCII byte cannot be an
// unquoted key, so its line is no header.
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_key_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool is_key_char(char c) { return is_key_start(c) || is_digit(c) || c == '.'; }
// The comma is left out since it is the default and is not written in brackets: "[2,]" ends up as
// an invalid length.
inline bool is_delimiter_symbol(char c) { return c == '\t' || c == '|'; }

class HeaderScanner {
 public:
  HeaderScanner(std::string_view text, bool strict, int max_levels, StandardHeader& header,
                QuoteProblem& problem)
      : text_(text), strict_(strict), max_levels_(max_levels), header_(header), problem_(problem) {}

  HeaderScan scan();

 private:
  // Returns Malformed so that a caller can record the problem and leave in one statement. Offsets
  // are relative to the whole scanned text.
  HeaderScan fail(const char* message, std::size_t offset) {
    problem_.message = message;
    problem_.offset = offset;
    return HeaderScan::Malformed;
  }
  // Decodes the quoted text starting at `at` (which ends at `end`) into `out`.
  bool decode_name(std::size_t at, std::size_t end, std::string& out);
  HeaderScan scan_bracket(std::size_t& at);
  // The brace group opening at `at`; `at` ends just past its closing brace.
  HeaderScan scan_group(std::size_t& at, int level, std::vector<HeaderField>& out, bool& repeat);
  void note_repeats(const std::vector<HeaderField>& group, const std::vector<std::size_t>& offsets,
                    bool& repeat);

  std::string_view text_;
  bool strict_;
  int max_levels_;
  StandardHeader& header_;
  QuoteProblem& problem_;
};

// The decoder reports offsets within the quoted piece, so `at` is added to make them offsets into
// the text. A strict defect becomes the scan's problem and ends it; a lenient one is kept in the
// header, first defect only, and the scan goes on with the name as decoded.
bool HeaderScanner::decode_name(std::size_t at, std::size_t end, std::string& out) {
  QuoteProblem found;
  if (decode_quoted(text_.substr(at, end - at), out, strict_, found)) return true;
  found.offset += at;
  if (strict_) {
    problem_ = std::move(found);
    return false;
  }
  if (header_.quote_problem.message.empty()) header_.quote_problem = std::move(found);
  return true;
}

HeaderScan HeaderScanner::scan() {
  const std::size_t n = text_.size();
  std::size_t at = 0;
  if (n == 0) return HeaderScan::NotHeader;
  if (text_[0] == '"') {
    std::size_t end = quoted_end(text_);
    // The bracket must touch the closing quote; a space between them, as in `"a" [2]:`, makes this
    // another class of line.
    if (end == std::string_view::npos || end >= n || text_[end] != '[')
      return HeaderScan::NotHeader;
    header_.has_key = true;
    if (!decode_name(0, end, header_.key)) return HeaderScan::Malformed;
    at = end;
  } else if (is_key_start(text_[0])) {
    std::size_t end = 1;
    while (end < n && is_key_char(text_[end])) ++end;
    if (end >= n || text_[end] != '[') return HeaderScan::NotHeader;
    header_.has_key = true;
    header_.key.assign(text_.data(), end);
    at = end;
  } else if (text_[0] != '[') {
    return HeaderScan::NotHeader;
  }

  // A line without an unquoted colon is a scalar line whatever it looks
  // like: "[1,2]" or "key[2]" alone is text, not a broken header.
  if (find_unquoted(text_, ':') == std::string_view::npos) return HeaderScan::NotHeader;

  HeaderScan result = scan_bracket(at);
  if (result != HeaderScan::Header) return result;

  if (at < n && text_[at] == '{') {
    header_.has_fields = true;
    result = scan_group(at, 1, header_.fields, header_.fields_repeat);
    if (result != HeaderScan::Header) return result;
  }
  // The earlier colon test accepts any unquoted colon, even one inside the brackets. "a[2:]"
  // passes it and is stopped here, with nothing left after the bracket.
  if (at >= n) return fail("Missing colon after array header", n);
  if (text_[at] != ':') {
    if (header_.has_fields && text_[at] == '}') return fail("Unmatched brace in field list", at);
    return fail(header_.has_fields ? "Unexpected content after field list"
                                   : "Unexpected content after bracket segment",
                at);
  }
  if (header_.keyed && !header_.has_fields) return fail("Keyed header requires a field list", at);
  std::string_view rest = text_.substr(at + 1);
  if (header_.has_fields) {
    for (std::size_t k = 0; k < rest.size(); ++k) {
      if (rest[k] != ' ' && rest[k] != '\t') {
        return fail("Unexpected values after a tabular header", at + 1 + k);
      }
    }
  } else {
    // A view into the scanned text, not a copy: it is valid only as long as that text is.
    header_.inline_values = trim_spaces(rest);
  }
  return HeaderScan::Header;
}

HeaderScan HeaderScanner::scan_bracket(std::size_t& at) {
  const std::size_t n = text_.size();
  header_.bracket_offset = at;
  std::size_t p = at + 1;
  header_.length_offset = p;
  std::size_t begin = p;
  std::uint64_t length = 0;
  bool saturated = false;
  while (p < n && is_digit(text_[p])) {
    std::uint64_t digit = static_cast<std::uint64_t>(text_[p] - '0');
    // Tests before multiplying, so the product cannot wrap. With 1844674407370955161 read so far,
    // a digit 5 still fits and gives exactly the maximum, while a 6 saturates. Once saturated the
    // value stays at the maximum, but the remaining digits are still consumed to reach the
    // bracket's end.
    if (!saturated && length > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      saturated = true;
    }
    length = saturated ? std::numeric_limits<std::uint64_t>::max() : length * 10 + digit;
    ++p;
  }
  if (p == begin) {
    return fail(p < n && text_[p] == ']' ? "Missing array length" : "Invalid array length", begin);
  }
  // A lone "0" is a valid length; "02" is not.
  if (p - begin > 1 && text_[begin] == '0') return fail("Invalid array length", begin);
  header_.length = length;
  // The keyed marker comes before the delimiter: "[2:|]" is accepted, "[2|:]" is a malformed
  // marker.
  if (p < n && text_[p] == ':') {
    header_.keyed = true;
    ++p;
    if (p < n && is_delimiter_symbol(text_[p])) header_.delimiter = text_[p++];
    if (p >= n) return fail("Missing ']' in array header", p);
    if (text_[p] != ']') return fail("Malformed keyed marker", p);
  } else if (p < n && is_delimiter_symbol(text_[p])) {
    header_.delimiter = text_[p++];
    if (p >= n) return fail("Missing ']' in array header", p);
    if (text_[p] == ':') return fail("Malformed keyed marker", p);
    if (text_[p] != ']') return fail("Invalid array length", begin);
  } else if (p >= n) {
    return fail("Missing ']' in array header", p);
  } else if (text_[p] != ']') {
    // "[2 :]" misplaces a keyed marker; "[2 ]", "[2,]", "[2a]" are no length.
    std::size_t close = text_.find(']', p);
    std::size_t colon = text_.find(':', p);
    // With no closing bracket `close` is npos, so any later colon selects the keyed message. In
    // "[2a]:" the colon follows the bracket, so the length is blamed instead.
    if (colon != std::string_view::npos && colon < close) return fail("Malformed keyed marker", p);
    return fail("Invalid array length", begin);
  }
  at = p + 1;
  return HeaderScan::Header;
}

// Compares decoded names within one group only, so the same name in a parent and a nested group is
// no repeat. `offsets` runs parallel to `group`.
void HeaderScanner::note_repeats(const std::vector<HeaderField>& group,
                                 const std::vector<std::size_t>& offsets, bool& repeat) {
  // The first repeat in text order is the one reported.
  std::size_t best = std::string_view::npos;
  auto consider = [&](std::size_t later) {
    if (best == std::string_view::npos || offsets[later] < offsets[best]) best = later;
  };
  // Small groups are compared pairwise without allocating; larger ones sort indices, leaving the
  // fields themselves in header order.
  if (group.size() <= 16) {
    for (std::size_t j = 1; j < group.size(); ++j) {
      for (std::size_t i = 0; i < j; ++i) {
        if (group[i].name == group[j].name) {
          consider(j);
          break;
        }
      }
    }
  } else {
    std::vector<std::size_t> order(group.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stability keeps equal names in text order, so the neighbour test never flags a first
    // occurrence. Names a,b,b,a sort to indices 0,3,1,2; 3 and then 2 are considered, and 2 wins
    // by its smaller offset.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return group[a].name < group[b].name; });
    for (std::size_t k = 1; k < order.size(); ++k) {
      if (group[order[k]].name == group[order[k - 1]].name) consider(order[k]);
    }
  }
  if (best == std::string_view::npos) return;
  repeat = true;
  // Nested groups finish before the group around them, so an outer repeat may come earlier in the
  // text. In "[1]{a,a,c{b,b}}:" the inner b is recorded at 12, then replaced by the outer a at 6.
  if (!header_.field_repeated || offsets[best] < header_.repeated_offset) {
    header_.field_repeated = true;
    header_.repeated_field = group[best].name;
    header_.repeated_offset = offsets[best];
  }
}

HeaderScan HeaderScanner::scan_group(std::size_t& at, int level, std::vector<HeaderField>& out,
                                     bool& repeat) {
  // TooDeep leaves `problem_` unset, so the caller has to supply its own message. The outermost
  // group is level 1.
  if (level > max_levels_) return HeaderScan::TooDeep;
  const std::size_t n = text_.size();
  const std::size_t open = at;
  const char delimiter = header_.delimiter;
  std::vector<std::size_t> offsets;
  std::size_t p = at + 1;
  for (;;) {
    while (p < n && text_[p] == ' ') ++p;
    // Taken after leading spaces and before any opening quote; repeats are reported at this
    // offset.
    const std::size_t name_at = p;
    HeaderField field;
    bool quoted = false;
    if (p < n && text_[p] == '"') {
      std::size_t end = quoted_end(text_.substr(p));
      if (end == std::string_view::npos) return fail("Unterminated string", p);
      if (!decode_name(p, p + end, field.name)) return HeaderScan::Malformed;
      // Remembered because a quoted empty name is allowed, while an unquoted one is an error.
      quoted = true;
      p += end;
    } else {
      while (p < n && text_[p] != delimiter && text_[p] != '{' && text_[p] != '}') ++p;
      if (p >= n) return fail("Unmatched brace in field list", open);
      std::string_view name = trim_spaces(text_.substr(name_at, p - name_at));
      std::size_t name_offset = static_cast<std::size_t>(name.data() - text_.data());
      for (std::size_t k = 0; k < name.size(); ++k) {
        char c = name[k];
        // An unquoted name never holds a delimiter: one here is the mark of a
        // field list split with another delimiter than the brackets declare.
        if (c == ',' || c == '|' || c == '\t') {
          // The name loop stops only at the declared delimiter, so a foreign one lands inside the
          // name: "[2|]{a,b}:" reads "a,b" and fails at offset 6.
          return fail("Header delimiter mismatch", name_offset + k);
        }
        if (c == '"' || c == ':' || c == '[' || c == ']') {
          return fail("Invalid field name", name_offset + k);
        }
      }
      field.name.assign(name.data(), name.size());
    }
    while (p < n && text_[p] == ' ') ++p;
    if (!quoted && field.name.empty()) {
      // An empty `out` tells "{}" from a trailing delimiter as in "{a,}", which is an empty name.
      // As "{}" always fails, a field without children is always a leaf.
      if (p < n && text_[p] == '}' && out.empty()) return fail("Empty field list", open);
      return fail("Empty field name", name_at);
    }
    if (p < n && text_[p] == '{') {
      header_.nested = true;
      // Recursion moves `p` past the inner closing brace. Only leaves are counted, across all
      // levels: "{a,b{c,d}}" gives 3.
      HeaderScan inner = scan_group(p, level + 1, field.children, field.children_repeat);
      if (inner != HeaderScan::Header) return inner;
      while (p < n && text_[p] == ' ') ++p;
    } else {
      ++header_.leaf_count;
    }
    out.push_back(std::move(field));
    offsets.push_back(name_at);
    if (p >= n) return fail("Unmatched brace in field list", open);
    if (text_[p] == delimiter) {
      ++p;
      continue;
    }
    if (text_[p] == '}') {
      at = p + 1;
      note_repeats(out, offsets, repeat);
      return HeaderScan::Header;
    }
    // Reached after a quoted name or a nested group, which the character check on unquoted names
    // does not cover.
    if (text_[p] == ',' || text_[p] == '|' || text_[p] == '\t') {
      return fail("Header delimiter mismatch", p);
    }
    // The header's colon reached inside a group: a brace was never closed.
    if (text_[p] == ':') return fail("Unmatched brace in field list", open);
    return fail("Invalid field name", p);
  }
}

}  // namespace

// The header is reset first, so one object can serve many lines; `problem` is not, and is
// meaningful only after Malformed. A `max_levels` of 0 or less still permits headers without a
// field list.
HeaderScan scan_header(std::string_view text, bool strict, int max_levels, StandardHeader& header,
                       QuoteProblem& problem) {
  header = StandardHeader();
  HeaderScanner scanner(text, strict, max_levels, header, problem);
  return scanner.scan();
}

}  // namespace wrenfold
