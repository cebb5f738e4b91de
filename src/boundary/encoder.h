#pragma once
// Encoder walks R values and writes them as native TOON text into its own
// WriteBuffer: the layout decisions live here, next to the R types they
// depend on; the texts of single values (numbers, dates, quoted strings) and
// the rows of frames come from the R-free encoder/ layer. Anything that may
// allocate or jump (materialising an ALTREP vector, translating a latin1
// string, coercing factor levels) goes through unwind_protect. Errors are
// thrown as EncodeError, saying which value failed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/r.h"
#include "core/byte_sink.h"
#include "encoder/write_buffer.h"

namespace wrenfold {

struct EncodeOptions {
  bool pretty = true;
  int indent = 2;
  bool strict = true;
  bool sort_keys = false;
};

class FrameColumns;

class Encoder {
 public:
  // Nesting deeper than this is refused instead of exhausting the stack.
  static constexpr int kMaxDepth = 1000;

  explicit Encoder(const EncodeOptions& options);

  // The whole document of `x`; the text stays in the buffer (valid until
  // the next operation), sparing a copy of large documents.
  std::string_view encode_to_view(SEXP x);

  // Throws what writing `df` as a tabular array would throw, without
  // writing: the first non-finite double in strict mode, in row order.
  void check_dataframe(SEXP df);
  // `df` as a tabular array written to `out` a piece at a time through the
  // buffer, which then never outgrows one piece. Throws SinkError when a
  // write fails; `out` is not finished.
  void write_dataframe(SEXP df, ByteSink& out);

 private:
  // One step of the way from the top-level value to the one being written:
  // a key of a named list, or a position in an unnamed list.
  struct PathStep {
    SEXP key;        // CHARSXP, or null for a position
    R_xlen_t index;  // 0-based position
  };

  void encode_value(SEXP x, int depth);
  void encode_null();
  void encode_logical(SEXP x);
  void encode_integer(SEXP x);
  void encode_double(SEXP x);
  void encode_string(SEXP x);
  void encode_list(SEXP x, int depth);
  void encode_vector(SEXP x, int depth);
  void encode_dataframe_tabular(SEXP df, int depth);
  void encode_date(SEXP x, int depth);
  void encode_posixct(SEXP x, int depth);
  void encode_factor(SEXP x, int depth);

  void write_indent(int level);
  void write_newline();
  // Spaces for `level` steps of `indent`, computed in 64 bits.
  void write_steps(std::int64_t level);
  void append_int(int value);
  // A double outside a frame: %.17g with ".0" for whole numbers; element
  // `index` of the vector being written (-1 for a scalar), for the error.
  void append_double(double x, R_xlen_t index);
  // A string element: "null" for NA, else quoted and escaped, latin1
  // translated to UTF-8 first.
  void append_string_element(SEXP charsxp);
  void append_key(SEXP charsxp);
  void append_key_text(std::string_view key);
  void append_date_text(double days);
  void append_posixct_text(double seconds);
  // "[n]:" and its line break.
  void write_count_header(R_xlen_t n);
  // Writes the "[n]:" header and items of a vector whose items are indented
  // by `item_level` steps; `element` appends the text of item i.
  template <typename Element>
  void encode_items(R_xlen_t n, int item_level, Element&& element);
  // The header and every row of a frame, flushing to the sink between
  // pieces when there is one.
  void write_frame(FrameColumns& frame, int depth);

  // Where the value being written stands: "$a$b" and so on, then
  // `element` ("[2]") when it is not empty.
  std::string where(const std::string& element) const;
  [[noreturn]] void fail_non_finite(double x, const std::string& where) const;
  [[noreturn]] void fail_frame_cell(const FrameColumns& frame, std::size_t column, std::size_t row,
                                    double value) const;

  void flush_to_sink();

  // Writing to a file, the buffer is emptied into it after every piece of
  // rows that leaves it at least this full.
  static constexpr std::size_t kSinkChunk = 1u << 20;
  // Rows of a frame written between two looks at the sink.
  static constexpr std::size_t kRowPiece = 4096;
  // Values encoded between two calls of pace(), less one.
  static constexpr std::uint64_t kPaceMask = 4095;
  std::uint64_t values_since_pace_ = 0;

  EncodeOptions options;
  WriteBuffer buffer;
  std::vector<PathStep> path_;
  ByteSink* sink_ = nullptr;
};

}  // namespace wrenfold
