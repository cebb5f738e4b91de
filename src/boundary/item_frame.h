#pragma once
// The columns of a list array's items (tabular/item_table.h) as an R data
// frame: typed columns as the tabular reader's, list columns from the
// values as the TOON 4.0 readers convert them. Calls R; anywhere but inside
// unwind_protect.

#include "boundary/r.h"
#include "tabular/item_table.h"

namespace wrenfold {

// A data.frame of the table's current rows, its columns in frame order,
// unprotected on return. The columns' storage is freed once copied.
SEXP build_item_frame(ItemTable& table);

}  // namespace wrenfold
