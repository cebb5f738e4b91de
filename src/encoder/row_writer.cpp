/*
 * Turns columns of plain values into the text of a tabular array, header and rows, in a native
 * spelling or in that of TOON 4.0. The header functions stand alone; RowWriter then appends one
 * range of rows after another, so a table can be written in batches. write_rows() picks the
 * spelling from the style: the TOON 4.0 path reports no bad cell, while the native one stops at a
 * non-finite double in strict mode. Between ranges the writer carries only its style and a cache
 * of date texts, which the TOON 4.0 path fills.
 */
#include "encoder/row_writer.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "encoder/format.h"
#include "encoder/standard_format.h"

namespace wrenfold {

namespace {

// Bytes that make a field name unreadable when bare: the row delimiter and
// quote, the braces and brackets of the header, the colon that ends it, and
// control bytes (a line break would end the header line).
struct NameTable {
  // Indexed by the byte as unsigned, since a plain char may be negative. Bytes of 0x80 and more
  // stay false, so UTF-8 names can stand bare.
  bool special[256];
  constexpr NameTable() : special() {
    for (int c = 0; c < 0x20; ++c) special[c] = true;
    special[0x7F] = true;
    // A pipe too: bare, TOON 4.0 would take it for a delimiter of the header.
    for (unsigned char c : {',', '"', '\\', '{', '}', '[', ']', ':', '|'}) special[c] = true;
  }
};
constexpr NameTable kName;

// The empty test comes first because front() and back() need a byte. At the ends only spaces are
// tested: a tab is a control byte, which the table refuses anywhere.
bool name_needs_quotes(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return true;
  for (char c : name) {
    if (kName.special[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

}  // namespace

// Expects a non-finite value: whatever is not a NaN gets the infinity message.
const char* non_finite_message(double value) {
  return std::isnan(value) ? "NaN values not allowed in strict mode"
                           : "Inf/-Inf values not allowed in strict mode";
}

void append_field_list(WriteBuffer& out, const std::vector<TextRef>& names) {
  out.append_char('{');
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (j > 0) out.append_char(',');
    // An NA name reads back as the empty name.
    std::string_view name = names[j].data == nullptr ? std::string_view()
                                                      : std::string_view(names[j].data, names[j].size);
    if (name_needs_quotes(name)) {
      out.append_escaped_string(name);
    } else {
      out.append(name);
    }
  }
  out.append_char('}');
}

void append_standard_field_list(WriteBuffer& out, const std::vector<TextRef>& names, char delimiter) {
  out.append_char('{');
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (j > 0) out.append_char(delimiter);
    const std::string_view name =
        names[j].data == nullptr ? std::string_view() : std::string_view(names[j].data, names[j].size);
    append_standard_key(out, name);
  }
  out.append_char('}');
}

void append_standard_table_header(WriteBuffer& out, std::uint64_t rows, const std::vector<TextRef>& names,
                                  char delimiter) {
  // A 64-bit count has at most 20 digits. to_chars writes no terminator, so the length comes from
  // its end pointer.
  char count[24];
  char* stop = std::to_chars(count, count + sizeof count, rows).ptr;
  out.append_char('[');
  out.append(count, static_cast<std::size_t>(stop - count));
  // Three rows of fields a and b give [3]{a,b}: with a comma and [3|]{a|b}: with a pipe.
  if (delimiter != ',') out.append_char(delimiter);
  out.append_char(']');
  append_standard_field_list(out, names, delimiter);
  out.append_char(':');
}

// Goes through the cells in the order of write_rows(), so it finds the very cell at which strict
// native writing stops. NA passes, being written as null, and `bad` is set only when the result is
// true.
bool RowWriter::find_non_finite(const std::vector<ColumnCells>& columns, std::size_t begin,
                                std::size_t end, NonFiniteCell& bad) {
  for (std::size_t i = begin; i < end; ++i) {
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const ColumnCells& c = columns[j];
      if (c.kind == ColumnCells::Kind::Double && i < c.length && !std::isfinite(c.reals[i]) &&
          !is_na_real(c.reals[i])) {
        bad = NonFiniteCell{j, i, c.reals[i]};
        return true;
      }
    }
  }
  return false;
}

// A direct-mapped cache: each column owns 4096 slots, and a new value simply overwrites what its
// slot held. A slot does not record the kind, so a column must keep one kind for the writer's
// life. The view returned may point into a slot, which a later call can overwrite or move, so it
// must be used at once.
std::string_view RowWriter::standard_date_cell(std::size_t column, ColumnCells::Kind kind,
                                              double value) const {
  static const std::string_view kNull("null");
  constexpr std::size_t slots = std::size_t{1} << kDateSlotBits;
  if (value != value) return kNull;
  if (date_base_.size() <= column) date_base_.resize(column + 1, kNoSlots);
  // Slots are made at a column's first date, so other columns cost none. The base is an offset,
  // not a pointer, because growing the vector moves the slots. An unused slot holds NaN, which
  // equals no value and so never counts as a hit.
  if (date_base_[column] == kNoSlots) {
    date_base_[column] = date_slots_.size();
    date_slots_.resize(date_slots_.size() + slots, DateSlot{std::nan(""), 0, {}});
  }
  // Days by their number, so that the days of ten years never share a
  // slot; times (and days with a fraction) by a hash of their bits.
  std::size_t index = 0;
  // The magnitude is tested before the cast, which is undefined for a double outside the integer's
  // range.
  if (kind == ColumnCells::Kind::Date && std::fabs(value) < 1e9 &&
      static_cast<double>(static_cast<std::int64_t>(value)) == value) {
    // Day 19723 goes to slot 3339 (19723 - 4 * 4096), and day -1 wraps to slot 4095.
    index = static_cast<std::size_t>(static_cast<std::int64_t>(value)) & (slots - 1);
  } else {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The top 12 bits of the product are kept, as the low bits of a whole number's double are
    // mostly zero and would crowd few slots.
    index = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15u) >> (64 - kDateSlotBits));
  }
  DateSlot& slot = date_slots_[date_base_[column] + index];
  if (slot.value == value) return std::string_view(slot.text, slot.size);
  char text[kNumberTextSize];
  const std::size_t size =
      kind == ColumnCells::Kind::Date ? standard_date_text(value, text) : standard_datetime_text(value, text);
  // A value without a text leaves the slot's earlier entry in place.
  if (size == 0) return kNull;
  // Digits, dashes, colons, T, a point and Z: quotes (for the colons of a
  // time) are all a date's text can need, never an escape.
  const bool quoted = standard_value_needs_quotes(std::string_view(text, size), style_.delimiter);
  // The slot keeps the finished cell, so the text and its two quotes must fit in slot.text.
  // Caching the quotes works because the delimiter is fixed for the writer.
  char* o = slot.text;
  if (quoted) *o++ = '"';
  std::memcpy(o, text, size);
  o += size;
  if (quoted) *o++ = '"';
  slot.value = value;
  slot.size = static_cast<std::uint8_t>(o - slot.text);
  return std::string_view(slot.text, slot.size);
}

