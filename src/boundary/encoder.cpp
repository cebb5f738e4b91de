/*
 * Turns an R value into TOON text in one shared WriteBuffer. encode_value picks a writer by class
 * and type, and the list writers call it again for each child one level deeper. They push a step
 * on path_ before the child and pop it after, so an error thrown below can say where the value
 * sits. Data frames leave this recursion and are written in pieces of rows by RowWriter over
 * FrameColumns. Both paths append to the same buffer, which is emptied into a sink only while
 * write_dataframe has one attached.
 */
#include "boundary/encoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "boundary/frame_columns.h"
#include "boundary/r_data.h"
#include "core/pace.h"
#include "core/parse_error.h"
#include "encoder/format.h"
#include "encoder/row_writer.h"

namespace wrenfold {

namespace {

constexpr std::size_t kInitialCapacity = 1048576;

// Too deep a value is a fault of what is written, not of any document read.
[[noreturn]] void depth_exceeded() { throw EncodeError("Maximum nesting depth exceeded", ""); }

// Date and POSIXct values may be stored as integers (R's NA then means NA).
double numeric_elt(SEXP x, const void* data, R_xlen_t i) {
  // NA_INTEGER is the smallest int, so a plain cast would turn a missing date into day
  // -2147483648.
  if (TYPEOF(x) == INTSXP) {
    int v = static_cast<const int*>(data)[i];
    return v == NA_INTEGER ? NA_REAL : static_cast<double>(v);
  }
  return static_cast<const double*>(data)[i];
}

// Fetched once per vector, before the item loop. numeric_elt reads the type of `x` again to cast
// the pointer back, so both must be given the same `x`.
const void* numeric_data(SEXP x) {
  return TYPEOF(x) == INTSXP ? static_cast<const void*>(int_data(x))
                             : static_cast<const void*>(real_data(x));
}

// A key as R prints it after "$": bare when syntactic enough, in backticks
// otherwise.
void append_path_key(std::string& out, std::string_view key) {
  // A leading digit or underscore, any other ASCII punctuation or an empty key calls for
  // backticks: "a.b" gives $a.b, "2x" gives $`2x` and "" gives $``. Bytes from 0x80 up count as
  // letters, which leaves UTF-8 names bare.
  bool bare = !key.empty() && !(key[0] >= '0' && key[0] <= '9') && key[0] != '_';
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || static_cast<unsigned char>(c) >= 0x80;
    bare = bare && ok;
  }
  out += '$';
  if (bare) {
    out.append(key.data(), key.size());
  } else {
    out += '`';
    out.append(key.data(), key.size());
    out += '`';
  }
}

}  // namespace

Encoder::Encoder(const EncodeOptions& options_) : options(options_), buffer(kInitialCapacity) {}

std::string_view Encoder::encode_to_view(SEXP x) {
  // An earlier call that threw may have left half a document and unpopped steps behind, so both
  // are emptied before the walk starts.
  buffer.clear();
  path_.clear();
  encode_value(x, 0);
  return buffer.view();
}

// Joins the steps in R's own notation, with positions turned 1-based: key "a", then index 2, then
// the element "[2]" gives $a[[3]][2]. For a top-level value the path is empty and only `element`
// remains.
std::string Encoder::where(const std::string& element) const {
  std::string out;
  for (const PathStep& step : path_) {
    if (step.key == nullptr) {
      out += "[[" + std::to_string(step.index + 1) + "]]";
    } else if (step.key == NA_STRING) {
      append_path_key(out, "NA");
    } else {
      with_utf8(step.key, [&](std::string_view key) { append_path_key(out, key); });
    }
  }
  return out + element;
}

void Encoder::fail_non_finite(double x, const std::string& at) const {
  throw EncodeError(non_finite_message(x), at);
}

// Takes 0-based positions and reports 1-based ones: row 2 of column "x" in a frame under $a reads
// `$a: column "x", row 3`. A column without a name is given by its number instead.
void Encoder::fail_frame_cell(const FrameColumns& frame, std::size_t column, std::size_t row,
                              double value) const {
  std::string at = where("");
  if (!at.empty()) at += ": ";
  const TextRef& name = frame.names()[column];
  at += "column ";
  if (name.data == nullptr) {
    at += std::to_string(column + 1);
  } else {
    at += '"';
    at.append(name.data, name.size);
    at += '"';
  }
  at += ", row " + std::to_string(row + 1);
  fail_non_finite(value, at);
}

