#include "boundary/r_to_node.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/preserved.h"
#include "boundary/r_data.h"
#include "boundary/unwind.h"
#include "core/pace.h"
#include "core/parse_error.h"
#include "core/utf8.h"
#include "encoder/format.h"
#include "encoder/standard_encoder.h"
#include "encoder/standard_format.h"

namespace wrenfold {

namespace {

using NodePtr = std::shared_ptr<Node>;

// Too deep a value is a fault of what is written, not of any document read.
[[noreturn]] void depth_exceeded() { throw EncodeError("Maximum nesting depth exceeded", ""); }

void check_depth(int depth) {
  if (depth > kStandardMaxDepth) depth_exceeded();
}

bool is_atomic_type(int type) {
  return type == LGLSXP || type == INTSXP || type == REALSXP || type == CPLXSXP ||
         type == STRSXP || type == RAWSXP;
}

// Strings and names as UTF-8 (latin1 translated, "bytes" as they are); a
// missing (NA) name is the empty key, as in the native layout.
// Text that is not UTF-8 would be written as bytes the readers refuse. The
// mapper does not keep its path: invalid_text_error() finds it once an
// InvalidText is thrown.

NodePtr string_node(SEXP charsxp) {
  NodePtr node;
  with_utf8(charsxp, [&](std::string_view text) {
    if (!is_valid_utf8(text)) throw InvalidText{};
    node = Node::make_string(text);
  });
  return node;
}

std::string key_text(const SEXP* names, R_xlen_t i) {
  SEXP name = names[i];
  if (name == NA_STRING) return std::string();
  std::string key;
  with_utf8(name, [&](std::string_view text) {
    if (!is_valid_utf8(text)) throw InvalidText{};
    key.assign(text.data(), text.size());
  });
  return key;
}

bool invalid_text(SEXP charsxp) {
  if (charsxp == NA_STRING) return false;
  bool bad = false;
  with_utf8(charsxp, [&](std::string_view text) { bad = !is_valid_utf8(text); });
  return bad;
}

// The path (as the native encoder's errors write it: $key, [[i]], [i]) of
// the first text in `x` that is not UTF-8, appended to `path`.
bool find_invalid_text(SEXP x, std::string& path, int depth) {
  if (depth > kStandardMaxDepth) return false;
  const int type = TYPEOF(x);
  if (type == STRSXP) {
    const SEXP* data = string_data(x);
    for (R_xlen_t i = 0, n = Rf_xlength(x); i < n; ++i) {
      if (invalid_text(data[i])) {
        path += "[" + std::to_string(i + 1) + "]";
        return true;
      }
    }
    return false;
  }
  if (type == INTSXP) {
    SEXP levels = Rf_getAttrib(x, R_LevelsSymbol);
    if (TYPEOF(levels) != STRSXP || !find_invalid_text(levels, path, depth + 1)) return false;
    path.insert(path.rfind('['), " level ");
    return true;
  }
  if (type != VECSXP) return false;
  SEXP names = Rf_getAttrib(x, R_NamesSymbol);
  const R_xlen_t n = Rf_xlength(x);
  const SEXP* keys = TYPEOF(names) == STRSXP && Rf_xlength(names) == n ? string_data(names) : nullptr;
  for (R_xlen_t i = 0; i < n; ++i) {
    const std::size_t mark = path.size();
    const bool bad_key = keys != nullptr && invalid_text(keys[i]);
    if (keys != nullptr && keys[i] != NA_STRING && !bad_key) {
      with_utf8(keys[i], [&](std::string_view key) {
        path += "$";
        path.append(key.data(), key.size());
      });
    } else {
      path += "[[" + std::to_string(i + 1) + "]]";
    }
    if (bad_key) {
      path += " (its name)";
      return true;
    }
    if (find_invalid_text(list_elt(x, i), path, depth + 1)) return true;
    path.resize(mark);
  }
  return false;
}

NodePtr date_node(double days) {
  char text[kNumberTextSize];
  const std::size_t size = standard_date_text(days, text);
  return size == 0 ? Node::make_null() : Node::make_string(std::string_view(text, size));
}

NodePtr datetime_node(double seconds) {
  char text[kNumberTextSize];
  const std::size_t size = standard_datetime_text(seconds, text);
  return size == 0 ? Node::make_null() : Node::make_string(std::string_view(text, size));
}

SEXP as_posixct(SEXP x, Preserved& holder) {
  return holder.keep_result([x] {
    SEXP call = PROTECT(Rf_lang2(Rf_install("as.POSIXct"), x));
    SEXP out = Rf_eval(call, R_BaseEnv);
    UNPROTECT(1);
    return out;
  });
}

// How the elements of one R vector read as nodes: the vector's kind and data
// pointers, looked up once for all its elements.
struct Reader {
  enum class Kind {
    Null,
    Logical,
    Integer,
    Integer64,
    Double,
    String,
    Factor,
    Date,
    DateTime,
    List,
    Frame,
    MatrixRows,
  };
  Kind kind = Kind::Null;
  R_xlen_t length = 0;
  SEXP x = R_NilValue;
  const int* ints = nullptr;
  const double* reals = nullptr;
  const SEXP* strings = nullptr;
  R_xlen_t nlevels = 0;
  // Levels coerced to text, or a POSIXlt converted to POSIXct.
  std::unique_ptr<Preserved> kept;
  // A data frame: its columns and their keys. A matrix column: the flat
  // vector in `columns[0]`, read a row at a time.
  std::vector<std::unique_ptr<Reader>> columns;
  std::vector<std::string> keys;
  R_xlen_t ncol = 0;
};

// Whether dimensions describe exactly `length` elements; anything else is
// read as a plain vector rather than trusted for indexing.
bool dims_fit(SEXP dim, R_xlen_t length) {
  const int* d = int_data(dim);
  R_xlen_t product = 1;
  for (R_xlen_t i = 0; i < Rf_xlength(dim); ++i) {
    if (d[i] == NA_INTEGER || d[i] < 0) return false;
    if (d[i] != 0 && product > R_XLEN_T_MAX / d[i]) return false;
    product *= d[i];
  }
  return product == length;
}

class Mapper {
 public:
  // Values mapped, for pacing the work.
  std::uint64_t paced_ = 0;
  friend class RItems;