void RowWriter::write_standard_rows(const std::vector<ColumnCells>& columns, std::size_t begin,
                                    std::size_t end, WriteBuffer& out) const {
  static const std::string_view kNull("null");
  const char d = style_.delimiter;
  for (std::size_t i = begin; i < end; ++i) {
    // The first row's line feed also ends the header line, which is written without one.
    out.append_char('\n');
    out.append_repeat(' ', style_.indent);
    for (std::size_t j = 0; j < columns.size(); ++j) {
      if (j > 0) out.append_char(d);
      const ColumnCells& c = columns[j];
      // Must precede the switch: the column's arrays are not read past its length.
      if (i >= c.length) {
        out.append(kNull);
        continue;
      }
      switch (c.kind) {
        case ColumnCells::Kind::Logical: {
          const int v = c.ints[i];
          // INT32_MIN is R's NA for logicals and integers.
          out.append(v == INT32_MIN ? kNull : v != 0 ? std::string_view("true") : std::string_view("false"));
          break;
        }
        case ColumnCells::Kind::Integer:
          if (c.ints[i] == INT32_MIN) {
            out.append(kNull);
          } else {
            append_integer(out, c.ints[i]);
          }
          break;
        case ColumnCells::Kind::Double:
          append_canonical_number(out, c.reals[i]);
          break;
        case ColumnCells::Kind::Text: {
          // With texts_begin 1000, row 1002 reads texts[2]; a row before texts_begin would wrap
          // around.
          const TextRef& t = c.texts[i - c.texts_begin];
          if (t.data == nullptr) {
            out.append(kNull);
          } else if (t.bare == 1) {
            out.append(t.data, t.size);
          } else if (t.bare == 2) {
            out.append_escaped_string(std::string_view(t.data, t.size));
          } else {
            append_standard_string(out, std::string_view(t.data, t.size), d);
          }
          break;
        }
        case ColumnCells::Kind::Factor: {
          const int code = c.ints[i];
          // The range is checked before levels is indexed; code 1 is levels[0].
          if (code == INT32_MIN || code < 1 || static_cast<std::size_t>(code) > c.nlevels ||
              c.levels[code - 1].data == nullptr) {
            out.append(kNull);
          } else {
            const TextRef& t = c.levels[code - 1];
            if (t.bare == 1) {
              out.append(t.data, t.size);
            } else {
              append_standard_string(out, std::string_view(t.data, t.size), d);
            }
          }
          break;
        }
        case ColumnCells::Kind::Date:
        case ColumnCells::Kind::DateTime: {
          double v = 0;
          if (c.reals != nullptr) {
            v = c.reals[i];
          } else {
            // An integer NA becomes NaN, which standard_date_cell() turns into null.
            v = c.ints[i] == INT32_MIN ? std::nan("") : static_cast<double>(c.ints[i]);
          }
          out.append(standard_date_cell(j, c.kind, v));
          break;
        }
        case ColumnCells::Kind::Other:
          out.append(kNull);
          break;
      }
    }
  }
}