void Encoder::encode_value(SEXP x, int depth) {
  // The top-level value has depth 0, so depth 1000 is still written and 1001 is refused.
  if (depth > kMaxDepth) depth_exceeded();
  // True at every 4096th value. An atomic vector counts as one value however long it is, and the
  // counter runs on across calls.
  if ((++values_since_pace_ & kPaceMask) == 0) pace();
  if (x == R_NilValue) {
    encode_null();
    return;
  }
  int type = TYPEOF(x);
  // Only classed values pay for the Rf_inherits lookups. These tests must precede the switch,
  // which would write a data frame as a plain list and a Date as bare numbers.
  if (OBJECT(x)) {
    // A value classed "data.frame", "Date" or "POSIXct" whose storage cannot
    // be one goes on through the type dispatch below.
    bool numeric = type == REALSXP || type == INTSXP;
    if (type == VECSXP && Rf_inherits(x, "data.frame")) {
      encode_dataframe_tabular(x, depth);
      return;
    }
    if (numeric && Rf_inherits(x, "Date")) {
      encode_date(x, depth);
      return;
    }
    if (numeric && Rf_inherits(x, "POSIXct")) {
      encode_posixct(x, depth);
      return;
    }
  }
  switch (type) {
    case LGLSXP:
      encode_logical(x);
      break;
    case INTSXP:
      // A factor is recognised by its levels, not by its class. Looking at ATTRIB first spares
      // vectors without attributes the lookup.
      if (ATTRIB(x) != R_NilValue && Rf_getAttrib(x, R_LevelsSymbol) != R_NilValue) {
        encode_factor(x, depth);
      } else {
        encode_integer(x);
      }
      break;
    case REALSXP:
      encode_double(x);
      break;
    case STRSXP:
      encode_string(x);
      break;
    case VECSXP:
      encode_list(x, depth);
      break;
    default:
      encode_null();
      break;
  }
}

void Encoder::write_steps(std::int64_t level) {
  // Besides skipping compact output, this keeps a zero or negative product from reaching the cast,
  // where a negative one would become a huge unsigned count.
  if (!options.pretty || level <= 0 || options.indent <= 0) return;
  buffer.append_repeat(' ', static_cast<std::size_t>(level * options.indent));
}

void Encoder::write_indent(int level) { write_steps(level); }

void Encoder::write_newline() {
  if (options.pretty) buffer.append_char('\n');
}

void Encoder::encode_null() { buffer.append(std::string_view("null")); }

void Encoder::append_int(int value) {
  // The longest int, -2147483648, takes 11 characters. to_chars adds no terminator, so the length
  // comes from the end pointer.
  char text[16];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  buffer.append(text, static_cast<std::size_t>(end - text));
}

void Encoder::append_double(double x, R_xlen_t index) {
  // Has to come before the isfinite test: R's NA is itself a NaN, and strict mode would refuse it.
  if (is_na_real(x)) {
    // R's NA is missing, like NA of every other type; only NaN and the
    // infinities are numbers the layout cannot spell.
    encode_null();
    return;
  }
  if (!std::isfinite(x)) {
    // A scalar is named by its path alone; an element by its position too.
    if (options.strict) fail_non_finite(x, where(index < 0 ? std::string() : "[" + std::to_string(index + 1) + "]"));
    // Reached only when strict is off; NaN and the infinities then become null like NA.
    encode_null();
    return;
  }
  char text[kNumberTextSize];
  buffer.append(text, g17_text(x, true, text));
}

void Encoder::append_string_element(SEXP charsxp) {
  if (charsxp == NA_STRING) {
    encode_null();
    return;
  }
  // The text is copied into the buffer inside the callback, because a translated string does not
  // outlive it.
  with_utf8(charsxp, [&](std::string_view text) { buffer.append_escaped_string(text); });
}

void Encoder::append_key(SEXP charsxp) {
  // A missing name is written as an empty quoted key, though where() prints it as $NA.
  if (charsxp == NA_STRING) {
    buffer.append(std::string_view("\"\""));
    return;
  }
  with_utf8(charsxp, [&](std::string_view key) { append_key_text(key); });
}

