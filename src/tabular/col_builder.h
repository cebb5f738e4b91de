#pragma once
// ColBuilder holds one output column while rows are read: every cell arrives
// as text, is classified from the text alone and stored unboxed, and the
// column's type only ever widens (Unset < Logical < Integer < Double <
// Character), converting what is stored. Turning builders into R vectors is
// the boundary's business (boundary/columns_r.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/primitive.h"
#include "tabular/pod_buffer.h"
#include "tabular/string_values.h"
#include "tabular/vector_store.h"

namespace wrenfold {

enum class ColType : std::int32_t { Unset = 0, Logical = 1, Integer = 2, Double = 3, Character = 4 };

// "logical", "integer" and "double" name their types; every other name,
// whatever its case, means character.
ColType col_type_from_name(std::string_view name);

// The R class a character column is turned into once it is in R; the
// conversion itself is R's business (it happens once per column).
enum class ColClass : std::uint8_t { None = 0, Factor = 1, Date = 2, DateTime = 3 };

// The texts a caller reads as missing values (readr's `na`): an unquoted
// text cell equal to one of them is NA. Quoted cells never are, so a string
// a writer quoted ("" or "NA") stays a string. Few texts, compared in turn.
class NaTexts {
 public:
  NaTexts() = default;
  explicit NaTexts(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  bool empty() const { return texts_.empty(); }
  bool matches(std::string_view text) const {
    for (const std::string& na : texts_) {
      if (na == text) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> texts_;
};

class ColBuilder {
 public:
  // Rows to reserve up front for each of `columns` columns: the hint (a
  // declared count, a batch size) is only a hint from the document, so it is
  // cut to what the bytes still to be read can fill. A row of m fields takes
  // at least m bytes (its delimiters and line end); doubling covers the rest.
  static std::uint64_t initial_capacity(std::uint64_t hint, std::size_t columns,
                                        std::uint64_t bytes_left) {
    std::uint64_t fit = bytes_left / (columns == 0 ? 1 : columns);
    if (fit < 16) fit = 16;
    return hint < fit ? hint : fit;
  }

  // With a store, the values of numeric columns live in its blocks.
  ColBuilder(std::string name, std::uint64_t capacity, VectorStore* store = nullptr);

  void ensure_capacity(std::uint64_t n) {
    if (capacity < n) grow(n);
  }
  void set_null(std::uint64_t row);
  void set(std::uint64_t row, std::string_view text) {
    ensure_capacity(row + 1);
    parse_and_store(row, text);
  }
  // A cell classified by the caller (the TOON 4.0 rows have their own token
  // rules); a Text or Empty cell's text is stored as it is.
  void set(std::uint64_t row, const Primitive& cell) {
    ensure_capacity(row + 1);
    store(row, cell);
  }
  void parse_and_store(std::uint64_t row, std::string_view text);
  void store(std::uint64_t row, const Primitive& cell);
  void promote_to(ColType target);
  void force_type(ColType target);

  // The next row (the one at `size`) of a column whose type already takes
  // the value as it is: the row loops' fast stores, which check col_type
  // first and give every other cell to set().
  void append_logical(bool value) {
    ensure_capacity(size + 1);
    logical_values.push_back(value ? 1 : 0);
    push_flag(false);
    ++size;
  }
  void append_integer(std::int32_t value) {
    ensure_capacity(size + 1);
    integer_values.push_back(value);
    push_flag(false);
    ++size;
  }
  void append_double(double value) {
    ensure_capacity(size + 1);
    double_values.push_back(value);
    push_flag(false);
    ++size;
  }
  // A character column's text, as it stands (nothing to decode).
  void append_text(std::string_view text) {
    ensure_capacity(size + 1);
    string_values.push(text);
    push_flag(false);
    ++size;
  }
  // As append_text(), the text's string_values.hash_of() taken earlier.
  void append_text(std::string_view text, std::uint32_t hash) {
    ensure_capacity(size + 1);
    string_values.push(text, hash);
    push_flag(false);
    ++size;
  }
  // The text between a native quoted cell's quotes, escapes decoded.
  void append_unquoted(std::string_view content) {
    ensure_capacity(size + 1);
    string_values.push_unquoted(content);
    push_flag(false);
    ++size;
  }
  void append_null() { set_null(size); }
  // Takes back the last append_logical, append_integer or append_double,
  // the column's type unchanged since: a row found to be of the wrong width
  // after some of its cells went in.
  void drop_last_number() {
    --size;
    switch (col_type) {
      case ColType::Logical: logical_values.resize(logical_values.size() - 1); break;
      case ColType::Integer: integer_values.resize(integer_values.size() - 1); break;
      case ColType::Double: double_values.resize(double_values.size() - 1); break;
      default: break;
    }
    if ((size & 63) == 0) na_flags.resize(na_flags.size() - 1);
  }

  // Rows below text_from() were stored as numbers or booleans before the
  // column became character: their texts are not re-spelled from the values
  // but read again from the input by the caller, as written, and handed
  // over with set_head_texts (exactly text_from() entries; NA rows any).
  std::uint64_t text_from() const { return text_from_; }
  bool texts_complete() const { return (head_texts_ ? head_texts_->size() : 0) == text_from_; }
  void set_head_texts(StringValues&& head);
  // The texts of the rows below text_from(), once given back; null before.
  const StringValues* head_texts() const { return head_texts_.get(); }
  // The text of a row of a character column.
  std::string_view text_at(std::uint64_t row) const {
    return row < text_from_ ? head_texts_->at(static_cast<std::size_t>(row))
                            : string_values.at(static_cast<std::size_t>(row - text_from_));
  }

  bool is_na(std::uint64_t row) const { return (na_flags[row >> 6] >> (row & 63)) & 1u; }
  // Calls fn(row) for every NA row, skipping whole words without one.
  template <typename Fn>
  void for_each_na(Fn&& fn) const {
    for (std::size_t w = 0; w < na_flags.size(); ++w) {
      for (std::uint64_t bits = na_flags[w]; bits != 0; bits &= bits - 1) {
        fn(static_cast<std::uint64_t>(w) * 64 + static_cast<std::uint64_t>(__builtin_ctzll(bits)));
      }
    }
  }

  // Frees the stored values once they have been handed to R.
  void release_storage() noexcept;

  // The texts that make a text cell NA; null (or empty) for none. Not
  // owned: the caller keeps them for the builder's life.
  void read_as_na(const NaTexts* na) { na_ = na != nullptr && !na->empty() ? na : nullptr; }
  // Whether an unquoted text cell stands for a missing value: the one place
  // a cell's text is checked against `na`, called where a text is stored.
  bool missing_text(std::string_view text) const { return na_ != nullptr && na_->matches(text); }
  // Whether any text may be missing: the fast readings of unquoted text
  // step aside then, so that every such cell meets missing_text().
  bool reads_na() const { return na_ != nullptr; }

  std::string name;
  ColType col_type = ColType::Unset;
  ColClass col_class = ColClass::None;
  std::uint64_t size = 0;
  std::uint64_t capacity = 0;
  // Unset and Logical columns keep 1/0 here. NA rows hold R's own NA in
  // every numeric buffer (the integer NA, the double NA), so a filled buffer
  // is the R vector as it stands.
  PodBuffer<std::int32_t> logical_values;
  PodBuffer<std::int32_t> integer_values;
  PodBuffer<double> double_values;
  // Character columns: the texts of rows from text_from() on.
  StringValues string_values;
  // One bit per row, 64 rows a word; a set bit makes the row NA.
  PodBuffer<std::uint64_t, false> na_flags;

 private:
  // Brings `size` up to `row`, the skipped rows NA.
  void fill_to(std::uint64_t row);
  void grow(std::uint64_t n);
  void push_flag(bool na) {
    if ((size & 63) == 0) na_flags.push_back(0);
    if (na) na_flags.back() |= std::uint64_t{1} << (size & 63);
  }
  void push_na_value();
  void store_bool(bool value);
  void store_integer(std::int32_t value, std::string_view text);
  void store_double(double value, std::string_view text);
  void reserve_current(std::uint64_t n);

  std::uint64_t text_from_ = 0;
  const NaTexts* na_ = nullptr;
  // Rare, and a table may have a million columns: kept out of line.
  std::unique_ptr<StringValues> head_texts_;
};

// A cell of an integer, double or logical column stored straight into it
// when the layout's number rules (`read_int`, `read_double`) or the literal
// booleans take it as the column's type: the row loops' fast stores. False,
// with nothing stored, for any other column or cell.
template <typename ReadInt, typename ReadDouble>
inline bool append_if_typed(ColBuilder& column, std::string_view token, ReadInt read_int, ReadDouble read_double) {
  switch (column.col_type) {
    case ColType::Integer: {
      std::int32_t value;
      if (!read_int(token, value)) return false;
      column.append_integer(value);
      return true;
    }
    case ColType::Double: {
      double value;
      if (!read_double(token, value)) return false;
      column.append_double(value);
      return true;
    }
    case ColType::Logical:
      if (token != "true" && token != "false") return false;
      column.append_logical(token[0] == 't');
      return true;
    default:
      return false;
  }
}

}  // namespace wrenfold