  // The named list `x` as an object whose fields marked in `skip` are left
  // null (their values are written from elsewhere).
  NodePtr object_except(SEXP x, const std::vector<std::unique_ptr<ArraySource>>& skip) {
    const R_xlen_t n = Rf_xlength(x);
    const SEXP* name_data = string_data(attribute(x, R_NamesSymbol));
    NodePtr node = Node::make_object();
    node->object_entries.reserve(static_cast<std::size_t>(n));
    for (R_xlen_t i = 0; i < n; ++i) {
      NodePtr v = skip[static_cast<std::size_t>(i)] ? Node::make_null() : value(list_elt(x, i), 1);
      node->object_entries.emplace_back(key_text(name_data, i), std::move(v));
    }
    return node;
  }

  NodePtr value(SEXP x, int depth) {
    if ((++paced_ & 4095) == 0) pace();
    if (x == R_NilValue) return Node::make_null();
    const int type = TYPEOF(x);
    if (type == VECSXP) {
      if (OBJECT(x)) {
        if (Rf_inherits(x, "data.frame")) {
          Reader frame;
          open(frame, x, depth);
          return rows(frame, depth);
        }
        if (Rf_inherits(x, "POSIXlt")) {
          Preserved holder;
          SEXP converted = as_posixct(x, holder);
          if (TYPEOF(converted) == VECSXP) return Node::make_null();
          return value(converted, depth);
        }
      }
      return list(x, depth);
    }
    if (type != LGLSXP && type != INTSXP && type != REALSXP && type != STRSXP) {
      // Raw, complex, functions, environments, symbols, S4 objects...
      return Node::make_null();
    }
    Reader reader;
    open(reader, x, depth);
    SEXP dim = attribute(x, R_DimSymbol);
    if (TYPEOF(dim) == INTSXP && Rf_xlength(dim) >= 2 && dims_fit(dim, reader.length)) {
      return dims_level(reader, int_data(dim), static_cast<int>(Rf_xlength(dim)), 0, 0, 1, depth);
    }
    if (reader.length == 1 && !Rf_inherits(x, "AsIs")) return element(reader, 0, depth);
    check_depth(depth);
    NodePtr array = Node::make_array();
    array->array_items.reserve(static_cast<std::size_t>(reader.length));
    for (R_xlen_t i = 0; i < reader.length; ++i) {
      array->array_items.push_back(element(reader, i, depth + 1));
    }
    return array;
  }