void Encoder::append_key_text(std::string_view key) {
  if (key_needs_quotes(key)) {
    buffer.append_escaped_string(key);
  } else {
    buffer.append(key);
  }
}

void Encoder::write_count_header(R_xlen_t n) {
  char count[24];
  auto end = std::to_chars(count, count + sizeof count, static_cast<long long>(n)).ptr;
  buffer.append_char('[');
  buffer.append(count, static_cast<std::size_t>(end - count));
  buffer.append(std::string_view("]:"));
  write_newline();
}

// A single item is written bare, with no header, indentation or line break, so the caller decides
// how its line ends. Any other length gets the header, even zero. In pretty mode with indent 2,
// c(1L, 2L) gives "[2]:", "  - 1" and "  - 2" on three lines.
template <typename Element>
void Encoder::encode_items(R_xlen_t n, int item_level, Element&& element) {
  if (n == 1) {
    element(0);
    return;
  }
  write_count_header(n);
  for (R_xlen_t i = 0; i < n; ++i) {
    write_steps(item_level);
    buffer.append(std::string_view("- "));
    element(i);
    write_newline();
  }
}

// Items of plain atomic vectors are indented by one step whatever the depth.
void Encoder::encode_logical(SEXP x) {
  const int* v = int_data(x);
  encode_items(Rf_xlength(x), 1, [&](R_xlen_t i) {
    // NA_LOGICAL is a non-zero int, so without this test first it would be written as true.
    if (v[i] == NA_LOGICAL) {
      encode_null();
    } else {
      buffer.append(v[i] != 0 ? std::string_view("true") : std::string_view("false"));
    }
  });
}

void Encoder::encode_integer(SEXP x) {
  const int* v = int_data(x);
  encode_items(Rf_xlength(x), 1, [&](R_xlen_t i) {
    if (v[i] == NA_INTEGER) {
      encode_null();
    } else {
      append_int(v[i]);
    }
  });
}

void Encoder::encode_double(SEXP x) {
  const double* v = real_data(x);
  const R_xlen_t n = Rf_xlength(x);
  // Index -1 marks a scalar, whose error then names the path without an element position.
  encode_items(n, 1, [&](R_xlen_t i) { append_double(v[i], n == 1 ? -1 : i); });
}

void Encoder::encode_string(SEXP x) {
  const SEXP* v = string_data(x);
  encode_items(Rf_xlength(x), 1, [&](R_xlen_t i) { append_string_element(v[i]); });
}

