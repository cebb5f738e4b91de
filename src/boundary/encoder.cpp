#include "boundary/encoder.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "boundary/preserved.h"
#include "boundary/unwind.h"
#include "core/parse_error.h"
#include "encoder/format.h"

namespace wrenfold {

namespace {

constexpr std::size_t kInitialCapacity = 1048576;

// Plain vectors are read straight through their data pointers; an ALTREP
// vector may have to be materialised first, which allocates and can jump.
const int* int_data(SEXP x) {
  if (!ALTREP(x)) return TYPEOF(x) == LGLSXP ? LOGICAL(x) : INTEGER(x);
  return unwind_protect([&]() -> const int* {
    return TYPEOF(x) == LGLSXP ? LOGICAL(x) : INTEGER(x);
  });
}

const double* real_data(SEXP x) {
  if (!ALTREP(x)) return REAL(x);
  return unwind_protect([&]() -> const double* { return REAL(x); });
}

const SEXP* string_data(SEXP x) {
  if (!ALTREP(x)) return STRING_PTR_RO(x);
  return unwind_protect([&] { return STRING_PTR_RO(x); });
}

SEXP list_elt(SEXP x, R_xlen_t i) {
  if (!ALTREP(x)) return VECTOR_ELT(x, i);
  return unwind_protect([&] { return VECTOR_ELT(x, i); });
}

bool is_atomic_type(int type) {
  return type == LGLSXP || type == INTSXP || type == REALSXP || type == CPLXSXP ||
         type == STRSXP || type == RAWSXP;
}

// The levels of a factor as a character vector, or NULL when they cannot be
// read as text (then every element is written as null).
SEXP character_levels(SEXP x, Preserved& holder) {
  SEXP levels = Rf_getAttrib(x, R_LevelsSymbol);
  if (TYPEOF(levels) == STRSXP) return levels;
  if (is_atomic_type(TYPEOF(levels))) {
    return holder.keep_result([levels] { return Rf_coerceVector(levels, STRSXP); });
  }
  return R_NilValue;
}

[[noreturn]] void depth_exceeded() {
  throw ParseError("Maximum nesting depth exceeded", 0, 0, "", "");
}

// Date and POSIXct values may be stored as integers (R's NA then means NA).
double numeric_elt(SEXP x, const void* data, R_xlen_t i) {
  if (TYPEOF(x) == INTSXP) {
    int v = static_cast<const int*>(data)[i];
    return v == NA_INTEGER ? NA_REAL : static_cast<double>(v);
  }
  return static_cast<const double*>(data)[i];
}

const void* numeric_data(SEXP x) {
  return TYPEOF(x) == INTSXP ? static_cast<const void*>(int_data(x))
                             : static_cast<const void*>(real_data(x));
}

}  // namespace

namespace {

bool is_ascii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Calls use(text) with the bytes of a CHARSXP as UTF-8. R never marks an
// ASCII string latin1, so only text with a high byte can need translating
// and most strings skip the question. A translation lives in R_alloc'd
// memory, given back once `use` is done, so that a long vector of latin1
// strings does not pile it up.
template <typename Use>
void with_utf8(SEXP charsxp, Use&& use) {
  std::string_view bytes(R_CHAR(charsxp), static_cast<std::size_t>(LENGTH(charsxp)));
  if (is_ascii(bytes) || Rf_getCharCE(charsxp) != CE_LATIN1) {
    use(bytes);
    return;
  }
  const void* vmax = vmaxget();
  const char* translated = unwind_protect([&] { return Rf_translateCharUTF8(charsxp); });
  use(std::string_view(translated));
  vmaxset(vmax);
}

}  // namespace

Encoder::Encoder(const EncodeOptions& options_) : options(options_), buffer(kInitialCapacity) {}

std::string Encoder::encode(SEXP x) { return std::string(encode_to_view(x)); }

std::string_view Encoder::encode_to_view(SEXP x) {
  buffer.clear();
  encode_value(x, 0);
  return buffer.view();
}

// Both values of the flag write the one tabular layout.
std::string Encoder::encode_dataframe(SEXP df, bool /*flag*/) {
  if (TYPEOF(df) != VECSXP) throw std::invalid_argument("data frame must be a list");
  buffer.clear();
  encode_dataframe_tabular(df, 0);
  return buffer.str();
}

void Encoder::encode_value(SEXP x, int depth) {
  if (depth > kMaxDepth) depth_exceeded();
  if (x == R_NilValue) {
    encode_null();
    return;
  }
  int type = TYPEOF(x);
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
  if (!options.pretty || level <= 0 || options.indent <= 0) return;
  buffer.append_repeat(' ', static_cast<std::size_t>(level * options.indent));
}

void Encoder::write_indent(int level) { write_steps(level); }

void Encoder::write_newline() {
  if (options.pretty) buffer.append_char('\n');
}

void Encoder::write_string(const char* text) { buffer.append(text, std::strlen(text)); }

void Encoder::write_escaped_string(const char* text) {
  buffer.append_escaped_string(std::string_view(text));
}

void Encoder::check_special_double(double x) {
  if (!options.strict) return;
  if (std::isnan(x)) throw ParseError("NaN values not allowed in strict mode", 0, 0, "", "");
  if (std::fabs(x) > DBL_MAX) {
    throw ParseError("Inf/-Inf values not allowed in strict mode", 0, 0, "", "");
  }
}

void Encoder::encode_null() { buffer.append(std::string_view("null")); }

void Encoder::append_int(int value) {
  char text[16];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  buffer.append(text, static_cast<std::size_t>(end - text));
}

void Encoder::append_double_g17(double x, bool add_point_zero) {
  if (!std::isfinite(x)) {
    check_special_double(x);
    encode_null();
    return;
  }
  char text[40];
  buffer.append(text, g17_text(x, add_point_zero, text));
}

std::string Encoder::format_double(double x) {
  if (!std::isfinite(x)) {
    check_special_double(x);
    return "null";
  }
  char text[40];
  return std::string(text, g17_text(x, true, text));
}

void Encoder::append_string_element(SEXP charsxp) {
  if (charsxp == NA_STRING) {
    encode_null();
    return;
  }
  with_utf8(charsxp, [&](std::string_view text) { buffer.append_escaped_string(text); });
}

void Encoder::append_key(SEXP charsxp) {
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

void Encoder::append_count(R_xlen_t n) {
  char count[24];
  auto end = std::to_chars(count, count + sizeof count, static_cast<long long>(n)).ptr;
  buffer.append_char('[');
  buffer.append(count, static_cast<std::size_t>(end - count));
}

void Encoder::write_count_header(R_xlen_t n) {
  append_count(n);
  buffer.append(std::string_view("]:"));
  write_newline();
}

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
  encode_items(Rf_xlength(x), 1, [&](R_xlen_t i) { append_double_g17(v[i], true); });
}

void Encoder::encode_string(SEXP x) {
  const SEXP* v = string_data(x);
  encode_items(Rf_xlength(x), 1, [&](R_xlen_t i) { append_string_element(v[i]); });
}

void Encoder::encode_list(SEXP x, int depth) {
  R_xlen_t n = Rf_xlength(x);
  SEXP names = Rf_getAttrib(x, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP || Rf_xlength(names) != n) {
    encode_vector(x, depth);
    return;
  }
  if (n == 0) return;  // a named empty list leaves no text
  const SEXP* keys = string_data(names);

  auto write_entry = [&](R_xlen_t pos, const std::string_view* sorted_key) {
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
    // Containers and multi-element non-character vectors start on the next
    // line; scalars, NULL, character vectors and empty values stay on it.
    bool next_line = (type == VECSXP && length >= 1) || (length > 1 && type != STRSXP);
    if (next_line) {
      write_newline();
      encode_value(v, depth + 1);
    } else {
      encode_value(v, depth + 1);
      write_newline();
    }
  };

  if (!options.sort_keys) {
    for (R_xlen_t i = 0; i < n; ++i) write_entry(i, nullptr);
    return;
  }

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
      entries.push_back(Entry{std::string_view(), i});
    } else {
      with_utf8(k, [&](std::string_view key) {
        if (key.data() != R_CHAR(k)) {
          // A translation dies with its R_alloc'd memory: keep a copy.
          if (owned.capacity() == 0) owned.reserve(static_cast<std::size_t>(n));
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

void Encoder::encode_vector(SEXP x, int depth) {
  R_xlen_t n = Rf_xlength(x);
  write_count_header(n);
  for (R_xlen_t i = 0; i < n; ++i) {
    write_steps(static_cast<std::int64_t>(depth) + 1);
    buffer.append(std::string_view("- "));
    encode_value(list_elt(x, i), depth + 1);
    write_newline();
  }
}

void Encoder::encode_dataframe_rows(SEXP df, int depth) { encode_dataframe_tabular(df, depth); }

void Encoder::check_dataframe(SEXP df) {
  if (TYPEOF(df) != VECSXP) throw std::invalid_argument("data frame must be a list");
  R_xlen_t ncol = Rf_xlength(df);
  SEXP names = Rf_getAttrib(df, R_NamesSymbol);
  R_xlen_t nnames = TYPEOF(names) == STRSXP ? Rf_xlength(names) : 0;
  const SEXP* name_data = nnames > 0 ? string_data(names) : nullptr;
  for (R_xlen_t j = 0; j < ncol && j < nnames; ++j) {
    if (name_data[j] == NA_STRING) continue;
    with_utf8(name_data[j], [&](std::string_view name) { check_column_name(name, j); });
  }
  if (!options.strict || ncol == 0) return;
  // The first non-finite double cell in row order decides the message, as it
  // would while writing.
  R_xlen_t nrow = Rf_xlength(list_elt(df, 0));
  std::vector<std::pair<const double*, R_xlen_t>> doubles;
  for (R_xlen_t j = 0; j < ncol; ++j) {
    SEXP col = list_elt(df, j);
    if (TYPEOF(col) == REALSXP) doubles.emplace_back(real_data(col), Rf_xlength(col));
  }
  if (doubles.empty()) return;
  for (R_xlen_t i = 0; i < nrow; ++i) {
    for (const auto& [values, length] : doubles) {
      if (i < length && !std::isfinite(values[i])) check_special_double(values[i]);
    }
  }
}

void Encoder::write_dataframe(SEXP df, ByteSink& out) {
  buffer.clear();
  sink_ = &out;
  struct Detach {
    ByteSink*& sink;
    ~Detach() { sink = nullptr; }
  } detach{sink_};
  encode_dataframe_tabular(df, 0);
  flush_to_sink();
}

void Encoder::flush_to_sink() {
  std::string_view text = buffer.view();
  sink_->write(text.data(), text.size());
  buffer.clear();
}

void Encoder::check_column_name(std::string_view name, R_xlen_t j) {
  // The header has no quoting, so a line break would end it early.
  if (name.find_first_of("\r\n") != std::string_view::npos) {
    throw std::invalid_argument("column name " + std::to_string(j + 1) +
                                " holds a line break, which a tabular header cannot carry");
  }
}

void Encoder::encode_dataframe_tabular(SEXP df, int depth) {
  R_xlen_t ncol = Rf_xlength(df);
  R_xlen_t nrow = ncol == 0 ? 0 : Rf_xlength(list_elt(df, 0));

  // Header: names raw, NA or missing names contributing only separators.
  SEXP names = Rf_getAttrib(df, R_NamesSymbol);
  R_xlen_t nnames = TYPEOF(names) == STRSXP ? Rf_xlength(names) : 0;
  const SEXP* name_data = nnames > 0 ? string_data(names) : nullptr;
  append_count(nrow);
  buffer.append(std::string_view("]{"));
  for (R_xlen_t j = 0; j < ncol; ++j) {
    if (j > 0) buffer.append_char(',');
    if (j >= nnames || name_data[j] == NA_STRING) continue;
    with_utf8(name_data[j], [&](std::string_view name) {
      check_column_name(name, j);
      buffer.append(name);
    });
  }
  buffer.append(std::string_view("}:"));
  write_newline();

  enum class Kind { Logical, Integer, Factor, Double, Character, Other };
  struct Column {
    Kind kind = Kind::Other;
    R_xlen_t length = 0;
    const int* ints = nullptr;
    const double* reals = nullptr;
    const SEXP* strings = nullptr;
    const SEXP* levels = nullptr;
    R_xlen_t nlevels = 0;
  };
  std::vector<Column> columns(static_cast<std::size_t>(ncol));
  std::vector<Preserved> holders(static_cast<std::size_t>(ncol));
  for (R_xlen_t j = 0; j < ncol; ++j) {
    SEXP col = list_elt(df, j);
    Column& c = columns[static_cast<std::size_t>(j)];
    switch (TYPEOF(col)) {
      case LGLSXP:
        c.kind = Kind::Logical;
        c.ints = int_data(col);
        break;
      case INTSXP:
        c.ints = int_data(col);
        if (ATTRIB(col) != R_NilValue && Rf_getAttrib(col, R_LevelsSymbol) != R_NilValue) {
          c.kind = Kind::Factor;
          SEXP levels = character_levels(col, holders[static_cast<std::size_t>(j)]);
          if (levels != R_NilValue) {
            c.levels = string_data(levels);
            c.nlevels = Rf_xlength(levels);
          }
        } else {
          c.kind = Kind::Integer;
        }
        break;
      case REALSXP:
        c.kind = Kind::Double;
        c.reals = real_data(col);
        break;
      case STRSXP:
        c.kind = Kind::Character;
        c.strings = string_data(col);
        break;
      default:
        break;
    }
    // Cells past a short column's end are written as null.
    c.length = c.kind == Kind::Other ? 0 : Rf_xlength(col);
  }

  const std::int64_t row_level = static_cast<std::int64_t>(depth) + 1;
  for (R_xlen_t i = 0; i < nrow; ++i) {
    if (sink_ != nullptr && buffer.size() >= kSinkChunk) flush_to_sink();
    write_steps(row_level);
    for (R_xlen_t j = 0; j < ncol; ++j) {
      if (j > 0) buffer.append(std::string_view(", "));
      const Column& c = columns[static_cast<std::size_t>(j)];
      if (i >= c.length) {
        encode_null();
        continue;
      }
      switch (c.kind) {
        case Kind::Logical:
          if (c.ints[i] == NA_LOGICAL) {
            encode_null();
          } else {
            buffer.append(c.ints[i] != 0 ? std::string_view("true") : std::string_view("false"));
          }
          break;
        case Kind::Integer:
          if (c.ints[i] == NA_INTEGER) {
            encode_null();
          } else {
            append_int(c.ints[i]);
          }
          break;
        case Kind::Factor: {
          int code = c.ints[i];
          if (code == NA_INTEGER || code < 1 || code > c.nlevels) {
            encode_null();
          } else {
            append_string_element(c.levels[code - 1]);
          }
          break;
        }
        case Kind::Double:
          append_double_g17(c.reals[i], false);
          break;
        case Kind::Character:
          append_string_element(c.strings[i]);
          break;
        case Kind::Other:
          encode_null();
          break;
      }
    }
    write_newline();
  }
}

void Encoder::append_date_text(double days) {
  char text[24];
  std::size_t size = date_text(days, text);
  if (size == 0) {
    encode_null();
  } else {
    buffer.append(text, size);
  }
}

void Encoder::append_posixct_text(double seconds) {
  char text[32];
  std::size_t size = posixct_text(seconds, text);
  if (size == 0) {
    encode_null();
  } else {
    buffer.append(text, size);
  }
}

std::string Encoder::format_date(double x) {
  char text[24];
  std::size_t size = date_text(x, text);
  return size == 0 ? std::string("null") : std::string(text, size);
}

std::string Encoder::format_posixct(double x) {
  char text[32];
  std::size_t size = posixct_text(x, text);
  return size == 0 ? std::string("null") : std::string(text, size);
}

// Classed vectors indent their items by the depth, unlike plain vectors.
void Encoder::encode_date(SEXP x, int depth) {
  const void* data = numeric_data(x);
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
  Preserved holder;
  SEXP levels = character_levels(x, holder);
  const SEXP* level_data = levels == R_NilValue ? nullptr : string_data(levels);
  R_xlen_t nlevels = levels == R_NilValue ? 0 : Rf_xlength(levels);
  encode_items(Rf_xlength(x), depth + 1, [&](R_xlen_t i) {
    int code = codes[i];
    if (code == NA_INTEGER || code < 1 || code > nlevels) {
      encode_null();
    } else {
      append_string_element(level_data[code - 1]);
    }
  });
}

}  // namespace wrenfold
