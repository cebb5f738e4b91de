// The R side of the stream writer: matching a batch's columns to the fields
// and laying them out for the row writer. Data pointers are taken once per
// batch through the unwind helper (an ALTREP column may materialise); the
// rows are then formatted from plain memory, a piece at a time.

#include "boundary/stream_writer_r.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "boundary/args.h"
#include "boundary/connection.h"
#include "boundary/frame_columns.h"
#include "boundary/io_args.h"
#include "boundary/r_data.h"
#include "boundary/unwind.h"

namespace wrenfold {

namespace {

// Rf_type2char warns for a type it does not know, and a warning may jump.
const char* type_name(SEXP x) {
  return unwind_protect([&] { return Rf_type2char(TYPEOF(x)); });
}

[[noreturn]] void not_a_batch(SEXP df) {
  throw std::invalid_argument(std::string("a batch must be a data frame or a list of columns, not ") +
                              type_name(df));
}

void append_quoted(std::string& out, std::string_view name) {
  out += '"';
  out.append(name.data(), name.size());
  out += '"';
}

// The batch's column for each field, in field order: by name, each field
// taking the first unused column of its name, or by position for a batch
// without names. Anything missing or left over is an error naming the
// columns, found before a byte of the batch is written.
std::vector<R_xlen_t> match_fields(const StreamWriter& writer, SEXP df) {
  const R_xlen_t ncol = Rf_xlength(df);
  const std::size_t nfields = writer.fields.size();
  SEXP names = Rf_getAttrib(df, R_NamesSymbol);
  std::vector<R_xlen_t> order;
  if (TYPEOF(names) != STRSXP || Rf_xlength(names) != ncol) {
    if (static_cast<std::size_t>(ncol) != nfields) {
      throw std::invalid_argument("a batch without column names must have " + std::to_string(nfields) +
                                  " columns, one per field, not " + std::to_string(ncol));
    }
    for (R_xlen_t j = 0; j < ncol; ++j) order.push_back(j);
    return order;
  }
  std::vector<std::string> batch_names;
  batch_names.reserve(static_cast<std::size_t>(ncol));
  const SEXP* data = string_data(names);
  for (R_xlen_t j = 0; j < ncol; ++j) {
    if (data[j] == NA_STRING) {
      batch_names.emplace_back();
    } else {
      with_utf8(data[j], [&](std::string_view name) { batch_names.emplace_back(name); });
    }
  }
  std::vector<bool> used(batch_names.size(), false);
  std::string missing;
  for (const std::string& field : writer.fields) {
    R_xlen_t found = -1;
    for (std::size_t j = 0; j < batch_names.size(); ++j) {
      if (!used[j] && batch_names[j] == field) {
        found = static_cast<R_xlen_t>(j);
        used[j] = true;
        break;
      }
    }
    if (found < 0) {
      if (!missing.empty()) missing += ", ";
      append_quoted(missing, field);
    }
    order.push_back(found);
  }
  std::string extra;
  for (std::size_t j = 0; j < batch_names.size(); ++j) {
    if (used[j]) continue;
    if (!extra.empty()) extra += ", ";
    append_quoted(extra, batch_names[j]);
  }
  if (!missing.empty() || !extra.empty()) {
    std::string message = "the batch's columns do not match the writer's fields:";
    if (!missing.empty()) message += " missing " + missing + ";";
    if (!extra.empty()) message += " not among the fields " + extra + ";";
    message.pop_back();
    throw std::invalid_argument(message);
  }
  return order;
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

std::unique_ptr<StreamWriter> StreamTarget::open(const std::vector<std::string>& fields, int indent,
                                                 HeaderText header) {
  if (sink == nullptr) return std::make_unique<StreamWriter>(path, fields, indent, std::move(header));
  return std::make_unique<StreamWriter>(std::move(sink), rows_prefix, fields, indent, std::move(header));
}

void write_batch(StreamWriter& writer, SEXP df) {
  if (writer.closed) throw std::logic_error("write_batch: the writer is closed");
  if (TYPEOF(df) != VECSXP) not_a_batch(df);
  // TOON 4.0 rows spell dates; native rows write their numbers.
  FrameColumns frame(df, match_fields(writer, df), writer.row_style.standard);
  if (writer.row_style.standard) frame.decide_quotes(writer.row_style.delimiter);
  writer.write_header();
  // Pieces of rows, so that the text of a large batch is never held at once.
  constexpr std::size_t kPiece = 4096;
  const std::size_t rows = frame.rows();
  for (std::size_t begin = 0; begin < rows; begin += kPiece) {
    const std::size_t stop = std::min(rows, begin + kPiece);
    frame.load_texts(begin, stop);
    writer.write_rows(frame.cells(), begin, stop);
  }
  writer.flush();
}

}  // namespace wrenfold
