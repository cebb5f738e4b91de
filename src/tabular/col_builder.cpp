#include "tabular/col_builder.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "core/primitive.h"
#include "core/text.h"

namespace wrenfold {

namespace {

// Placeholders in the value slots of NA rows. The NA bit decides; these only
// keep every row's slot filled (R's integer NA is the smallest int).
constexpr std::int32_t kNaInteger = std::numeric_limits<std::int32_t>::min();
// R's double NA: a NaN whose low word is 1954, unlike the NaN of a "nan" cell.
const double kNaDouble = [] {
  const std::uint64_t bits = 0x7FF00000000007A2ull;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}();

}  // namespace

ColType col_type_from_name(std::string_view name) {
  if (name == "logical") return ColType::Logical;
  if (name == "integer") return ColType::Integer;
  if (name == "double") return ColType::Double;
  return ColType::Character;
}

ColBuilder::ColBuilder(std::string name_, std::uint64_t capacity_, VectorStore* store)
    : name(std::move(name_)), capacity(capacity_) {
  if (store != nullptr) {
    logical_values.use_store(store, VectorKind::Logical);
    integer_values.use_store(store, VectorKind::Integer);
    double_values.use_store(store, VectorKind::Double);
  }
  na_flags.reserve(static_cast<std::size_t>((capacity + 63) / 64));
  reserve_current(capacity);
}

void ColBuilder::reserve_current(std::uint64_t n) {
  const std::size_t rows = static_cast<std::size_t>(n);
  switch (col_type) {
    // An untyped column holds only NA rows, usually few: its values are
    // reserved once a cell gives it a type, so that a column is not made
    // twice (a table may have a million of them).
    case ColType::Unset: break;
    case ColType::Logical: logical_values.reserve(rows); break;
    case ColType::Integer: integer_values.reserve(rows); break;
    case ColType::Double: double_values.reserve(rows); break;
    case ColType::Character: string_values.reserve(rows); break;
  }
}

void ColBuilder::grow(std::uint64_t n) {
  std::uint64_t grown = std::max(n, capacity * 2);
  reserve_current(grown);
  na_flags.reserve(static_cast<std::size_t>((grown + 63) / 64));
  capacity = grown;
}

void ColBuilder::push_na_value() {
  switch (col_type) {
    case ColType::Unset:
    case ColType::Logical: logical_values.push_back(kNaInteger); break;
    case ColType::Integer: integer_values.push_back(kNaInteger); break;
    case ColType::Double: double_values.push_back(kNaDouble); break;
    case ColType::Character: string_values.push(std::string_view()); break;
  }
}

void ColBuilder::fill_to(std::uint64_t row) {
  while (size < row) {
    push_na_value();
    push_flag(true);
    ++size;
  }
}

void ColBuilder::set_null(std::uint64_t row) {
  if (row < size) throw std::logic_error("ColBuilder::set_null: rows are written in order");
  ensure_capacity(row + 1);
  fill_to(row + 1);
}

void ColBuilder::parse_and_store(std::uint64_t row, std::string_view text) {
  store(row, classify_primitive(text));
}

void ColBuilder::store(std::uint64_t row, const Primitive& cell) {
  if (row < size) throw std::logic_error("ColBuilder::store: rows are written in order");
  fill_to(row);
  switch (cell.kind) {
    case Primitive::Null:
      set_null(row);
      return;
    case Primitive::Bool:
      store_bool(cell.int_value != 0);
      break;
    case Primitive::Quoted:
      promote_to(ColType::Character);
      string_values.push_unquoted(cell.text);
      break;
    case Primitive::Integer:
      store_integer(cell.int_value, cell.text);
      break;
    case Primitive::Double:
      store_double(cell.double_value, cell.text);
      break;
    case Primitive::Empty:
    case Primitive::Text:
      if (missing_text(cell.text)) {
        set_null(row);
        return;
      }
      promote_to(ColType::Character);
      string_values.push(cell.text);
      break;
    case Primitive::Decoded:
      promote_to(ColType::Character);
      string_values.push(cell.text);
      break;
  }
  push_flag(false);
  ++size;
}

// A boolean never changes a column that already holds numbers or text: it is
// stored as that column's 1/0 or as its own text.
void ColBuilder::store_bool(bool value) {
  switch (col_type) {
    case ColType::Unset:
      promote_to(ColType::Logical);
      logical_values.push_back(value ? 1 : 0);
      break;
    case ColType::Logical: logical_values.push_back(value ? 1 : 0); break;
    case ColType::Integer: integer_values.push_back(value ? 1 : 0); break;
    case ColType::Double: double_values.push_back(value ? 1.0 : 0.0); break;
    case ColType::Character: string_values.push(value ? "true" : "false"); break;
  }
}

void ColBuilder::store_integer(std::int32_t value, std::string_view text) {
  switch (col_type) {
    case ColType::Unset:
    case ColType::Logical:
      promote_to(ColType::Integer);
      integer_values.push_back(value);
      break;
    case ColType::Integer: integer_values.push_back(value); break;
    case ColType::Double: double_values.push_back(static_cast<double>(value)); break;
    // Text keeps its spelling, leading zeros included.
    case ColType::Character: string_values.push(text); break;
  }
}

void ColBuilder::store_double(double value, std::string_view text) {
  switch (col_type) {
    case ColType::Unset:
    case ColType::Logical:
    case ColType::Integer:
      promote_to(ColType::Double);
      double_values.push_back(value);
      break;
    case ColType::Double: double_values.push_back(value); break;
    case ColType::Character: string_values.push(text); break;
  }
}

void ColBuilder::promote_to(ColType target) {
  if (target == col_type) return;
  const std::size_t n = static_cast<std::size_t>(size);
  const std::size_t room = static_cast<std::size_t>(std::max(capacity, size));
  if (n == 0) {
    // Nothing stored: only the tag changes (two starting types for one name
    // are applied one after the other this way).
    logical_values.release();
    integer_values.release();
    double_values.release();
    string_values.release();
    col_type = target;
    reserve_current(room);
    return;
  }
  if (target < col_type) throw std::logic_error("ColBuilder::promote_to: a column never narrows");

  const bool from_small = col_type == ColType::Unset || col_type == ColType::Logical;
  switch (target) {
    case ColType::Unset:
    case ColType::Logical:
      // Unset to Logical: the same storage, all rows NA so far.
      logical_values.reserve(room);
      break;
    case ColType::Integer:
      if (logical_values.handle() == nullptr) {
        integer_values.swap(logical_values);
        integer_values.reserve(room);
      } else {
        // A store's block has a type of its own: copy into an integer one.
        integer_values.reserve(room);
        integer_values.append(logical_values.data(), n);
      }
      logical_values.release();
      break;
    case ColType::Double: {
      const PodBuffer<std::int32_t>& from = from_small ? logical_values : integer_values;
      double_values.reserve(room);
      for (std::size_t i = 0; i < n; ++i) {
        double_values.push_back(is_na(i) ? kNaDouble : static_cast<double>(from[i]));
      }
      logical_values.release();
      integer_values.release();
      break;
    }
    case ColType::Character: {
      // The values stored so far are not turned back into text here: their
      // texts as written come from the input (set_head_texts). Only a column
      // of NA rows has nothing to look up.
      bool any_value = false;
      for (std::size_t w = 0; w < na_flags.size() && !any_value; ++w) {
        const std::uint64_t rows_in_word = std::min<std::uint64_t>(64, size - w * 64);
        const std::uint64_t all = rows_in_word == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rows_in_word) - 1;
        any_value = (na_flags[w] & all) != all;
      }
      if (any_value) {
        text_from_ = size;
      } else {
        string_values.reserve(room);
        for (std::size_t i = 0; i < n; ++i) string_values.push(std::string_view());
      }
      logical_values.release();
      integer_values.release();
      double_values.release();
      break;
    }
  }
  col_type = target;
}

void ColBuilder::force_type(ColType target) {
  if (target != col_type) promote_to(target);
}

void ColBuilder::set_head_texts(StringValues&& head) {
  if (head.size() != text_from_) {
    throw std::logic_error("ColBuilder::set_head_texts: one text per row below text_from()");
  }
  head_texts_ = std::make_unique<StringValues>(std::move(head));
}

void ColBuilder::release_storage() noexcept {
  head_texts_.reset();
  text_from_ = 0;
  logical_values.release();
  integer_values.release();
  double_values.release();
  string_values.release();
  na_flags.release();
  size = 0;
  capacity = 0;
}

}  // namespace wrenfold
