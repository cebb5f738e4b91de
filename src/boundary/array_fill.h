#pragma once
// The R list of an outermost array filled while the document is still read:
// its items wait as nodes, or a table's rows as their cells, until a batch
// is converted and appended. Both layouts' converters (NodeConverter,
// StandardConverter) fill their lists this way; they differ only in how an
// item or a row becomes an R value.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "boundary/r.h"
#include "boundary/r_keep.h"
#include "boundary/unwind.h"
#include "parser/item_sink.h"
#include "parser/node.h"

namespace wrenfold {

class ArrayFill {
 public:
  // Items or rows converted per unwind_protect call: enough to make the
  // call's cost vanish, few enough that what waits stays small. A large
  // batch of freed nodes costs more than the calls: malloc consolidates the
  // freed chunks whenever R asks for a large block in between.
  static constexpr std::size_t kBatch = 8;

  void add_item(std::shared_ptr<Node> item) { pending_.push_back(std::move(item)); }
  // The row's texts are copied out of the line, which the parser reads over
  // next. `fields` (the table header's) must outlive the array.
  void add_row(const std::vector<std::string>& fields, const std::vector<RowCell>& cells) {
    fields_ = &fields;
    for (const RowCell& cell : cells) {
      TextAt at;
      cells_.push_back(cell);
      if (cell.type == NodeType::String) {
        at.offset = texts_.size();
        at.size = cell.text.size();
        cells_.back().text = std::string_view();
        texts_.append(cell.text.data(), cell.text.size());
      }
      text_at_.push_back(at);
    }
    row_ends_.push_back(cells_.size());
  }

  std::size_t items_waiting() const { return pending_.size(); }
  std::size_t rows_waiting() const { return row_ends_.size(); }
  // Whether the list was begun or anything waits for it.
  bool started() const { return list_ != nullptr || !pending_.empty() || !row_ends_.empty(); }

  // Converts what waits and appends it to the list (made on first use and
  // kept by `keep`): a row as the named list of its cells, an item as
  // `item(node)` makes it, called inside unwind_protect (it may allocate).
  template <typename Item>
  void flush(RKeep& keep, Item&& item) {
    // An array's items come all as nodes or, for a table, all as rows.
    const std::size_t waiting = pending_.empty() ? row_ends_.size() : pending_.size();
    if (waiting == 0) return;
    // The texts are in place now: the cells may view them.
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      if (cells_[i].type == NodeType::String) {
        cells_[i].text = std::string_view(texts_.data() + text_at_[i].offset, text_at_[i].size);
      }
    }
    unwind_protect([&] {
      if (list_ == nullptr) {
        list_ = Rf_allocVector(VECSXP, static_cast<R_xlen_t>(waiting));
        slot_ = keep.keep_in_slot(list_);
      }
      for (std::size_t i = 0; i < waiting; ++i) {
        if (filled_ == XLENGTH(list_)) {
          SEXP bigger = PROTECT(Rf_allocVector(VECSXP, 2 * XLENGTH(list_)));
          for (R_xlen_t k = 0; k < filled_; ++k) SET_VECTOR_ELT(bigger, k, VECTOR_ELT(list_, k));
          keep.replace(slot_, bigger);
          list_ = bigger;
          UNPROTECT(1);
        }
        SEXP value;
        if (pending_.empty()) {
          const std::size_t begin = i == 0 ? 0 : row_ends_[i - 1];
          value = row_value(*fields_, cells_.data() + begin, row_ends_[i] - begin, keep);
        } else {
          value = item(pending_[i].get());
        }
        SET_VECTOR_ELT(list_, filled_, value);
        ++filled_;
      }
    });
    pending_.clear();
    cells_.clear();
    text_at_.clear();
    row_ends_.clear();
    texts_.clear();
  }

  // The list, cut to what was appended, once everything was flushed; the
  // fill is empty again after.
  SEXP take_list(RKeep& keep) {
    unwind_protect([&] {
      if (filled_ != XLENGTH(list_)) {
        list_ = Rf_xlengthgets(list_, filled_);
        keep.replace(slot_, list_);
      }
    });
    SEXP list = list_;
    reset();
    return list;
  }

  // The items waiting, for an array converted with the tree instead; the
  // fill is empty again after.
  std::vector<std::shared_ptr<Node>> take_items() {
    std::vector<std::shared_ptr<Node>> items = std::move(pending_);
    reset();
    return items;
  }

 private:
  // A row waiting as cells, as its object would be made: a named list.
  static SEXP row_value(const std::vector<std::string>& fields, const RowCell* cells, std::size_t n, RKeep& keep) {
    SEXP names = PROTECT(keep.names(n, [&](std::size_t i) -> const std::string& { return fields[i]; }));
    SEXP out = PROTECT(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(n)));
    for (std::size_t i = 0; i < n; ++i) {
      const RowCell& cell = cells[i];
      SEXP value = R_NilValue;
      switch (cell.type) {
        case NodeType::Bool: value = Rf_ScalarLogical(cell.bool_value ? TRUE : FALSE); break;
        case NodeType::Int: value = keep.scalar_integer(cell.int_value); break;
        case NodeType::Double: value = keep.scalar_real(cell.double_value); break;
        case NodeType::String: value = keep.scalar_string(cell.text); break;
        default: break;
      }
      SET_VECTOR_ELT(out, static_cast<R_xlen_t>(i), value);
    }
    Rf_setAttrib(out, R_NamesSymbol, names);
    UNPROTECT(2);
    return out;
  }

  void reset() {
    pending_.clear();
    fields_ = nullptr;
    list_ = nullptr;
    filled_ = 0;
  }

  std::vector<std::shared_ptr<Node>> pending_;
  // Rows waiting as cells: each row's cells end at its entry of row_ends_;
  // a string cell's text waits in texts_ at the place text_at_ gives for
  // the same index.
  struct TextAt {
    std::size_t offset = 0;
    std::size_t size = 0;
  };
  std::vector<RowCell> cells_;
  std::vector<TextAt> text_at_;
  std::vector<std::size_t> row_ends_;
  std::string texts_;
  const std::vector<std::string>* fields_ = nullptr;
  SEXP list_ = nullptr;  // kept in slot_; the first `filled_` elements are set
  R_xlen_t slot_ = 0;
  R_xlen_t filled_ = 0;
};

}  // namespace wrenfold