void Encoder::encode_list(SEXP x, int depth) {
  R_xlen_t n = Rf_xlength(x);
  SEXP names = Rf_getAttrib(x, R_NamesSymbol);
  // Without a name for each element the list is written by position.
  if (TYPEOF(names) != STRSXP || Rf_xlength(names) != n) {
    encode_vector(x, depth);
    return;
  }
  if (n == 0) return;  // a named empty list leaves no text
  const SEXP* keys = string_data(names);

  auto write_entry = [&](R_xlen_t pos, const std::string_view* sorted_key) {
    // In pretty mode with indent 2, list(a = 1L, b = c(2L, 3L)) gives "a: 1", then "b: " alone on
    // its line, then "[2]:", "  - 2" and "  - 3".
    write_indent(depth);
    if (sorted_key != nullptr) {
      append_key_text(*sorted_key);
    } else {
      append_key(keys[pos]);
    }
    buffer.append(std::string_view(": "));
    SEXP v = list_elt(x, pos);
    int type = TYPEOF(v);
    R_xlen_t length = Rf_xlength(v);
    path_.push_back(PathStep{keys[pos], pos});
    // Containers and multi-element non-character vectors start on the next
    // line; scalars, NULL, character vectors and empty values stay on it,
    // and so does the null of a value the layout cannot express (raw,
    // complex, environment, function, call, formula...): it has no lines of
    // its own to start.
    const bool expressible = type == LGLSXP || type == INTSXP || type == REALSXP || type == VECSXP;
    // Judged by storage type, not class: a factor counts as an integer vector and a data frame as
    // a list of its columns. A list of length 1 therefore starts a new line, while an atomic
    // vector of length 1 stays beside its key.
    bool next_line = expressible && ((type == VECSXP && length >= 1) || length > 1);
    if (next_line) {
      write_newline();
      encode_value(v, depth + 1);
    } else {
      encode_value(v, depth + 1);
      write_newline();
    }
    path_.pop_back();
  };

  if (!options.sort_keys) {
    for (R_xlen_t i = 0; i < n; ++i) write_entry(i, nullptr);
    return;
  }

  // `pos` is the place in the original list; after sorting it still finds the value and the name
  // for the path.
  struct Entry {
    std::string_view key;
    R_xlen_t pos;
  };
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(n));
  // Translated keys need a home of their own; reserved up front so the views
  // into them stay put.
  std::vector<std::string> owned;
  for (R_xlen_t i = 0; i < n; ++i) {
    SEXP k = keys[i];
    if (k == NA_STRING) {
      // A missing name sorts as an empty key, ahead of every non-empty one.
      entries.push_back(Entry{std::string_view(), i});
    } else {
      with_utf8(k, [&](std::string_view key) {
        // When the view points at the CHARSXP's own bytes, the names vector keeps them alive and
        // no copy is needed.
        if (key.data() != R_CHAR(k)) {
          // A translation dies with its R_alloc'd memory: keep a copy.
          if (owned.capacity() == 0) owned.reserve(static_cast<std::size_t>(n));
          // At most n copies are made, so the reserved space is never outgrown. A reallocation
          // would move the strings, and short ones hold their bytes inside the object, leaving
          // earlier views dangling.
          owned.emplace_back(key);
          key = owned.back();
        }
        entries.push_back(Entry{key, i});
      });
    }
  }
  // Stable, so that entries with the same key keep their list order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return less_unsigned(a.key, b.key); });
  for (const Entry& e : entries) write_entry(e.pos, &e.key);
}

// Unlike encode_items, this writes the header for a single element too, so list(1L) gives "[1]:"
// and one item line. Items are indented by one step more than the depth of the list.
void Encoder::encode_vector(SEXP x, int depth) {
  R_xlen_t n = Rf_xlength(x);
  write_count_header(n);
  for (R_xlen_t i = 0; i < n; ++i) {
    write_steps(static_cast<std::int64_t>(depth) + 1);
    buffer.append(std::string_view("- "));
    path_.push_back(PathStep{nullptr, i});
    encode_value(list_elt(x, i), depth + 1);
    path_.pop_back();
    write_newline();
  }
}

void Encoder::check_dataframe(SEXP df) {
  if (TYPEOF(df) != VECSXP) throw std::invalid_argument("data frame must be a list");
  check_table_columns(df, {}, "");
  // Unsuitable columns are refused in either mode; the scan for non-finite doubles matters only
  // when strict would reject them.
  if (!options.strict) return;
  FrameColumns frame(df);
  NonFiniteCell bad{0, 0, 0.0};
  if (RowWriter::find_non_finite(frame.cells(), 0, frame.rows(), bad)) {
    fail_frame_cell(frame, bad.column, bad.row, bad.value);
  }
}

// The columns are not checked here. A caller that wants a refusal before any output is written
// calls check_dataframe first.
void Encoder::write_dataframe(SEXP df, ByteSink& out) {
  if (TYPEOF(df) != VECSXP) throw std::invalid_argument("data frame must be a list");
  buffer.clear();
  path_.clear();
  sink_ = &out;
  // Detaches the sink on an exception as well. A pointer left behind would send the frames of a
  // later encode_to_view to a sink that may be gone.
  struct Detach {
    ByteSink*& sink;
    ~Detach() { sink = nullptr; }
  } detach{sink_};
  FrameColumns frame(df);
  write_frame(frame, 0);
  // Writes what never filled a chunk; for a frame without rows that is the header alone.
  flush_to_sink();
}

void Encoder::flush_to_sink() {
  std::string_view text = buffer.view();
  sink_->write(text.data(), text.size());
  // Cleared only after the write has returned, since `text` points into the buffer. Its size can
  // still be read below because the view carries its own length.
  buffer.clear();
  pace_written(text.size());
}

