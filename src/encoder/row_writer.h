#pragma once
// The rows of a tabular array, written from columns of plain values: the one
// row writer of every frame the package writes, whole (write_toon_df,
// to_toon) or batch by batch (the stream writer), so that the same frame
// always gives the same bytes. The columns point into the caller's memory
// and must stay valid while a range of rows is written.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/number_text.h"
#include "encoder/write_buffer.h"

namespace wrenfold {

// A text cell: `data` null means NA. The bytes are UTF-8 (the caller
// translates other encodings first).
struct TextRef {
  const char* data;
  std::size_t size;
  // For TOON 4.0 rows, when known beforehand: 1 if the text may stand bare,
  // 2 if it must be quoted (0: not known, the writer looks).
  std::uint8_t bare = 0;
};

struct ColumnCells {
  // Date and DateTime are R's Date and POSIXct columns, days and seconds
  // since the epoch in `reals` (or `ints` when stored as integers); only the
  // TOON 4.0 rows spell them as dates, the native rows write their numbers.
  enum class Kind : std::uint8_t { Logical, Integer, Double, Text, Factor, Date, DateTime, Other };
  Kind kind = Kind::Other;
  // Cells past a short column's end are null.
  std::size_t length = 0;
  const int* ints = nullptr;       // Logical, Integer, Factor (1-based codes)
  const double* reals = nullptr;   // Double
  // Text: the cells of rows texts_begin, texts_begin + 1, ... of the range
  // being written.
  const TextRef* texts = nullptr;
  std::size_t texts_begin = 0;
  // Factor: the level texts; codes outside 1..nlevels are null.
  const TextRef* levels = nullptr;
  std::size_t nlevels = 0;
};

struct RowStyle {
  // Spaces before every row.
  std::size_t indent = 2;
  // A line feed after every row.
  bool pretty = true;
  // A non-finite double is an error; otherwise NaN and NA are null, and
  // infinities are null too unless `infinity_as_text` writes inf and -inf.
  bool strict = true;
  bool infinity_as_text = false;
  // TOON 4.0 rows: cells joined by `delimiter` without a space, canonical
  // numbers, strings quoted only where they must be, non-finite numbers
  // null, dates as ISO text; each row starts with its line feed instead of
  // ending with one, so that the text has no line feed at its end.
  bool standard = false;
  char delimiter = ',';
};

// A non-finite double met in strict mode: its 0-based column and row.
struct NonFiniteCell {
  std::size_t column;
  std::size_t row;
  double value;
};

// The field list of a header, "{" names "}": a name is written bare unless
// the readers would not give it back (a delimiter, a quote, a brace, a
// colon, a bracket, a space at either end, a control byte, an empty name),
// then quoted with the usual escapes. `names` null entries are NA names.
void append_field_list(WriteBuffer& out, const std::vector<TextRef>& names);
// The same in TOON 4.0: names quoted unless they are plain identifiers,
// separated by `delimiter`.
void append_standard_field_list(WriteBuffer& out, const std::vector<TextRef>& names, char delimiter);
// A TOON 4.0 table header "[N<mark>]{fields}:" for `rows` rows (the mark of
// a tab or pipe delimiter in the brackets); no line feed after it.
void append_standard_table_header(WriteBuffer& out, std::uint64_t rows, const std::vector<TextRef>& names,
                                  char delimiter);

// Rows [begin, end) of `columns`, cells separated by ", ". Throws the
// strict-mode ParseError message for the first non-finite double, with
// `cell` saying where, through `fail`.
class RowWriter {
 public:
  explicit RowWriter(const RowStyle& style) : style_(style) {}

  // Returns false, writing nothing of the failing row, when a non-finite
  // double meets strict mode; `bad` then says where.
  bool write_rows(const std::vector<ColumnCells>& columns, std::size_t begin, std::size_t end,
                  WriteBuffer& out, NonFiniteCell& bad) const;

  // The first non-finite double of rows [begin, end) in row order, or false.
  static bool find_non_finite(const std::vector<ColumnCells>& columns, std::size_t begin,
                              std::size_t end, NonFiniteCell& bad);

 private:
  void write_standard_rows(const std::vector<ColumnCells>& columns, std::size_t begin, std::size_t end,
                           WriteBuffer& out) const;
  std::string_view standard_date_cell(std::size_t column, ColumnCells::Kind kind, double value) const;

  RowStyle style_;
  // The TOON 4.0 text of recently written dates and date-times, by column:
  // a table's dates come from a few thousand days, in any order, and
  // spelling one is a dozen divisions. Kept across the ranges of one table.
  struct DateSlot {
    double value;
    std::uint8_t size;
    char text[kNumberTextSize - 8];
  };
  static constexpr std::size_t kDateSlotBits = 12;
  static constexpr std::size_t kNoSlots = SIZE_MAX;
  mutable std::vector<DateSlot> date_slots_;
  // Where each column's slots start in date_slots_ (kNoSlots: none yet).
  mutable std::vector<std::size_t> date_base_;
};

// The strict-mode message for a non-finite double.
const char* non_finite_message(double value);

// R's double NA: a NaN whose low word is 1954 (R_IsNA without R), unlike
// the NaN of arithmetic.
inline bool is_na_real(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return value != value && (bits & 0xFFFFFFFFu) == 1954u;
}

}  // namespace wrenfold
