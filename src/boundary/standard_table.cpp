#include "boundary/standard_table.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "boundary/r_data.h"
#include "boundary/r_to_node.h"
#include "core/pace.h"
#include "encoder/row_writer.h"

namespace wrenfold {

namespace {

// Rows per piece: enough to make the per-piece work vanish, few enough that
// the text of a piece stays small.
constexpr std::size_t kPiece = 4096;

// Whether every column is a plain vector of the frame's length whose cells
// the row writer writes as the JSON model does.
bool plain_columns(SEXP df, R_xlen_t rows) {
  const R_xlen_t ncol = Rf_xlength(df);
  SEXP names = attribute(df, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP || Rf_xlength(names) != ncol) return false;
  for (R_xlen_t j = 0; j < ncol; ++j) {
    SEXP col = list_elt(df, j);
    const int type = TYPEOF(col);
    if (type != LGLSXP && type != INTSXP && type != REALSXP && type != STRSXP) return false;
    if (Rf_xlength(col) != rows || attribute(col, R_DimSymbol) != R_NilValue) return false;
    // bit64's integers are doubles to the row writer, whole numbers to the
    // JSON model.
    if (type == REALSXP && OBJECT(col) && Rf_inherits(col, "integer64")) return false;
  }
  return true;
}

// A repeated name would make a header with a repeated field, which the JSON
// model's writer refuses as a table.
bool distinct(const std::vector<TextRef>& names) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(names.size());
  for (const TextRef& name : names) {
    const std::string_view key = name.data == nullptr ? std::string_view() : std::string_view(name.data, name.size);
    if (!seen.insert(key).second) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<FrameColumns> standard_table_columns(SEXP df, bool empty_header) {
  if (TYPEOF(df) != VECSXP || !OBJECT(df) || !Rf_inherits(df, "data.frame")) return nullptr;
  const R_xlen_t rows = frame_rows(df);
  if (Rf_xlength(df) == 0 || (rows == 0 && !empty_header) || !plain_columns(df, rows)) return nullptr;
  auto frame = std::make_unique<FrameColumns>(df, std::vector<R_xlen_t>{}, true);
  if (!distinct(frame->names())) return nullptr;
  return frame;
}

void write_standard_table(FrameColumns& frame, const StandardEncodeOptions& options, WriteBuffer& out,
                          ByteSink* sink) {
  const std::size_t rows = frame.rows();
  append_standard_table_header(out, rows, frame.names(), options.delimiter);
  RowStyle style;
  style.standard = true;
  style.delimiter = options.delimiter;
  style.indent = static_cast<std::size_t>(options.indent);
  const RowWriter writer(style);
  frame.decide_quotes(options.delimiter);
  for (std::size_t begin = 0; begin < rows; begin += kPiece) {
    const std::size_t stop = std::min(rows, begin + kPiece);
    frame.load_texts(begin, stop);
    NonFiniteCell unused{0, 0, 0.0};
    writer.write_rows(frame.cells(), begin, stop, out, unused);
    if (sink != nullptr) {
      sink->write(out.view().data(), out.size());
      pace_written(out.size());
      out.clear();
    } else {
      pace();
    }
  }
  if (sink != nullptr && out.size() > 0) {
    sink->write(out.view().data(), out.size());
    out.clear();
  }
}

namespace {

void write_standard_value(SEXP x, const StandardEncodeOptions& options, WriteBuffer& out) {
  if (std::unique_ptr<FrameColumns> frame = standard_table_columns(x, false)) {
    write_standard_table(*frame, options, out, nullptr);
    return;
  }
  // Arrays, and the arrays of a root object, are written an item at a time:
  // the whole value is never held as a tree beside its text.
  if (std::unique_ptr<ArraySource> items = r_items(x)) {
    encode_standard_array(*items, options, out);
    return;
  }
  if (TYPEOF(x) == VECSXP && !OBJECT(x) && Rf_xlength(x) > 0) {
    SEXP names = attribute(x, R_NamesSymbol);
    const R_xlen_t n = Rf_xlength(x);
    if (TYPEOF(names) == STRSXP && Rf_xlength(names) == n) {
      std::vector<std::unique_ptr<ArraySource>> sources(static_cast<std::size_t>(n));
      for (R_xlen_t i = 0; i < n; ++i) sources[static_cast<std::size_t>(i)] = r_items(list_elt(x, i), 1);
      bool any = false;
      for (const auto& source : sources) any = any || source != nullptr;
      if (any) {
        // The fields' keys and other values as r_to_node() makes them.
        std::shared_ptr<Node> tree = r_to_node_fields(x, sources);
        std::vector<RootField> fields(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < fields.size(); ++i) {
          fields[i].key = std::move(tree->object_entries[i].first);
          fields[i].value = std::move(tree->object_entries[i].second);
          fields[i].items = sources[i].get();
        }
        encode_standard_fields(fields, options, out);
        return;
      }
    }
  }
  encode_standard(*r_to_node(x), options, out);
}

}  // namespace

void write_standard(SEXP x, const StandardEncodeOptions& options, WriteBuffer& out) {
  try {
    write_standard_value(x, options, out);
  } catch (const InvalidText&) {
    throw invalid_text_error(x);
  }
}

}  // namespace wrenfold