 private:
  // A list that carries names is an object, whatever the names hold (a
  // JSON object read into R keeps its empty keys as empty names); a list
  // without them is an array.
  NodePtr list(SEXP x, int depth) {
    check_depth(depth);
    const R_xlen_t n = Rf_xlength(x);
    SEXP names = attribute(x, R_NamesSymbol);
    const bool object = TYPEOF(names) == STRSXP && Rf_xlength(names) == n;
    const SEXP* name_data = object ? string_data(names) : nullptr;
    if (object) {
      NodePtr node = Node::make_object();
      node->object_entries.reserve(static_cast<std::size_t>(n));
      for (R_xlen_t i = 0; i < n; ++i) {
        node->object_entries.emplace_back(key_text(name_data, i), value(list_elt(x, i), depth + 1));
      }
      return node;
    }
    NodePtr node = Node::make_array();
    node->array_items.reserve(static_cast<std::size_t>(n));
    for (R_xlen_t i = 0; i < n; ++i) node->array_items.push_back(value(list_elt(x, i), depth + 1));
    return node;
  }

  // Sets `r` up to read the elements of `x`, whose container stands at
  // `depth`.
  void open(Reader& r, SEXP x, int depth) {
    int type = TYPEOF(x);
    if (type == VECSXP && OBJECT(x) && Rf_inherits(x, "POSIXlt")) {
      r.kept = std::make_unique<Preserved>();
      x = as_posixct(x, *r.kept);
      type = TYPEOF(x);
      if (type == VECSXP) return;  // not converted: every element is null
    }
    r.x = x;
    const bool numeric = type == INTSXP || type == REALSXP;
    if (type == VECSXP) {
      if (OBJECT(x) && Rf_inherits(x, "data.frame")) {
        open_frame(r, x, depth);
      } else {
        r.kind = Reader::Kind::List;
        r.length = Rf_xlength(x);
      }
      return;
    }
    if (!numeric && type != LGLSXP && type != STRSXP) return;
    r.length = Rf_xlength(x);
    if (type == INTSXP && attribute(x, R_LevelsSymbol) != R_NilValue) {
      open_factor(r, x);
    } else if (numeric && OBJECT(x) && Rf_inherits(x, "Date")) {
      r.kind = Reader::Kind::Date;
    } else if (numeric && OBJECT(x) && Rf_inherits(x, "POSIXct")) {
      r.kind = Reader::Kind::DateTime;
    } else if (type == REALSXP && OBJECT(x) && Rf_inherits(x, "integer64")) {
      r.kind = Reader::Kind::Integer64;
    } else if (type == LGLSXP) {
      r.kind = Reader::Kind::Logical;
    } else if (type == INTSXP) {
      r.kind = Reader::Kind::Integer;
    } else if (type == REALSXP) {
      r.kind = Reader::Kind::Double;
    } else {
      r.kind = Reader::Kind::String;
      r.strings = string_data(x);
    }
    if (type == INTSXP || type == LGLSXP) r.ints = int_data(x);
    if (type == REALSXP) r.reals = real_data(x);
  }

  void open_factor(Reader& r, SEXP x) {
    r.kind = Reader::Kind::Factor;
    SEXP levels = attribute(x, R_LevelsSymbol);
    if (TYPEOF(levels) != STRSXP) {
      // Levels that are not text are written as R would print them; levels
      // that cannot be text leave every element null.
      if (!is_atomic_type(TYPEOF(levels))) {
        r.kind = Reader::Kind::Null;
        return;
      }
      r.kept = std::make_unique<Preserved>();
      levels = r.kept->keep_result([levels] { return Rf_coerceVector(levels, STRSXP); });
    }
    r.strings = string_data(levels);
    r.nlevels = Rf_xlength(levels);
  }

