/*
 * Builds an R data frame from a table of collected items. Nested columns are converted to R lists
 * first, while typed ones are only checked. One protected call then allocates the frame, fills it
 * in frame order and sets names, classes and row count. The table's values are given up on the
 * way.
 */
#include "boundary/item_frame.h"

#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "boundary/columns_r.h"
#include "boundary/preserved.h"
#include "boundary/standard_to_sexp.h"
#include "boundary/unwind.h"

namespace wrenfold {

SEXP build_item_frame(ItemTable& table) {
  const std::uint64_t nrow = table.batch_rows;
  // 2147483647 rows still pass; one more throws before any R object is made.
  if (nrow > static_cast<std::uint64_t>(INT_MAX)) {
    throw std::length_error("more than 2147483647 rows: an R data frame cannot hold them");
  }
  const std::vector<std::size_t> order = table.frame_order();
  const R_xlen_t ncol = static_cast<R_xlen_t>(order.size());
  // The list columns first, each converted on its own and kept until the
  // frame holds it.
  std::vector<std::unique_ptr<Preserved>> lists(order.size());
  bool any_class = false;
  for (std::size_t k = 0; k < order.size(); ++k) {
    ItemTable::Column& column = table.columns[order[k]];
    if (column.nested) {
      if (column.nodes.size() != nrow) throw std::logic_error("build_item_frame: a list column's length differs");
      SEXP values = standard_values_to_sexp(column.nodes, true);
      lists[k] = std::make_unique<Preserved>(values);
      // Swapping with an empty vector gives the memory back at once, where clear() would keep the
      // capacity. The R list has replaced the nodes by now.
      std::vector<std::shared_ptr<Node>>().swap(column.nodes);
      continue;
    }
    ColBuilder& values = column.values;
    if (values.size != nrow) throw std::logic_error("build_item_frame: a column's length differs from the rows");
    if (!values.texts_complete()) throw std::logic_error("build_item_frame: a column's texts are missing");
    // No type was ever settled, so the column goes out as a logical one.
    if (values.col_type == ColType::Unset) values.col_type = ColType::Logical;
    any_class = any_class || values.col_class != ColClass::None;
  }
  ItemTable::Column* columns = table.columns.data();
  const std::size_t* at = order.data();
  const std::unique_ptr<Preserved>* kept = lists.data();
  // R may jump out of any allocation in here, so the locals that need a destructor, `lists` and
  // `order`, stay outside the lambda.
  return unwind_protect([&] {
    SEXP frame = PROTECT(Rf_allocVector(VECSXP, ncol));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, ncol));
    for (R_xlen_t i = 0; i < ncol; ++i) {
      ItemTable::Column& column = columns[at[i]];
      if (column.nested) {
        SET_VECTOR_ELT(frame, i, kept[i]->get());
      } else {
        SET_VECTOR_ELT(frame, i, column_vector(column.values));
        // The frame already holds the R vector, so the builder's copy is freed before the next
        // column is allocated.
        column.values.release_storage();
      }
      SET_STRING_ELT(names, i, Rf_mkCharCE(column.name.c_str(), CE_UTF8));
    }
    Rf_setAttrib(frame, R_NamesSymbol, names);
    if (any_class) {
      mark_column_classes(frame, ncol, [&](R_xlen_t i) {
        const ItemTable::Column& column = columns[at[i]];
        return column.nested ? ColClass::None : column.values.col_class;
      });
    }
    set_frame_attributes(frame, static_cast<R_xlen_t>(nrow));
    UNPROTECT(2);
    return frame;
  });
}

}  // namespace wrenfold
