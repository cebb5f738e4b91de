// The R side of the stream writer: matching a batch's columns to the fields
// and laying them out for the row writer. Data pointers are taken once per
// batch through the unwind helper (an ALTREP column may materialise); the
// rows are then formatted from plain memory, a piece at a time.

#include "boundary/stream_writer_r.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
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
  // Views into R's strings; only translations are copied (a deque: they
  // never move).
  std::vector<std::string_view> batch_names;
  std::deque<std::string> translated;
  batch_names.reserve(static_cast<std::size_t>(ncol));
  const SEXP* data = string_data(names);
  bool same_order = static_cast<std::size_t>(ncol) == nfields;
  for (R_xlen_t j = 0; j < ncol; ++j) {
    if (data[j] == NA_STRING) {
      batch_names.emplace_back();
    } else {
      with_utf8(data[j], [&](std::string_view name) {
        if (name.data() != R_CHAR(data[j])) {
          translated.emplace_back(name);
          name = translated.back();
        }
        batch_names.push_back(name);
      });
    }
    if (same_order) same_order = batch_names.back() == writer.fields[static_cast<std::size_t>(j)];
  }
  // The usual batch: its names are the fields, in order.
  if (same_order) {
    order.resize(nfields);
    for (std::size_t j = 0; j < nfields; ++j) order[j] = static_cast<R_xlen_t>(j);
    return order;
  }
  // The columns of each name in order, so that matching costs one look-up
  // per field however wide the batch.
  struct Columns {
    std::vector<std::size_t> at;
    std::size_t next = 0;
  };
  std::unordered_map<std::string_view, Columns> by_name;
  by_name.reserve(batch_names.size());
  for (std::size_t j = 0; j < batch_names.size(); ++j) by_name[batch_names[j]].at.push_back(j);
  std::vector<bool> used(batch_names.size(), false);
  std::string missing;
  for (const std::string& field : writer.fields) {
    R_xlen_t found = -1;
    auto it = by_name.find(field);
    if (it != by_name.end() && it->second.next < it->second.at.size()) {
      const std::size_t j = it->second.at[it->second.next++];
      found = static_cast<R_xlen_t>(j);
      used[j] = true;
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
  if (writer.failed) {
    throw std::runtime_error("an earlier batch failed part way; nothing more can be written to " + writer.path);
  }
  if (writer.closed) throw std::logic_error("write_batch: the writer is closed");
  if (TYPEOF(df) != VECSXP) not_a_batch(df);
  // Every column one plain value per row, found before a byte is written:
  // a matrix, list or short column would lose cells.
  const std::vector<R_xlen_t> order = match_fields(writer, df);
  check_table_columns(df, order, "");
  // TOON 4.0 rows spell dates; native rows write their numbers.
  FrameColumns frame(df, order, writer.row_style.standard);
  if (writer.row_style.standard) frame.decide_quotes(writer.row_style.delimiter);
  // Once rows are going out, a failure (a full disk, a text that is not
  // UTF-8, an R error, an interrupt) leaves part of a batch behind: the
  // writer discards everything, so that no file of mixed or missing rows
  // is ever put in place.
  try {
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
  } catch (...) {
    writer.fail();
    throw;
  }
}

}  // namespace wrenfold