  void open_frame(Reader& r, SEXP df, int depth) {
    check_depth(depth);
    r.kind = Reader::Kind::Frame;
    r.ncol = Rf_xlength(df);
    r.length = frame_rows(df);
    SEXP names = attribute(df, R_NamesSymbol);
    const bool named = TYPEOF(names) == STRSXP && Rf_xlength(names) == r.ncol;
    const SEXP* name_data = named ? string_data(names) : nullptr;
    r.columns.reserve(static_cast<std::size_t>(r.ncol));
    r.keys.reserve(static_cast<std::size_t>(r.ncol));
    for (R_xlen_t j = 0; j < r.ncol; ++j) {
      r.keys.push_back(named ? key_text(name_data, j) : std::string());
      SEXP col = list_elt(df, j);
      auto column = std::make_unique<Reader>();
      SEXP dim = attribute(col, R_DimSymbol);
      if (is_atomic_type(TYPEOF(col)) && TYPEOF(dim) == INTSXP && Rf_xlength(dim) == 2 &&
          dims_fit(dim, Rf_xlength(col))) {
        // A matrix column gives each row one row of the matrix.
        const int* d = int_data(dim);
        column->kind = Reader::Kind::MatrixRows;
        column->length = d[0];
        column->ncol = d[1];
        auto flat = std::make_unique<Reader>();
        open(*flat, col, depth + 2);
        column->columns.push_back(std::move(flat));
      } else {
        // Cells stand two levels below the frame: in a row, in the array.
        open(*column, col, depth + 1);
      }
      r.columns.push_back(std::move(column));
    }
  }

  // The rows of a data frame as an array of objects.
  NodePtr rows(const Reader& frame, int depth) {
    check_depth(depth);
    NodePtr array = Node::make_array();
    array->array_items.reserve(static_cast<std::size_t>(frame.length));
    for (R_xlen_t i = 0; i < frame.length; ++i) array->array_items.push_back(row(frame, i, depth + 1));
    return array;
  }

  NodePtr row(const Reader& frame, R_xlen_t i, int depth) {
    check_depth(depth);
    NodePtr object = Node::make_object();
    object->object_entries.reserve(frame.columns.size());
    for (std::size_t j = 0; j < frame.columns.size(); ++j) {
      const Reader& column = *frame.columns[j];
      // A cell past a short column's end is missing.
      NodePtr cell = i < column.length ? element(column, i, depth + 1) : Node::make_null();
      object->object_entries.emplace_back(frame.keys[j], std::move(cell));
    }
    return object;
  }

  NodePtr element(const Reader& r, R_xlen_t i, int depth) {
    switch (r.kind) {
      case Reader::Kind::Logical: {
        int v = r.ints[i];
        return v == NA_LOGICAL ? Node::make_null() : Node::make_bool(v != 0);
      }
      case Reader::Kind::Integer: {
        int v = r.ints[i];
        return v == NA_INTEGER ? Node::make_null() : Node::make_int(v);
      }
      case Reader::Kind::Integer64: {
        // The class keeps 64-bit integers in the bits of doubles; the
        // smallest one stands for NA.
        std::int64_t v;
        std::memcpy(&v, &r.reals[i], sizeof v);
        return v == INT64_MIN ? Node::make_null() : Node::make_int(v);
      }
      case Reader::Kind::Double: {
        double v = r.reals[i];
        return std::isfinite(v) ? Node::make_double(v) : Node::make_null();
      }
      case Reader::Kind::String: {
        SEXP s = r.strings[i];
        return s == NA_STRING ? Node::make_null() : string_node(s);
      }
      case Reader::Kind::Factor: {
        int code = r.ints[i];
        if (code == NA_INTEGER || code < 1 || code > r.nlevels) return Node::make_null();
        SEXP level = r.strings[code - 1];
        return level == NA_STRING ? Node::make_null() : string_node(level);
      }
      case Reader::Kind::Date:
        return date_node(number(r, i));
      case Reader::Kind::DateTime:
        return datetime_node(number(r, i));
      case Reader::Kind::List:
        return value(list_elt(r.x, i), depth);
      case Reader::Kind::Frame:
        return row(r, i, depth);
      case Reader::Kind::MatrixRows: {
        check_depth(depth);
        const Reader& flat = *r.columns[0];
        NodePtr array = Node::make_array();
        array->array_items.reserve(static_cast<std::size_t>(r.ncol));
        for (R_xlen_t j = 0; j < r.ncol; ++j) {
          array->array_items.push_back(element(flat, i + j * r.length, depth + 1));
        }
        return array;
      }
      case Reader::Kind::Null:
        break;
    }
    return Node::make_null();
  }

