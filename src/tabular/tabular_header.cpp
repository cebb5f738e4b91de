// Finding a table's header, in either layout. The native reader looks for a
// line starting "[N]{" (after "key:" when a key is given); TOON 4.0 for a
// header carrying the key itself, `key[N]{...}:` or `key[N:]{...}:`, at any
// depth, after a list marker too, or a keyless one as the document's first
// line. "auto" reads by TOON 4.0's rules until a line shows a form only the
// native writer produces, and by the native rules from there on; a keyless
// table on the first line waits for its first row (settle_layout).

#include <string>

#include "core/text.h"
#include "parser/array_header.h"
#include "parser/standard_token.h"
#include "tabular/row_rules.h"
#include "tabular/tabular_parser.h"

namespace wrenfold {

namespace {

// Levels of nested field groups a header may have; deeper ones are refused
// rather than recursed into.
constexpr int kFieldLevels = 64;

const char* const kKeylessTable = "Tabular header without a key is only valid at the root";

std::int64_t indent_of(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return static_cast<std::int64_t>(i);
}

// A line holding only a key and its colon: the key of a value written on the
// lines below it (the writer's "key: " before a nested table).
bool is_key_only(std::string_view text) {
  if (text.empty() || text.back() != ':' || text[0] == '[') return false;
  if (text.size() >= 2 && text[0] == '-' && text[1] == ' ') return false;
  std::string key;
  std::string_view rest;
  return key_of_line(text, key, rest) && rest.empty();
}

// A TOON 4.0 comment: only spaces before its '#'.
bool is_standard_comment(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  return i < line.size() && line[i] == '#';
}

}  // namespace

struct TabularParser::Search {
  // A key is given and no native line of it has been met yet.
  bool seeking_key = false;
  // Some line named the key (as a key line or as a header's key).
  bool saw_key = false;
  // A line other than blank lines and TOON 4.0 comments came before: a
  // keyless header is then no longer at the document's root.
  bool seen_content = false;
  // The last native line was a key alone, which owns the table below it.
  bool owner_is_key = false;
  std::int64_t owner_indent = -1;
  // The last line was the header of a TOON 4.0 list array the search wants
  // should its items be objects; the next line tells. `item_indent` is
  // where its items stand, in spaces.
  bool list_pending = false;
  // Its declared length is 0: without items it is an empty list.
  bool list_may_be_empty = false;
  std::size_t item_indent = 0;
  std::string list_header;
  std::uint64_t list_number = 0;
  bool list_after_hyphen = false;
};

bool TabularParser::find_header() {
  BufferedReader& reader = *reader_;
  Search s;
  s.seeking_key = options.key.has_value();
  std::string_view line;
  std::uint64_t number = 0;
  while (reader.next_line(line, number)) {
    if (format_ == TableFormat::Auto && forms_.line(line, number)) format_ = TableFormat::Native;
    std::string_view text = trim(line);
    if (text.empty()) continue;
    const bool standard_comment = is_standard_comment(line);
    // A TOON 4.0 list array noted on the line before: its first item says
    // whether it holds the objects wanted.
    if (s.list_pending && format_ != TableFormat::Native && !standard_comment &&
        list_items_follow(s, line, number)) {
      return true;
    }
    // While "auto" is undecided the native reading only follows the keys,
    // so that a native form met later finds the table's owner.
    if (format_ != TableFormat::Standard && !(options.allow_comments && is_comment_text(text)) &&
        native_line(s, line, text, number, format_ == TableFormat::Native)) {
      return true;
    }
    if (format_ != TableFormat::Native && !standard_comment) {
      // A first line that TOON 4.0 refuses may still be the native writer's
      // table (its names are not TOON 4.0's): its first row decides.
      const bool first_table = format_ == TableFormat::Auto && !s.seen_content && line[0] == '[';
      try {
        if (standard_line(s, line, number)) return true;
      } catch (const ParseError& e) {
        if (!first_table || !defer_to_first_row(e, line, number)) throw;
        return true;
      }
      if (note_list_header(s, line, number)) return true;
    }
    if (!standard_comment) s.seen_content = true;
  }
  if (s.list_pending && s.list_may_be_empty) {
    found_empty_list(s);
    return true;
  }
  if (options.key && !s.saw_key) throw ParseError("Key not found: " + *options.key, 0, 0, "", source_name);
  return false;
}

bool TabularParser::native_line(Search& s, std::string_view line, std::string_view text,
                                std::uint64_t number, bool accept) {
  if (s.seeking_key) {
    std::string_view rest;
    if (!key_of_line(text, key_scratch_, rest) || key_scratch_ != *options.key) return false;
    s.seeking_key = false;
    s.saw_key = true;
    const std::int64_t key_indent = indent_of(line);
    if (!rest.empty() && rest[0] == '[') {
      if (accept && try_header(rest, line, number, key_indent, key_indent)) return true;
    } else {
      // The table sits on the lines after "key:", as the writer lays it out.
      s.owner_is_key = rest.empty();
      s.owner_indent = key_indent;
    }
    return false;
  }
  const std::int64_t indent = indent_of(line);
  if (accept && is_header_candidate(text)) {
    const std::int64_t parent = s.owner_is_key ? s.owner_indent : -1;
    if (try_header(text, line, number, indent, parent)) return true;
  }
  s.owner_is_key = is_key_only(text);
  s.owner_indent = indent;
  return false;
}

bool TabularParser::try_header(std::string_view text, std::string_view line, std::uint64_t number,
                               std::int64_t indent, std::int64_t parent) {
  ArrayHeader header = read_array_header(text);
  if (!is_table_header(header)) {
    if (streaming_) return false;
    throw error_at("Invalid tabular header", line, number,
                   static_cast<std::size_t>(text.data() - line.data()), source_name);
  }
  unfinished_ = header.unfinished;
  layout = Layout::Native;
  delimiter = ',';
  declared_count = header.has_count ? header.declared_count : 0;
  header_line = number;
  header_text_.assign(line.data(), line.size());
  block_ = Block();
  block_.parent_indent = parent;
  block_.header_indent = indent;
  field_names = std::move(header.fields);
  set_native_sources();
  plan_columns();
  return true;
}

bool TabularParser::standard_line(Search& s, std::string_view line, std::uint64_t number) {
  std::size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  std::string_view content = trim_spaces(line.substr(at));
  bool hyphen = false;
  if (content.size() >= 2 && content[0] == '-' && content[1] == ' ') {
    content = trim_spaces(content.substr(2));
    hyphen = true;
  }
  // Whether a line names the key otherwise than in a table's header, so that
  // a key met but holding no table is told from a key never met.
  auto note_key_line = [&] {
    if (!options.key || s.saw_key) return;
    std::string_view rest;
    if (key_of_line(content, key_scratch_, rest) && key_scratch_ == *options.key) s.saw_key = true;
  };
  if (content.find('[') == std::string_view::npos) {
    note_key_line();
    return false;
  }
  StandardHeader header;
  QuoteProblem problem;
  const HeaderScan scan = scan_header(content, options.strict, kFieldLevels, header, problem);
  const std::size_t offset = static_cast<std::size_t>(content.data() - line.data());
  const bool named = options.key && header.has_key && header.key == *options.key;
  const bool wanted = named || !options.key;
  if (named) s.saw_key = true;
  switch (scan) {
    case HeaderScan::NotHeader:
      note_key_line();
      return false;
    case HeaderScan::TooDeep:
      if (wanted) fail_at("Maximum nesting depth exceeded", line, number, offset);
      return false;
    case HeaderScan::Malformed:
      // A broken header that could be the table wanted is an error; one
      // without a field list or keyed marker is some other array.
      if (wanted && options.strict && (header.keyed || content.find('{') != std::string_view::npos)) {
        fail_at(problem.message, line, number, offset + problem.offset);
      }
      return false;
    case HeaderScan::Header:
      break;
  }
  if (!header.has_fields || !wanted) return false;
  const bool root = !header.has_key && !hyphen && !s.seen_content && at == 0;
  if (!header.has_key && !root) {
    // A keyless table is TOON 4.0 only as the document's first line.
    if (options.strict) fail_at(kKeylessTable, line, number, offset + header.bracket_offset);
    return false;
  }
  std::size_t content_at = 0;
  const std::size_t depth = standard_depth(line, number, content_at);
  // A plain keyless table on the first line is also how the native writer
  // starts a file: under "auto" its first row settles which it is.
  const bool undecided = format_ == TableFormat::Auto && root && !header.keyed && header.delimiter == ',' &&
                         !header.nested && is_table_header(read_array_header(content));
  accept_standard(std::move(header), line, number, offset, depth, hyphen, root);
  if (undecided) layout_decided = false;
  return true;
}

bool TabularParser::note_list_header(Search& s, std::string_view line, std::uint64_t number) {
  // Cheap tests first: a list array's header ends in its colon, with a
  // bracket before it; an empty one may be `[]`.
  std::string_view content = trim_spaces(line);
  if (content.size() < 2 || content.find('[') == std::string_view::npos ||
      (content.back() != ':' && content.back() != ']')) {
    return false;
  }
  std::size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  // Tabs in the indentation are for the decoder to judge, on a table.
  if (at < line.size() && line[at] == '\t') return false;
  bool hyphen = false;
  if (content.size() >= 2 && content[0] == '-' && content[1] == ' ') {
    content = trim_spaces(content.substr(2));
    hyphen = true;
  }
  const bool first_line = !hyphen && !s.seen_content && at == 0;
  if (content.back() == ']') {
    // An empty array is an empty list of objects where the frame is
    // wanted from it: the whole document (`[]`, as TOON 4.0 writes a frame
    // without rows and with list columns), or `key: []` named by key.
    std::string_view rest;
    const bool whole = content == "[]" && first_line && !options.key;
    const bool named = options.key && key_of_line(content, key_scratch_, rest) && rest == "[]" &&
                       key_scratch_ == *options.key;
    if (named) s.saw_key = true;
    if (whole || named) found_empty_list(s);
    return whole || named;
  }
  StandardHeader header;
  QuoteProblem problem;
  if (scan_header(content, options.strict, kFieldLevels, header, problem) != HeaderScan::Header) return false;
  if (header.keyed || header.has_fields || !header.inline_values.empty()) return false;
  const bool root = !header.has_key && first_line;
  const bool wanted = options.key ? header.has_key && header.key == *options.key : header.has_key || root;
  if (!wanted) return false;
  if (options.key) s.saw_key = true;
  const std::size_t unit = static_cast<std::size_t>(options.indent_size);
  s.list_pending = true;
  // `key[0]:` with no item below is an empty list: of objects, as far as
  // anyone can tell, only when the frame is wanted from it.
  s.list_may_be_empty = header.length == 0 && (root || options.key);
  s.item_indent = (at / unit + (hyphen ? 2 : 1)) * unit;
  s.list_header.assign(line.data(), line.size());
  s.list_number = number;
  s.list_after_hyphen = hyphen;
  return false;
}

void TabularParser::found_empty_list(Search& s) {
  s.list_pending = false;
  list_header_.clear();
  list_first_item_.clear();
  list_start_ = ListArrayLines();
  layout = Layout::Standard;
  layout_decided = true;
}

bool TabularParser::list_items_follow(Search& s, std::string_view line, std::uint64_t number) {
  const bool empty = s.list_may_be_empty;
  std::size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  bool item = at == s.item_indent && at < line.size() && line[at] == '-' &&
              (at + 1 == line.size() || line[at + 1] == ' ');
  // TOON 4.0 writes one space after the hyphen; the native writer indents
  // an item's first key further, which "auto" leaves to the native rules.
  if (item && format_ == TableFormat::Auto && at + 2 < line.size() && line[at + 2] == ' ') item = false;
  if (!item) {
    // Whatever comes next belongs to something else.
    if (empty) found_empty_list(s);
    s.list_pending = false;
    return empty;
  }
  s.list_pending = false;
  std::string_view rest = trim_spaces(line.substr(at + 1));
  // An object item: a bare hyphen, or a first field on the hyphen's line
  // (`- id: 1`, `- tags[2]: a,b`); not a primitive or an array.
  bool object = rest.empty();
  if (!object && rest != "[]") {
    StandardHeader header;
    QuoteProblem problem;
    const HeaderScan scan = scan_header(rest, options.strict, kFieldLevels, header, problem);
    if (scan == HeaderScan::Header) {
      object = header.has_key;
    } else {
      object = find_unquoted(rest, ':') != std::string_view::npos;
    }
  }
  if (!object) return false;
  list_header_ = std::move(s.list_header);
  list_first_item_.assign(line.data(), line.size());
  ListArrayLines start;
  start.header = list_header_;
  start.header_number = s.list_number;
  start.after_hyphen = s.list_after_hyphen;
  start.first_item = list_first_item_;
  start.first_item_number = number;
  list_start_ = start;
  layout = Layout::Standard;
  layout_decided = true;
  header_line = s.list_number;
  return true;
}

void TabularParser::accept_standard(StandardHeader&& header, std::string_view line, std::uint64_t number,
                                    std::size_t header_offset, std::size_t depth, bool hyphen, bool root) {
  if (options.strict) {
    if (header.field_repeated) {
      fail_at("Duplicate field: " + header.repeated_field, line, number, header_offset + header.repeated_offset);
    }
  }
  layout = Layout::Standard;
  layout_decided = true;
  delimiter = header.delimiter;
  declared_count = header.length;
  header_line = number;
  header_text_.assign(line.data(), line.size());
  length_offset_ = header_offset + header.length_offset;
  scope_ = Scope();
  // Rows stand one level below the header; below a list item's hyphen,
  // whose first field counts one level deeper than the hyphen, two.
  scope_.row_depth = depth + (hyphen ? 2 : 1);
  scope_.keyed = header.keyed;
  scope_.root = root;
  scope_at_header_ = scope_;
  standard_header_ = std::move(header);
  has_standard_header_ = true;
  set_standard_sources();
  plan_columns();
}

}  // namespace wrenfold
