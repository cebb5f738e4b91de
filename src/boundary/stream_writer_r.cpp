// The R side of the stream writer: reading the columns of a batch. R may
// materialise an ALTREP column when its data is asked for, so the data
// pointers are taken inside one unwind_protect per batch; the rows are then
// formatted from plain memory.

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "boundary/stream_writer_r.h"

#include "boundary/args.h"
#include "boundary/connection.h"
#include "boundary/io_args.h"
#include "boundary/unwind.h"

namespace wrenfold {

namespace {

struct ColumnData {
  int type;
  R_xlen_t length;
  const void* data;
};

std::vector<ColumnData> columns_of(SEXP df, R_xlen_t& rows) {
  const R_xlen_t ncol = Rf_xlength(df);
  std::vector<ColumnData> out(static_cast<std::size_t>(ncol));
  rows = unwind_protect([&] {
    for (R_xlen_t j = 0; j < ncol; ++j) {
      SEXP column = VECTOR_ELT(df, j);
      ColumnData& c = out[static_cast<std::size_t>(j)];
      c.type = TYPEOF(column);
      c.length = Rf_xlength(column);
      switch (c.type) {
        case LGLSXP: c.data = LOGICAL_RO(column); break;
        case INTSXP: c.data = INTEGER_RO(column); break;
        case REALSXP: c.data = REAL_RO(column); break;
        case STRSXP: c.data = STRING_PTR_RO(column); break;
        default: c.data = nullptr; break;
      }
    }
    return ncol > 0 ? out[0].length : R_xlen_t(0);
  });
  return out;
}

void append_cell(std::string& line, const ColumnData& c, R_xlen_t row) {
  // A column shorter than the first has no cell here.
  if (row < 0 || row >= c.length || c.data == nullptr) {
    line.append("null");
    return;
  }
  switch (c.type) {
    case LGLSXP: StreamWriter::append_logical_cell(line, static_cast<const int*>(c.data)[row]); break;
    // Factors are integers: their codes are written, not their levels.
    case INTSXP: StreamWriter::append_integer_cell(line, static_cast<const int*>(c.data)[row]); break;
    case REALSXP: StreamWriter::append_double_cell(line, static_cast<const double*>(c.data)[row]); break;
    case STRSXP: {
      SEXP text = static_cast<const SEXP*>(c.data)[row];
      if (text == NA_STRING) {
        line.append("null");
      } else {
        StreamWriter::append_string_cell(line, std::string_view(R_CHAR(text), static_cast<std::size_t>(LENGTH(text))));
      }
      break;
    }
    default: line.append("null"); break;
  }
}

// Rf_type2char warns for a type it does not know, and a warning may jump.
const char* type_name(SEXP x) {
  return unwind_protect([&] { return Rf_type2char(TYPEOF(x)); });
}

// One row line from the columns of a batch.
void write_row_of(StreamWriter& writer, const std::vector<ColumnData>& columns, R_xlen_t row) {
  writer.start_row();
  for (std::size_t j = 0; j < columns.size(); ++j) {
    if (j > 0) writer.line.append(", ");
    append_cell(writer.line, columns[j], row);
  }
  writer.finish_row();
}

[[noreturn]] void not_a_batch(SEXP df) {
  throw std::invalid_argument(std::string("a batch must be a data frame or a list of columns, not ") +
                              type_name(df));
}

}  // namespace

StreamTarget stream_target(SEXP x) {
  StreamTarget target;
  if (is_connection(x)) {
    target.sink = std::make_unique<ConnectionSink>(x);
    target.rows_prefix = session_temp_dir() + "/wrenfold-rows";
  } else {
    target.path = string_arg(x, "path");
  }
  return target;
}

std::unique_ptr<StreamWriter> StreamTarget::open(const std::vector<std::string>& fields, int indent) {
  if (sink == nullptr) return std::make_unique<StreamWriter>(path, fields, indent);
  return std::make_unique<StreamWriter>(std::move(sink), rows_prefix, fields, indent);
}

void write_batch(StreamWriter& writer, SEXP df) {
  if (writer.closed) throw std::logic_error("write_batch: the writer is closed");
  if (TYPEOF(df) != VECSXP) not_a_batch(df);
  writer.write_header();
  R_xlen_t rows = 0;
  const std::vector<ColumnData> columns = columns_of(df, rows);
  for (R_xlen_t i = 0; i < rows; ++i) write_row_of(writer, columns, i);
  writer.flush();
}

}  // namespace wrenfold