void Encoder::encode_dataframe_tabular(SEXP df, int depth) {
  check_table_columns(df, {}, where(""));
  FrameColumns frame(df);
  write_frame(frame, depth);
}

void Encoder::write_frame(FrameColumns& frame, int depth) {
  const std::size_t rows = frame.rows();
  char count[24];
  auto end = std::to_chars(count, count + sizeof count, static_cast<unsigned long long>(rows)).ptr;
  buffer.append_char('[');
  buffer.append(count, static_cast<std::size_t>(end - count));
  buffer.append_char(']');
  append_field_list(buffer, frame.names());
  buffer.append_char(':');
  write_newline();

  RowStyle style;
  const std::int64_t row_level = static_cast<std::int64_t>(depth) + 1;
  // Worked out once for all rows: a top-level frame with indent 2 gets 2 spaces, one at depth 1
  // gets 4, and compact output gets none.
  style.indent = options.pretty && options.indent > 0 ? static_cast<std::size_t>(row_level * options.indent) : 0;
  style.pretty = options.pretty;
  style.strict = options.strict;
  const RowWriter writer(style);
  // With 10000 rows the pieces are 0 to 4095, 4096 to 8191 and 8192 to 9999.
  for (std::size_t begin = 0; begin < rows; begin += kRowPiece) {
    const std::size_t stop = std::min(rows, begin + kRowPiece);
    // Must run before write_rows, which reads the cells of the same range.
    frame.load_texts(begin, stop);
    NonFiniteCell bad{0, 0, 0.0};
    // With a sink attached, earlier pieces may already have been written when a bad cell turns up
    // here.
    if (!writer.write_rows(frame.cells(), begin, stop, buffer, bad)) {
      fail_frame_cell(frame, bad.column, bad.row, bad.value);
    }
    // The size is looked at only between pieces, so the buffer can pass kSinkChunk by up to one
    // piece. Either branch paces once, as flush_to_sink does so itself.
    if (sink_ != nullptr && buffer.size() >= kSinkChunk) {
      flush_to_sink();
    } else {
      pace();
    }
  }
}

void Encoder::append_date_text(double days) {
  char text[kNumberTextSize];
  std::size_t size = date_text(days, text);
  // Size 0 means there is no text for this value. It becomes null whatever the strict option says.
  if (size == 0) {
    encode_null();
  } else {
    buffer.append(text, size);
  }
}

void Encoder::append_posixct_text(double seconds) {
  char text[kNumberTextSize];
  std::size_t size = posixct_text(seconds, text);
  if (size == 0) {
    encode_null();
  } else {
    buffer.append(text, size);
  }
}

// Classed vectors indent their items by the depth, unlike plain vectors.
void Encoder::encode_date(SEXP x, int depth) {
  const void* data = numeric_data(x);
  // For an entry of a top-level list the depth is 1, so items get two steps, 4 spaces with indent
  // 2, where those of a plain vector get 2.
  encode_items(Rf_xlength(x), depth + 1,
               [&](R_xlen_t i) { append_date_text(numeric_elt(x, data, i)); });
}

void Encoder::encode_posixct(SEXP x, int depth) {
  const void* data = numeric_data(x);
  encode_items(Rf_xlength(x), depth + 1,
               [&](R_xlen_t i) { append_posixct_text(numeric_elt(x, data, i)); });
}

void Encoder::encode_factor(SEXP x, int depth) {
  const int* codes = int_data(x);
  // Must live until the loop ends, as `level_data` may point into levels that only this holder
  // keeps alive.
  Preserved holder;
  SEXP levels = character_levels(x, holder);
  const SEXP* level_data = levels == R_NilValue ? nullptr : string_data(levels);
  R_xlen_t nlevels = levels == R_NilValue ? 0 : Rf_xlength(levels);
  encode_items(Rf_xlength(x), depth + 1, [&](R_xlen_t i) {
    int code = codes[i];
    // Codes are 1-based. With levels "a" and "b", code 2 gives "b", while 0, 3 and NA give null;
    // without levels nlevels is 0 and every item is null.
    if (code == NA_INTEGER || code < 1 || code > nlevels) {
      encode_null();
    } else {
      append_string_element(level_data[code - 1]);
    }
  });
}

}  // namespace wrenfold