bool RowWriter::write_rows(const std::vector<ColumnCells>& columns, std::size_t begin, std::size_t end,
                           WriteBuffer& out, NonFiniteCell& bad) const {
  if (style_.standard) {
    write_standard_rows(columns, begin, end, out);
    return true;
  }
  static const std::string_view kNull("null");
  for (std::size_t i = begin; i < end; ++i) {
    // Taken before the indent, so that truncating to it removes the whole failing row and keeps
    // the rows before it.
    const std::size_t row_start = out.size();
    out.append_repeat(' ', style_.indent);
    for (std::size_t j = 0; j < columns.size(); ++j) {
      if (j > 0) out.append(std::string_view(", "));
      const ColumnCells& c = columns[j];
      if (i >= c.length) {
        out.append(kNull);
        continue;
      }
      switch (c.kind) {
        case ColumnCells::Kind::Logical: {
          const int v = c.ints[i];
          out.append(v == INT32_MIN ? kNull : v != 0 ? std::string_view("true") : std::string_view("false"));
          break;
        }
        case ColumnCells::Kind::Integer: {
          const int v = c.ints[i];
          if (v == INT32_MIN) {
            out.append(kNull);
          } else {
            char text[16];
            char* stop = std::to_chars(text, text + sizeof text, v).ptr;
            out.append(text, static_cast<std::size_t>(stop - text));
          }
          break;
        }
        case ColumnCells::Kind::Double: {
          const double v = c.reals[i];
          if (std::isfinite(v)) {
            char text[kNumberTextSize];
            out.append(text, g17_text(v, false, text));
          } else if (is_na_real(v)) {
            out.append(kNull);
          } else if (style_.strict) {
            out.truncate(row_start);
            bad = NonFiniteCell{j, i, v};
            return false;
          } else if (style_.infinity_as_text && !std::isnan(v)) {
            out.append(v > 0 ? std::string_view("inf") : std::string_view("-inf"));
          } else {
            out.append(kNull);
          }
          break;
        }
        case ColumnCells::Kind::Text: {
          const TextRef& t = c.texts[i - c.texts_begin];
          if (t.data == nullptr) {
            out.append(kNull);
          } else {
            out.append_escaped_string(std::string_view(t.data, t.size));
          }
          break;
        }
        case ColumnCells::Kind::Factor: {
          const int code = c.ints[i];
          if (code == INT32_MIN || code < 1 || static_cast<std::size_t>(code) > c.nlevels ||
              c.levels[code - 1].data == nullptr) {
            out.append(kNull);
          } else {
            const TextRef& t = c.levels[code - 1];
            out.append_escaped_string(std::string_view(t.data, t.size));
          }
          break;
        }
        case ColumnCells::Kind::Date:
        case ColumnCells::Kind::DateTime:
        case ColumnCells::Kind::Other:
          out.append(kNull);
          break;
      }
    }
    if (style_.pretty) out.append_char('\n');
  }
  return true;
}

}  // namespace wrenfold