  // Dates and date-times may be stored as integers (R's NA then means NA).
  static double number(const Reader& r, R_xlen_t i) {
    if (r.ints != nullptr) return r.ints[i] == NA_INTEGER ? NA_REAL : r.ints[i];
    return r.reals[i];
  }

  // An array with dimensions d[0] x d[1] x ...: nested arrays, the first
  // index outermost, so that a matrix is an array of its rows.
  NodePtr dims_level(const Reader& r, const int* d, int k, int level, R_xlen_t base,
                     R_xlen_t stride, int depth) {
    check_depth(depth);
    NodePtr array = Node::make_array();
    const R_xlen_t n = d[level] < 0 ? 0 : d[level];
    array->array_items.reserve(static_cast<std::size_t>(n));
    for (R_xlen_t i = 0; i < n; ++i) {
      R_xlen_t at = base + i * stride;
      array->array_items.push_back(level == k - 1 ? element(r, at, depth + 1)
                                                  : dims_level(r, d, k, level + 1, at,
                                                               stride * d[level], depth + 1));
    }
    return array;
  }
};

// The items of an array of the JSON model, one tree at a time.
class RItems : public ArraySource {
 public:
  enum class Kind { List, Rows, Elements };

  RItems(SEXP x, Kind kind, int depth) : x_(x), kind_(kind), depth_(depth) {
    check_depth(depth);
    if (kind == Kind::List) {
      size_ = static_cast<std::size_t>(Rf_xlength(x));
    } else {
      mapper_.open(reader_, x, depth);
      size_ = static_cast<std::size_t>(reader_.length);
    }
  }

  std::size_t size() const override { return size_; }

  std::shared_ptr<Node> item(std::size_t i) override {
    const R_xlen_t at = static_cast<R_xlen_t>(i);
    switch (kind_) {
      case Kind::List: return mapper_.value(list_elt(x_, at), depth_ + 1);
      case Kind::Rows: return mapper_.row(reader_, at, depth_ + 1);
      case Kind::Elements: return mapper_.element(reader_, at, depth_ + 1);
    }
    return Node::make_null();
  }

 private:
  SEXP x_;
  Kind kind_;
  int depth_;
  Mapper mapper_;
  Reader reader_;
  std::size_t size_ = 0;
};

}  // namespace

EncodeError invalid_text_error(SEXP root) {
  std::string path;
  find_invalid_text(root, path, 0);
  return EncodeError("Invalid UTF-8: TOON 4.0 text must be UTF-8", path);
}

std::shared_ptr<Node> r_to_node(SEXP x) {
  try {
    Mapper mapper;
    return mapper.value(x, 0);
  } catch (const InvalidText&) {
    // The mapper's partial tree is gone by now.
    throw invalid_text_error(x);
  }
}

std::shared_ptr<Node> r_to_node_fields(SEXP x, const std::vector<std::unique_ptr<ArraySource>>& skip) {
  Mapper mapper;
  return mapper.object_except(x, skip);
}

std::unique_ptr<ArraySource> r_items(SEXP x, int depth) {
  const int type = TYPEOF(x);
  if (type == VECSXP) {
    if (OBJECT(x)) {
      if (Rf_inherits(x, "data.frame")) return std::make_unique<RItems>(x, RItems::Kind::Rows, depth);
      // A POSIXlt is converted first, by r_to_node().
      if (Rf_inherits(x, "POSIXlt")) return nullptr;
    }
    SEXP names = attribute(x, R_NamesSymbol);
    if (TYPEOF(names) == STRSXP && Rf_xlength(names) == Rf_xlength(x)) return nullptr;
    return std::make_unique<RItems>(x, RItems::Kind::List, depth);
  }
  if (type != LGLSXP && type != INTSXP && type != REALSXP && type != STRSXP) return nullptr;
  // Arrays of arrays (matrices) and scalars are made whole.
  if (attribute(x, R_DimSymbol) != R_NilValue) return nullptr;
  if (Rf_xlength(x) == 1 && !Rf_inherits(x, "AsIs")) return nullptr;
  return std::make_unique<RItems>(x, RItems::Kind::Elements, depth);
}

}  // namespace wrenfold
