/*
 * Turns the columns of an R list into the plain pointers and text cells that a row writer reads.
 * The constructor takes each column's kind, data pointer and length once, and turns factor levels
 * into text. String columns are only registered there; load_texts() fills their cells for one
 * range of rows, replacing the range before. Cells may point into R's own strings, so the list
 * must outlive the object.
 */
#include "boundary/frame_columns.h"

#include <cstring>

#include "boundary/r_data.h"
#include "boundary/unwind.h"
#include "core/parse_error.h"
#include "core/utf8.h"
#include "encoder/standard_format.h"

namespace wrenfold {

// Text levels come back as they are, kept alive by `x`. Other atomic levels, such as the integers
// 1 and 2, are coerced to a new vector that only `holder` keeps alive, so it must last as long as
// the result is used. Anything else, a missing attribute included, gives R_NilValue.
SEXP character_levels(SEXP x, Preserved& holder) {
  SEXP levels = Rf_getAttrib(x, R_LevelsSymbol);
  const int type = TYPEOF(levels);
  if (type == STRSXP) return levels;
  if (type == LGLSXP || type == INTSXP || type == REALSXP || type == CPLXSXP || type == RAWSXP) {
    return holder.keep_result([levels] { return Rf_coerceVector(levels, STRSXP); });
  }
  return R_NilValue;
}

namespace {

// A text cell for a CHARSXP, translated into `owned` when it must be.
TextRef text_ref(SEXP charsxp, std::deque<std::string>& owned) {
  if (charsxp == NA_STRING) return TextRef{nullptr, 0};
  TextRef out{nullptr, 0};
  with_utf8(charsxp, [&](std::string_view text) {
    // A pointer other than the CHARSXP's own bytes is a translation, copied before the callback
    // ends. The deque leaves earlier strings in place, so views stay valid even into short ones
    // stored inside the string object.
    if (text.data() != R_CHAR(charsxp)) {
      owned.emplace_back(text);
      text = owned.back();
    }
    out = TextRef{text.data(), text.size()};
  });
  return out;
}

ColumnCells::Kind calendar_kind(SEXP col, bool calendar, ColumnCells::Kind otherwise) {
  if (!calendar || !OBJECT(col)) return otherwise;
  if (Rf_inherits(col, "Date")) return ColumnCells::Kind::Date;
  if (Rf_inherits(col, "POSIXct")) return ColumnCells::Kind::DateTime;
  return otherwise;
}

[[noreturn]] void invalid_utf8(const std::string& at) {
  throw EncodeError("Invalid UTF-8: TOON 4.0 text must be UTF-8", at);
}

bool valid(const TextRef& t) {
  return t.data == nullptr || is_valid_utf8(std::string_view(t.data, t.size));
}

}  // namespace

const char* unplain_column(SEXP col) {
  switch (TYPEOF(col)) {
    case LGLSXP:
    case INTSXP:
    case REALSXP:
    case STRSXP: {
      SEXP dim = Rf_getAttrib(col, R_DimSymbol);
      // Two or more dimensions are refused; a one-dimensional array, as table() returns for one
      // factor, passes as a plain vector.
      if (dim != R_NilValue && Rf_xlength(dim) >= 2) return Rf_xlength(dim) == 2 ? "a matrix" : "an array";
      return nullptr;
    }
    case VECSXP:
      return OBJECT(col) && Rf_inherits(col, "data.frame") ? "a data frame" : "a list";
    case RAWSXP: return "a raw vector";
    case CPLXSXP: return "a complex vector";
    case NILSXP: return "NULL";
    default: return "not a vector";
  }
}

std::string column_label(const std::vector<TextRef>& names, std::size_t j) {
  if (j >= names.size() || names[j].data == nullptr) return "column " + std::to_string(j + 1);
  return "column \"" + std::string(names[j].data, names[j].size) + "\"";
}

void check_table_columns(SEXP df, const std::vector<R_xlen_t>& order, const std::string& where) {
  const R_xlen_t ncol = order.empty() ? Rf_xlength(df) : static_cast<R_xlen_t>(order.size());
  SEXP names = Rf_getAttrib(df, R_NamesSymbol);
  const R_xlen_t nnames = TYPEOF(names) == STRSXP ? Rf_xlength(names) : 0;
  const SEXP* name_data = nnames > 0 ? string_data(names) : nullptr;
  R_xlen_t rows = 0;
  // `k` is the place among the chosen columns, `at` the place in the list. With `order` {4, 2},
  // the second column has k = 1 and at = 2, and without a name it is called "column 2".
  auto label = [&](R_xlen_t k, R_xlen_t at) {
    if (at >= nnames || name_data[at] == NA_STRING) return "column " + std::to_string(k + 1);
    std::string out = "column \"";
    with_utf8(name_data[at], [&](std::string_view name) { out.append(name.data(), name.size()); });
    return out + "\"";
  };
  auto fail = [&](const std::string& message) {
    throw EncodeError(message, where);
  };
  for (R_xlen_t k = 0; k < ncol; ++k) {
    const R_xlen_t at = order.empty() ? k : order[static_cast<std::size_t>(k)];
    SEXP col = list_elt(df, at);
    if (const char* why = unplain_column(col)) {
      fail(label(k, at) + " is " + why + ": a table's cells hold one value each");
    }
    const R_xlen_t n = Rf_xlength(col);
    if (k == 0) rows = n;
    if (n != rows) {
      fail(label(k, at) + " has " + std::to_string(n) + (n == 1 ? " value" : " values") + " where " +
           label(0, order.empty() ? 0 : order[0]) + " has " + std::to_string(rows) +
           ": every column needs one value per row");
    }
  }
}

FrameColumns::FrameColumns(SEXP df, const std::vector<R_xlen_t>& order, bool calendar) {
  const R_xlen_t ncol = order.empty() ? Rf_xlength(df) : static_cast<R_xlen_t>(order.size());
  SEXP names = Rf_getAttrib(df, R_NamesSymbol);
  const R_xlen_t nnames = TYPEOF(names) == STRSXP ? Rf_xlength(names) : 0;
  const SEXP* name_data = nnames > 0 ? string_data(names) : nullptr;
  check_utf8_ = calendar;
  cells_.resize(static_cast<std::size_t>(ncol));
  names_.resize(static_cast<std::size_t>(ncol), TextRef{nullptr, 0});
  holders_.reset(new Preserved[static_cast<std::size_t>(ncol)]);
  level_cells_.resize(static_cast<std::size_t>(ncol));
  for (R_xlen_t k = 0; k < ncol; ++k) {
    const std::size_t j = static_cast<std::size_t>(k);
    const R_xlen_t at = order.empty() ? k : order[j];
    if (at < nnames) names_[j] = text_ref(name_data[at], owned_names_);
    if (check_utf8_ && !valid(names_[j])) invalid_utf8("name of column " + std::to_string(j + 1));
    SEXP col = list_elt(df, at);
    ColumnCells& c = cells_[j];
    switch (TYPEOF(col)) {
      case LGLSXP:
        c.kind = ColumnCells::Kind::Logical;
        c.ints = int_data(col);
        break;
      case INTSXP:
        c.ints = int_data(col);
        // The levels attribute alone makes a factor; the class is not looked at. Testing ATTRIB
        // first spares plain integer columns the lookup.
        if (ATTRIB(col) != R_NilValue && Rf_getAttrib(col, R_LevelsSymbol) != R_NilValue) {
          c.kind = ColumnCells::Kind::Factor;
          SEXP levels = character_levels(col, holders_[j]);
          if (levels != R_NilValue) {
            const SEXP* level_data = string_data(levels);
            const R_xlen_t n = Rf_xlength(levels);
            level_cells_[j].reserve(static_cast<std::size_t>(n));
            for (R_xlen_t l = 0; l < n; ++l) {
              level_cells_[j].push_back(text_ref(level_data[l], owned_names_));
              if (check_utf8_ && !valid(level_cells_[j].back())) {
                invalid_utf8(column_label(names_, j) + ", level " + std::to_string(l + 1));
              }
            }
            // Taken after the last push_back, since growth could move the cells. decide_quotes()
            // later edits these cells in place, so its decisions show through this pointer.
            c.levels = level_cells_[j].data();
            c.nlevels = level_cells_[j].size();
          }
        } else {
          c.kind = calendar_kind(col, calendar, ColumnCells::Kind::Integer);
        }
        break;
      case REALSXP:
        c.kind = calendar_kind(col, calendar, ColumnCells::Kind::Double);
        c.reals = real_data(col);
        break;
      case STRSXP:
        c.kind = ColumnCells::Kind::Text;
        text_columns_.push_back(j);
        text_data_.push_back(string_data(col));
        break;
      default:
        break;
    }
    // Cells past a short column's end are written as null.
    c.length = c.kind == ColumnCells::Kind::Other ? 0 : static_cast<std::size_t>(Rf_xlength(col));
    // Read from R rather than from c.length, which is 0 for a first column of kind Other.
    if (k == 0) rows_ = static_cast<std::size_t>(Rf_xlength(col));
  }
  text_cells_.resize(text_columns_.size());
}

// Call this before the first load_texts(): texts remembered in seen_ keep the decision they were
// stored with. A `bare` of 1 means the text may stand without quotes, 2 that it needs them.
void FrameColumns::decide_quotes(char delimiter) {
  decide_ = true;
  delimiter_ = delimiter;
  for (std::vector<TextRef>& levels : level_cells_) {
    for (TextRef& level : levels) {
      if (level.data != nullptr) {
        level.bare = standard_value_needs_quotes(std::string_view(level.data, level.size), delimiter) ? 2 : 1;
      }
    }
  }
}

// Moves to the next chunk when the text does not fit: with 262120 of 262144 bytes taken, a text of
// 64 goes to a new one. `size` must not exceed kPackChunk. Chunks are never resized, so the
// pointers returned hold until load_texts() starts over and reuses them.
const char* FrameColumns::pack(const char* data, std::size_t size) {
  if (pack_chunks_.empty() || pack_used_ + size > kPackChunk) {
    if (!pack_chunks_.empty()) ++pack_chunk_;
    if (pack_chunk_ == pack_chunks_.size()) pack_chunks_.emplace_back(new char[kPackChunk]);
    pack_used_ = 0;
  }
  char* to = pack_chunks_[pack_chunk_].get() + pack_used_;
  std::memcpy(to, data, size);
  pack_used_ += size;
  return to;
}

void FrameColumns::load_texts(std::size_t begin, std::size_t end) {
  // What the previous range's cells pointed to is released or overwritten from here on, so the
  // caller must be done with them.
  owned_.clear();
  pack_chunk_ = 0;
  pack_used_ = 0;
  seen_.resize(text_columns_.size());
  for (std::size_t t = 0; t < text_columns_.size(); ++t) {
    ColumnCells& c = cells_[text_columns_[t]];
    std::vector<TextRef>& cells = text_cells_[t];
    std::vector<Seen>& seen = seen_[t];
    if (seen.empty()) seen.resize(kSeenSlots);
    cells.clear();
    // A short column ends early: with length 5, rows [4, 8) give one cell, and a range past the
    // end gives none.
    const std::size_t stop = end < c.length ? end : c.length;
    const SEXP* data = text_data_[t];
    for (std::size_t i = begin; i < stop; ++i) {
      // The strings of a column lie all over R's heap: each one read is a
      // cache miss that the work on the string before it cannot hide, so
      // the one some strings ahead is fetched now.
      if (i + kFetchAhead < stop) __builtin_prefetch(data[i + kFetchAhead]);
      const SEXP s = data[i];
      // The slot is the address without its low four bits, modulo 1024: 0x5010 gives 1281, hence
      // slot 257. Two strings that share a slot merely evict each other.
      Seen& slot = seen[(reinterpret_cast<std::uintptr_t>(s) >> 4) & (kSeenSlots - 1)];
      if (slot.charsxp == s) {
        cells.push_back(slot.ref);
        continue;
      }
      const std::size_t owned_before = owned_.size();
      TextRef ref = text_ref(s, owned_);
      if (check_utf8_ && !valid(ref)) {
        invalid_utf8(column_label(names_, text_columns_[t]) + ", row " + std::to_string(i + 1));
      }
      if (decide_ && ref.data != nullptr) {
        ref.bare = standard_value_needs_quotes(std::string_view(ref.data, ref.size), delimiter_) ? 2 : 1;
      }
      // No new translation means that the bytes are R's own or the text is NA, so the entry can
      // outlive the range. A translation is gone once owned_ is cleared.
      if (owned_.size() == owned_before) {
        slot.charsxp = s;
        // Stored before pack() changes the pointer: the slot must keep R's address, because packed
        // bytes are overwritten by the next range.
        slot.ref = ref;
        if (ref.data != nullptr && ref.size <= kPackLongest) ref.data = pack(ref.data, ref.size);
      }
      cells.push_back(ref);
    }
    // Set once the cells have stopped growing. The first one belongs to row `begin`, so row i is
    // at i - begin.
    c.texts = cells.data();
    c.texts_begin = begin;
  }
}

}  // namespace wrenfold
