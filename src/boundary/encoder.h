#pragma once
// Encoder turns R values into TOON text in its own WriteBuffer. It reads R
// objects through R's accessors only; anything that may allocate or jump
// (materialising an ALTREP vector, translating a latin1 string, coercing
// factor levels) goes through unwind_protect. Errors are thrown, never raised.

#include <cstdint>
#include <string>
#include <string_view>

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

class Encoder {
 public:
  explicit Encoder(const EncodeOptions& options);

  // Top-level operations: each clears the buffer first.
  std::string encode(SEXP x);
  std::string encode_dataframe(SEXP df, bool flag);
  // As encode(), but the text stays in the buffer (valid until the next
  // operation), sparing a copy of large documents.
  std::string_view encode_to_view(SEXP x);

  // Throws what encode_dataframe() of `df` would throw, without writing.
  void check_dataframe(SEXP df);
  // encode_dataframe() written to `out` a piece at a time through the
  // buffer, which then never outgrows one piece. Throws SinkError when a
  // write fails; `out` is not finished.
  void write_dataframe(SEXP df, ByteSink& out);

  void encode_value(SEXP x, int depth);

  void write_indent(int level);
  void write_newline();
  void write_string(const char* text);
  void write_escaped_string(const char* text);
  void check_special_double(double x);

  void encode_null();
  void encode_logical(SEXP x);
  void encode_integer(SEXP x);
  void encode_double(SEXP x);
  void encode_string(SEXP x);
  std::string format_double(double x);

  void encode_list(SEXP x, int depth);
  void encode_vector(SEXP x, int depth);

  void encode_dataframe_tabular(SEXP df, int depth);
  void encode_dataframe_rows(SEXP df, int depth);
  void encode_date(SEXP x, int depth);
  void encode_posixct(SEXP x, int depth);
  void encode_factor(SEXP x, int depth);
  std::string format_date(double x);
  std::string format_posixct(double x);

  // Nesting deeper than this is refused instead of exhausting the stack.
  static constexpr int kMaxDepth = 1000;

 private:
  // Spaces for `level` steps of `indent`, computed in 64 bits.
  void write_steps(std::int64_t level);
  void append_double_g17(double x, bool add_point_zero);
  void append_int(int value);
  // A string element: "null" for NA, else quoted and escaped, latin1
  // translated to UTF-8 first.
  void append_string_element(SEXP charsxp);
  void append_key(SEXP charsxp);
  void append_date_text(double days);
  void append_posixct_text(double seconds);
  // "[" and n; "[n]:" and its line break.
  void append_count(R_xlen_t n);
  void write_count_header(R_xlen_t n);
  // Writes the "[n]:" header and items of a classed vector whose items are
  // indented by depth; `element` appends the text of item i.
  template <typename Element>
  void encode_items(R_xlen_t n, int depth, Element&& element);

  void check_column_name(std::string_view name, R_xlen_t j);
  void append_key_text(std::string_view key);
  void flush_to_sink();

  // Writing to a file, the buffer is emptied into it after every row that
  // leaves it at least this full.
  static constexpr std::size_t kSinkChunk = 1u << 20;

  EncodeOptions options;
  WriteBuffer buffer;
  ByteSink* sink_ = nullptr;
};


}  // namespace wrenfold
