#include "boundary/standard_to_sexp.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "boundary/args.h"
#include "boundary/columns_r.h"
#include "boundary/r_keep.h"
#include "boundary/unwind.h"
#include "core/pace.h"
#include "core/primitive.h"

namespace wrenfold {

namespace {

// What a set of values becomes as one R vector.
enum class Shape { Logical, Integer, Double, Character, AllNull, Frame, List };

// How an array of objects (or a column of objects and nulls) becomes a data
// frame: its columns' keys in the order met, and each column's cells (null
// for a row without the key) and shape. Planned in plain C++ before any R
// work, so that the R pass below holds nothing that needs destroying.
struct Table {
  std::size_t rows = 0;
  std::vector<std::string> keys;
  std::vector<std::vector<const Node*>> cells;
  std::vector<Shape> shapes;
  std::vector<std::size_t> nested;  // Frame columns: the index of their table
};

class Planner {
 public:
  std::vector<Table> tables;
  std::unordered_map<const Node*, std::size_t> array_tables;

  void walk(const Node* node) {
    if (node == nullptr) return;
    if (node->type == NodeType::Object) {
      for (const auto& entry : node->object_entries) walk(entry.second.get());
    } else if (node->type == NodeType::Array) {
      bool objects = !node->array_items.empty();
      for (const auto& item : node->array_items) objects = objects && item->type == NodeType::Object;
      if (objects) {
        std::vector<const Node*> rows;
        rows.reserve(node->array_items.size());
        for (const auto& item : node->array_items) rows.push_back(item.get());
        array_tables[node] = plan(rows);
      } else {
        for (const auto& item : node->array_items) walk(item.get());
      }
    }
  }

  // `rows` are objects, or null for a row that is NA throughout.
  std::size_t plan(const std::vector<const Node*>& rows) {
    Table table;
    table.rows = rows.size();
    std::unordered_map<std::string, std::size_t> column_of;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows[r] == nullptr) continue;
      for (const auto& entry : rows[r]->object_entries) {
        auto found = column_of.find(entry.first);
        std::size_t c;
        if (found == column_of.end()) {
          c = table.keys.size();
          column_of.emplace(entry.first, c);
          table.keys.push_back(entry.first);
          table.cells.emplace_back(rows.size(), nullptr);
        } else {
          c = found->second;
        }
        // A repeated key in one row: the last value, as everywhere else.
        table.cells[c][r] = entry.second.get();
      }
    }
    const std::size_t ncol = table.keys.size();
    table.shapes.resize(ncol);
    table.nested.resize(ncol, 0);
    for (std::size_t c = 0; c < ncol; ++c) {
      table.shapes[c] = shape_of(table.cells[c]);
      if (table.shapes[c] == Shape::Frame) {
        table.nested[c] = plan(table.cells[c]);
      } else if (table.shapes[c] == Shape::List) {
        for (const Node* cell : table.cells[c]) walk(cell);
      }
    }
    tables.push_back(std::move(table));
    return tables.size() - 1;
  }

  static Shape shape_of(const std::vector<const Node*>& values) {
    NodeType kind = NodeType::Null;
    bool numbers_mixed = false;
    bool objects = false;
    for (const Node* v : values) {
      if (v == nullptr || v->type == NodeType::Null) continue;
      const NodeType t = v->type;
      if (t == NodeType::Array) return Shape::List;
      if (t == NodeType::Object) {
        if (kind != NodeType::Null && kind != NodeType::Object) return Shape::List;
        objects = true;
        kind = NodeType::Object;
        continue;
      }
      if (kind == NodeType::Null) {
        kind = t;
      } else if (kind != t) {
        const bool both_numbers = (kind == NodeType::Int || kind == NodeType::Double) &&
                                  (t == NodeType::Int || t == NodeType::Double);
        if (!both_numbers) return Shape::List;
        numbers_mixed = true;
      }
    }
    if (objects) return Shape::Frame;
    switch (kind) {
      case NodeType::Bool: return Shape::Logical;
      case NodeType::Int: return numbers_mixed ? Shape::Double : Shape::Integer;
      case NodeType::Double: return Shape::Double;
      case NodeType::String: return Shape::Character;
      case NodeType::Null: return Shape::AllNull;
      default: return Shape::List;
    }
  }
};

// Everything below runs inside one unwind_protect call: R may jump out of
// any allocation, so these functions keep only trivially destructible
// locals; the plans they read live outside it.

struct Context {
  const Planner* planner;
  bool simplify;
  RKeep* keep;
  // Arrays converted while the document was read, by node.
  const std::unordered_map<const Node*, SEXP>* made;
};

SEXP convert(const Node* node, const Context& cx);

// Values made between two calls of pace().
std::uint64_t converted = 0;

// An atomic vector of `shape` from values that are all of that kind or null.
template <typename Values>
SEXP atomic(Shape shape, R_xlen_t n, Values&& value_at, RKeep& keep) {
  SEXP out = R_NilValue;
  switch (shape) {
    case Shape::Logical:
    case Shape::AllNull: {
      out = PROTECT(Rf_allocVector(LGLSXP, n));
      int* p = LOGICAL(out);
      for (R_xlen_t i = 0; i < n; ++i) {
        const Node* v = value_at(i);
        p[i] = v == nullptr || v->type != NodeType::Bool ? NA_LOGICAL : (v->bool_value ? TRUE : FALSE);
      }
      break;
    }
    case Shape::Integer: {
      out = PROTECT(Rf_allocVector(INTSXP, n));
      int* p = INTEGER(out);
      for (R_xlen_t i = 0; i < n; ++i) {
        const Node* v = value_at(i);
        p[i] = v == nullptr || v->type != NodeType::Int ? NA_INTEGER : static_cast<int>(v->int_value);
      }
      break;
    }
    case Shape::Double: {
      out = PROTECT(Rf_allocVector(REALSXP, n));
      double* p = REAL(out);
      for (R_xlen_t i = 0; i < n; ++i) {
        const Node* v = value_at(i);
        p[i] = v == nullptr ? NA_REAL
               : v->type == NodeType::Int ? static_cast<double>(v->int_value)
               : v->type == NodeType::Double ? v->double_value
                                             : NA_REAL;
      }
      break;
    }
    case Shape::Character: {
      out = PROTECT(Rf_allocVector(STRSXP, n));
      for (R_xlen_t i = 0; i < n; ++i) {
        const Node* v = value_at(i);
        SET_STRING_ELT(out, i, v == nullptr || v->type != NodeType::String ? NA_STRING : keep.text_char(v->string_value));
      }
      break;
    }
    default:
      return R_NilValue;
  }
  UNPROTECT(1);
  return out;
}

SEXP frame(const Table& table, const Context& cx) {
  const R_xlen_t ncol = static_cast<R_xlen_t>(table.keys.size());
  const R_xlen_t nrow = static_cast<R_xlen_t>(table.rows);
  SEXP out = PROTECT(Rf_allocVector(VECSXP, ncol));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, ncol));
  for (R_xlen_t c = 0; c < ncol; ++c) {
    const std::size_t j = static_cast<std::size_t>(c);
    const std::vector<const Node*>& cells = table.cells[j];
    SET_STRING_ELT(names, c, cx.keep->key(table.keys[j]));
    const Shape shape = table.shapes[j];
    if (shape == Shape::Frame) {
      SET_VECTOR_ELT(out, c, frame(cx.planner->tables[table.nested[j]], cx));
    } else if (shape == Shape::List) {
      SEXP column = PROTECT(Rf_allocVector(VECSXP, nrow));
      for (R_xlen_t i = 0; i < nrow; ++i) SET_VECTOR_ELT(column, i, convert(cells[static_cast<std::size_t>(i)], cx));
      SET_VECTOR_ELT(out, c, column);
      UNPROTECT(1);
    } else {
      SET_VECTOR_ELT(out, c, atomic(shape, nrow, [&](R_xlen_t i) { return cells[static_cast<std::size_t>(i)]; }, *cx.keep));
    }
  }
  Rf_setAttrib(out, R_NamesSymbol, names);
  set_frame_attributes(out, nrow);
  UNPROTECT(2);
  return out;
}

SEXP list_of(const Node* node, const Context& cx) {
  const auto& items = node->array_items;
  const R_xlen_t n = static_cast<R_xlen_t>(items.size());
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) SET_VECTOR_ELT(out, i, convert(items[static_cast<std::size_t>(i)].get(), cx));
  UNPROTECT(1);
  return out;
}

SEXP array(const Node* node, const Context& cx) {
  if (cx.made != nullptr && !cx.made->empty()) {
    auto found = cx.made->find(node);
    if (found != cx.made->end()) return found->second;
  }
  const auto& items = node->array_items;
  if (!cx.simplify || items.empty()) return list_of(node, cx);
  auto table = cx.planner->array_tables.find(node);
  if (table != cx.planner->array_tables.end()) return frame(cx.planner->tables[table->second], cx);
  // One primitive kind (numbers together), nulls as NA; anything else a list.
  NodeType kind = NodeType::Null;
  bool mixed_numbers = false;
  for (const auto& item : items) {
    const NodeType t = item->type;
    if (t == NodeType::Array || t == NodeType::Object) return list_of(node, cx);
    if (t == NodeType::Null) continue;
    if (kind == NodeType::Null) {
      kind = t;
    } else if (kind != t) {
      const bool numbers = (kind == NodeType::Int || kind == NodeType::Double) &&
                           (t == NodeType::Int || t == NodeType::Double);
      if (!numbers) return list_of(node, cx);
      mixed_numbers = true;
    }
  }
  Shape shape = kind == NodeType::Bool     ? Shape::Logical
                : kind == NodeType::Int    ? (mixed_numbers ? Shape::Double : Shape::Integer)
                : kind == NodeType::Double ? Shape::Double
                : kind == NodeType::String ? Shape::Character
                                           : Shape::AllNull;
  return atomic(shape, static_cast<R_xlen_t>(items.size()),
                [&](R_xlen_t i) { return items[static_cast<std::size_t>(i)].get(); }, *cx.keep);
}

SEXP object(const Node* node, const Context& cx) {
  const auto& entries = node->object_entries;
  const R_xlen_t n = static_cast<R_xlen_t>(entries.size());
  // Objects of one shape share one names vector.
  SEXP names = PROTECT(cx.keep->names(entries.size(), [&](std::size_t i) -> const std::string& {
    return entries[i].first;
  }));
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) SET_VECTOR_ELT(out, i, convert(entries[static_cast<std::size_t>(i)].second.get(), cx));
  Rf_setAttrib(out, R_NamesSymbol, names);
  UNPROTECT(2);
  return out;
}

// Recursion is as deep as the tree, which the parser bounds.
SEXP convert(const Node* node, const Context& cx) {
  if ((++converted & 4095) == 0) pace();
  if (node == nullptr) return R_NilValue;
  switch (node->type) {
    case NodeType::Bool: return Rf_ScalarLogical(node->bool_value ? TRUE : FALSE);
    case NodeType::Int: return cx.keep->scalar_integer(static_cast<int>(node->int_value));
    case NodeType::Double: return cx.keep->scalar_real(node->double_value);
    case NodeType::String: return cx.keep->scalar_string(node->string_value);
    case NodeType::Array: return array(node, cx);
    case NodeType::Object: return object(node, cx);
    default: return R_NilValue;
  }
}

// The kinds a column has held, as bits; the sets that make an atomic
// vector (numbers may mix, nothing else may).
enum : unsigned { kBool = 1, kInt = 2, kDouble = 4, kString = 8, kObject = 16, kArray = 32, kList = 64 };
inline bool atomic_kinds(unsigned kinds) {
  return kinds == 0 || kinds == kBool || kinds == kInt || kinds == kDouble || kinds == (kInt | kDouble) ||
         kinds == kString;
}
// A column of records also holds objects (a data-frame column) or arrays (a
// list column), each alone among nulls; kList marks a column that became a
// list of every kind of value.
inline bool record_kinds(unsigned kinds) { return kinds == kObject || kinds == kArray || atomic_kinds(kinds); }

// Stores `cell` at `row` of `column` (rows below it left NA) and adds its
// kind to `kinds`. A cell of the column's own type goes straight in; any
// other through the column's promotion rules. `hash`, when given, is the
// text's hash in the column's table, taken while the column was character
// (a type only widens when its own cell is stored); a column no longer
// looking its texts up ignores it.
void store_cell(ColBuilder& column, unsigned& kinds, const RowCell& cell, std::uint64_t row,
                const std::uint32_t* hash) {
  if (column.size < row) column.set_null(row - 1);
  switch (cell.type) {
    case NodeType::Bool:
      kinds |= kBool;
      if (column.col_type == ColType::Logical) {
        column.append_logical(cell.bool_value);
      } else {
        column.set(row, Primitive{Primitive::Bool, cell.bool_value ? 1 : 0, 0.0, std::string_view()});
      }
      break;
    case NodeType::Int:
      kinds |= kInt;
      if (column.col_type == ColType::Integer) {
        column.append_integer(cell.int_value);
      } else if (column.col_type == ColType::Double) {
        column.append_double(cell.int_value);
      } else {
        column.set(row, Primitive{Primitive::Integer, cell.int_value, 0.0, std::string_view()});
      }
      break;
    case NodeType::Double:
      kinds |= kDouble;
      if (column.col_type == ColType::Double) {
        column.append_double(cell.double_value);
      } else {
        column.set(row, Primitive{Primitive::Double, 0, cell.double_value, std::string_view()});
      }
      break;
    case NodeType::String:
      kinds |= kString;
      if (column.col_type == ColType::Character) {
        if (hash != nullptr) {
          column.append_text(cell.text, *hash);
        } else {
          column.append_text(cell.text);
        }
      } else {
        column.set(row, Primitive{Primitive::Text, 0, 0.0, cell.text});
      }
      break;
    default:
      column.append_null();
      break;
  }
}

// Room in a list column (`list`, kept by `keep` in `slot`) for row `at`,
// the list made or grown by doubling. Inside unwind_protect.
void list_room(SEXP& list, R_xlen_t& slot, R_xlen_t at, RKeep& keep) {
  if (list != nullptr && XLENGTH(list) > at) return;
  const R_xlen_t had = list == nullptr ? 0 : XLENGTH(list);
  R_xlen_t length = had < 8 ? 16 : 2 * had;
  if (length <= at) length = at + 1;
  SEXP bigger = PROTECT(Rf_allocVector(VECSXP, length));
  for (R_xlen_t k = 0; k < had; ++k) SET_VECTOR_ELT(bigger, k, VECTOR_ELT(list, k));
  if (list == nullptr) {
    slot = keep.keep_in_slot(bigger);
  } else {
    keep.replace(slot, bigger);
  }
  list = bigger;
  UNPROTECT(1);
}

// A list column of `nrow` rows from its grown list; rows it never reached
// are NULL. Unprotected. Inside unwind_protect.
SEXP exact_list(SEXP list, R_xlen_t nrow) {
  if (list != nullptr && XLENGTH(list) == nrow) return list;
  SEXP exact = PROTECT(Rf_allocVector(VECSXP, nrow));
  const R_xlen_t had = list == nullptr ? 0 : XLENGTH(list);
  const R_xlen_t n = had < nrow ? had : nrow;
  for (R_xlen_t i = 0; i < n; ++i) SET_VECTOR_ELT(exact, i, VECTOR_ELT(list, i));
  UNPROTECT(1);
  return exact;
}

// The R value of a primitive cell, as the general way makes it (NULL for
// null). Inside unwind_protect.
SEXP scalar_of(const RowCell& cell, RKeep& keep) {
  switch (cell.type) {
    case NodeType::Bool: return Rf_ScalarLogical(cell.bool_value ? TRUE : FALSE);
    case NodeType::Int: return keep.scalar_integer(cell.int_value);
    case NodeType::Double: return keep.scalar_real(cell.double_value);
    case NodeType::String: return keep.scalar_string(cell.text);
    default: return R_NilValue;
  }
}

// The R value of a row of a column of one primitive type. Inside
// unwind_protect.
SEXP scalar_at(ColBuilder& values, std::uint64_t row, RKeep& keep) {
  const std::size_t i = static_cast<std::size_t>(row);
  RowCell cell;
  switch (values.col_type) {
    case ColType::Logical:
      cell.type = NodeType::Bool;
      cell.bool_value = values.logical_values[i] != 0;
      break;
    case ColType::Integer:
      cell.type = NodeType::Int;
      cell.int_value = values.integer_values[i];
      break;
    case ColType::Double:
      cell.type = NodeType::Double;
      cell.double_value = values.double_values[i];
      break;
    case ColType::Character:
      cell.type = NodeType::String;
      cell.text = values.text_at(row);
      break;
    default:
      break;
  }
  return scalar_of(cell, keep);
}

// Puts the earlier values of a column that became a list, all of one
// primitive type, into its list as their R values. NA rows are NULL there
// already, or hold an array. Inside unwind_protect.
void list_earlier(ColBuilder& values, SEXP list, RKeep& keep) {
  for (std::uint64_t r = 0; r < values.size; ++r) {
    if (!values.is_na(r)) SET_VECTOR_ELT(list, static_cast<R_xlen_t>(r), scalar_at(values, r, keep));
  }
}

// The type of the next cell of a column of kinds `kinds`, as a guess.
NodeType expected_type(unsigned kinds) {
  switch (kinds) {
    case kBool: return NodeType::Bool;
    case kInt: return NodeType::Int;
    case kDouble:
    case kInt | kDouble: return NodeType::Double;
    case kString: return NodeType::String;
    default: return NodeType::Null;
  }
}

// A cell's kind, as a bit of the kinds above; 0 for null.
unsigned kind_of(NodeType type) {
  switch (type) {
    case NodeType::Bool: return kBool;
    case NodeType::Int: return kInt;
    case NodeType::Double: return kDouble;
    case NodeType::String: return kString;
    case NodeType::Object: return kObject;
    case NodeType::Array: return kArray;
    default: return 0;
  }
}

// Whether a column whose values so far are of kinds `had` can become a
// list and still give each of them back as the general way makes it: not
// when objects went into columns of their own, nor when integers and
// doubles went into doubles.
inline bool listable(unsigned had) {
  return had == kBool || had == kInt || had == kDouble || had == kString || had == kArray;
}

// The records of an array (or the objects of one of their columns) as
// columns, in the order their keys were met. Rows a column has not seen are
// NA (or NULL in a list column) when the frame is made.
struct RecordTable;
struct RecordColumn {
  explicit RecordColumn(const std::string& key) : values(key, 16, r_vector_store()) {}
  // Primitives and nulls; its name is the key.
  ColBuilder values;
  unsigned kinds = 0;
  // The last row that gave this key a value: a key repeated in one record.
  std::uint64_t last_row = ~std::uint64_t{0};
  std::unique_ptr<RecordTable> objects;
  // Arrays, already R values: a list kept by the converter's keeper, grown
  // by doubling.
  SEXP list = nullptr;
  R_xlen_t slot = 0;
};
struct RecordTable {
  std::vector<std::unique_ptr<RecordColumn>> columns;
  std::unordered_map<std::string, std::size_t> column_of;

  // Records mostly repeat their keys in one order: the column in the key's
  // own place is tried before the look-up.
  RecordColumn& column(std::size_t place, const std::string& key) {
    if (place < columns.size() && columns[place]->values.name == key) return *columns[place];
    auto found = column_of.find(key);
    if (found != column_of.end()) return *columns[found->second];
    column_of.emplace(key, columns.size());
    columns.push_back(std::make_unique<RecordColumn>(key));
    return *columns.back();
  }
};

// Every column `nrow` long, before the frame is made.
void pad_records(RecordTable& table, std::uint64_t nrow) {
  for (auto& column : table.columns) {
    if (column->kinds == kObject) {
      pad_records(*column->objects, nrow);
    } else if (column->kinds != kArray && column->kinds != kList) {
      ColBuilder& values = column->values;
      if (values.size < nrow) values.set_null(nrow - 1);
      if (values.col_type == ColType::Unset) values.col_type = ColType::Logical;
    }
  }
}

// Inside unwind_protect.
SEXP records_frame(RecordTable& table, R_xlen_t nrow, RKeep& keep) {
  const R_xlen_t ncol = static_cast<R_xlen_t>(table.columns.size());
  SEXP out = PROTECT(Rf_allocVector(VECSXP, ncol));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, ncol));
  for (R_xlen_t c = 0; c < ncol; ++c) {
    RecordColumn& column = *table.columns[static_cast<std::size_t>(c)];
    SET_STRING_ELT(names, c, keep.key(column.values.name));
    if (column.kinds == kObject) {
      SET_VECTOR_ELT(out, c, records_frame(*column.objects, nrow, keep));
    } else if (column.kinds == kArray || column.kinds == kList) {
      SET_VECTOR_ELT(out, c, exact_list(column.list, nrow));
    } else {
      SET_VECTOR_ELT(out, c, column_vector(column.values));
      // The values now live in R; keep only one copy of a large column.
      column.values.release_storage();
    }
  }
  Rf_setAttrib(out, R_NamesSymbol, names);
  set_frame_attributes(out, nrow);
  UNPROTECT(2);
  return out;
}

}  // namespace

SEXP standard_values_to_sexp(const std::vector<std::shared_ptr<Node>>& nodes, bool simplify) {
  Planner planner;
  if (simplify) {
    for (const auto& node : nodes) planner.walk(node.get());
  }
  RKeep keep;
  const Context cx{&planner, simplify, &keep, nullptr};
  const std::shared_ptr<Node>* values = nodes.data();
  const R_xlen_t n = static_cast<R_xlen_t>(nodes.size());
  return unwind_protect([&] {
    SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
    for (R_xlen_t i = 0; i < n; ++i) SET_VECTOR_ELT(out, i, convert(values[i].get(), cx));
    UNPROTECT(1);
    return out;
  });
}

SEXP standard_to_sexp(const std::shared_ptr<Node>& node, bool simplify) {
  StandardConverter converter(simplify, false);
  return converter.finish(node);
}

struct StandardConverter::Records {
  RecordTable table;
  std::uint64_t rows = 0;
  // The values of the record being added that become R values of their
  // own (arrays, and every value of a list column), converted once the
  // record is in; and the columns it turned into list columns.
  struct Pending {
    RecordColumn* column;
    const Node* value;
  };
  std::vector<Pending> values;
  std::vector<RecordColumn*> listed;

  void add(RecordTable& into, const Node& record) {
    std::size_t place = 0;
    for (const auto& entry : record.object_entries) {
      RecordColumn& column = into.column(place++, entry.first);
      // A key twice in one record: the general way keeps the last value.
      if (column.last_row == rows) throw MixedTable{};
      column.last_row = rows;
      const Node& value = *entry.second;
      const unsigned kind = kind_of(value.type);
      if (column.kinds != kList && !record_kinds(column.kinds | kind)) to_list(column);
      if (column.kinds == kList) {
        // A list column holds each value as the general way makes it, a
        // null as NULL.
        if (kind != 0) values.push_back(Pending{&column, &value});
      } else if (kind == kObject) {
        column.kinds |= kObject;
        if (column.objects == nullptr) column.objects = std::make_unique<RecordTable>();
        add(*column.objects, value);
      } else if (kind == kArray) {
        column.kinds |= kArray;
        values.push_back(Pending{&column, &value});
      } else {
        RowCell cell;
        cell.type = value.type;
        cell.bool_value = value.bool_value;
        cell.int_value = static_cast<std::int32_t>(value.int_value);
        cell.double_value = value.double_value;
        if (value.type == NodeType::String) cell.text = value.string_value;
        store_cell(column.values, column.kinds, cell, rows, nullptr);
      }
    }
  }

  // A value that the column's values so far cannot share a vector with:
  // the column becomes a list, or the document is read again.
  void to_list(RecordColumn& column) {
    if (!listable(column.kinds)) throw MixedTable{};
    column.kinds = kList;
    listed.push_back(&column);
  }
};

StandardConverter::StandardConverter(bool simplify, bool tables) : simplify_(simplify), tables_(tables) {}

StandardConverter::~StandardConverter() = default;

void StandardConverter::open(const std::shared_ptr<Node>& array) { array_ = array; }

void StandardConverter::item(std::shared_ptr<Node> item) {
  if (records_ == nullptr && simplify_ && tables_ && item->type == NodeType::Object && !fill_.started()) {
    records_ = std::make_unique<Records>();
  }
  if (records_ != nullptr) {
    // An array that began with records and goes on with something else is
    // a list: read again the general way.
    if (item->type != NodeType::Object) throw MixedTable{};
    add_record(*item);
    return;
  }
  fill_.add_item(std::move(item));
  if (!simplify_ && fill_.items_waiting() >= ArrayFill::kBatch) flush();
}

void StandardConverter::row(const std::vector<std::string>& fields, const std::vector<RowCell>& cells) {
  if (simplify_) {
    store_cells(fields, cells);
    return;
  }
  fill_.add_row(fields, cells);
  if (fill_.rows_waiting() >= ArrayFill::kBatch) flush();
}

void StandardConverter::store_cells(const std::vector<std::string>& fields, const std::vector<RowCell>& cells) {
  if (columns_.empty()) {
    // Room for the rows the table declares (the decoder has cut the count
    // to what the input can hold), so that the vectors are made once.
    const std::uint64_t capacity = rows_hint_ < 16 ? 16 : rows_hint_;
    columns_.reserve(fields.size());
    for (const std::string& name : fields) columns_.emplace_back(name, capacity, r_vector_store());
    kinds_.assign(fields.size(), 0);
    types_.assign(fields.size(), NodeType::Null);
    hashes_.assign(fields.size(), 0);
  }
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const StringValues& texts = columns_[k].string_values;
    if (cells[k].type == NodeType::String && columns_[k].col_type == ColType::Character && texts.looking_up()) {
      hashes_[k] = texts.hash_of(cells[k].text);
    }
  }
  bool listing = false;
  const RowCell* row = cells.data();
  ColBuilder* columns = columns_.data();
  const NodeType* types = types_.data();
  const std::uint32_t* hashes = hashes_.data();
  const std::uint64_t at = rows_;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const RowCell& cell = row[k];
    ColBuilder& column = columns[k];
    // A cell of the one type its column has held goes straight in: it
    // adds no kind, and the column's vector is of its type.
    if (cell.type == types[k] && column.size == at) {
      switch (cell.type) {
        case NodeType::Int: column.append_integer(cell.int_value); continue;
        case NodeType::Double: column.append_double(cell.double_value); continue;
        case NodeType::String: column.append_text(cell.text, hashes[k]); continue;
        case NodeType::Bool: column.append_logical(cell.bool_value); continue;
        default: break;
      }
    }
    unsigned& kinds = kinds_[k];
    if (kinds != kList && !atomic_kinds(kinds | kind_of(cell.type))) {
      // Values R keeps only as a list: the column becomes one, or the
      // table is read again without columns.
      if (!listable(kinds)) throw MixedTable{};
      kinds = kList;
      types_[k] = NodeType::Null;
      listed_.push_back(k);
    }
    if (kinds == kList) {
      listing = true;
    } else {
      const unsigned had = kinds;
      store_cell(column, kinds, cell, at, &hashes_[k]);
      if (kinds != had) types_[k] = expected_type(kinds);
    }
  }
  if (listing) list_cells(cells);
  ++rows_;
}

void StandardConverter::list_cells(const std::vector<RowCell>& cells) {
  if (lists_.empty()) {
    lists_.assign(columns_.size(), nullptr);
    list_slots_.assign(columns_.size(), 0);
  }
  const std::size_t* listed = listed_.data();
  const std::size_t relisted = listed_.size();
  const RowCell* row = cells.data();
  const std::size_t n = cells.size();
  ColBuilder* columns = columns_.data();
  const unsigned* kinds = kinds_.data();
  SEXP* lists = lists_.data();
  R_xlen_t* slots = list_slots_.data();
  RKeep& keep = keep_;
  const R_xlen_t at = static_cast<R_xlen_t>(rows_);
  unwind_protect([&] {
    for (std::size_t i = 0; i < relisted; ++i) {
      const std::size_t k = listed[i];
      list_room(lists[k], slots[k], at, keep);
      list_earlier(columns[k], lists[k], keep);
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (kinds[k] != kList || row[k].type == NodeType::Null) continue;
      SEXP value = PROTECT(scalar_of(row[k], keep));
      list_room(lists[k], slots[k], at, keep);
      SET_VECTOR_ELT(lists[k], at, value);
      UNPROTECT(1);
    }
  });
  for (const std::size_t k : listed_) columns_[k].release_storage();
  listed_.clear();
}

void StandardConverter::add_record(const Node& record) {
  Records& records = *records_;
  records.add(records.table, record);
  const std::uint64_t row = records.rows++;
  if (records.values.empty() && records.listed.empty()) return;
  // Each value is converted as it would be in a list column, on its own.
  Planner planner;
  for (const Records::Pending& pending : records.values) planner.walk(pending.value);
  const Context cx{&planner, true, &keep_, nullptr};
  const Records::Pending* values = records.values.data();
  const std::size_t count = records.values.size();
  RecordColumn* const* listed = records.listed.data();
  const std::size_t relisted = records.listed.size();
  RKeep& keep = keep_;
  const R_xlen_t at = static_cast<R_xlen_t>(row);
  unwind_protect([&] {
    // A column turned list: its earlier values, of one primitive type,
    // become their R values (arrays are in the list already).
    for (std::size_t i = 0; i < relisted; ++i) {
      RecordColumn& column = *listed[i];
      list_room(column.list, column.slot, at, keep);
      list_earlier(column.values, column.list, keep);
    }
    for (std::size_t i = 0; i < count; ++i) {
      RecordColumn& column = *values[i].column;
      SEXP value = PROTECT(convert(values[i].value, cx));
      list_room(column.list, column.slot, at, keep);
      SET_VECTOR_ELT(column.list, at, value);
      UNPROTECT(1);
    }
  });
  for (RecordColumn* column : records.listed) column->values.release_storage();
  records.values.clear();
  records.listed.clear();
}

SEXP StandardConverter::frame_of_records() {
  Records& records = *records_;
  check_frame_rows(records.rows);
  pad_records(records.table, records.rows);
  RKeep& keep = keep_;
  RecordTable& table = records.table;
  const R_xlen_t nrow = static_cast<R_xlen_t>(records.rows);
  return unwind_protect([&] { return keep.keep(records_frame(table, nrow, keep)); });
}

SEXP StandardConverter::frame_of_columns() {
  check_frame_rows(rows_);
  for (std::size_t k = 0; k < columns_.size(); ++k) {
    if (kinds_[k] == kList) continue;
    ColBuilder& column = columns_[k];
    if (column.size != rows_) throw std::logic_error("a table column's length differs from its rows");
    if (column.col_type == ColType::Unset) column.col_type = ColType::Logical;
  }
  std::vector<ColBuilder>& columns = columns_;
  const unsigned* kinds = kinds_.data();
  const SEXP* lists = lists_.empty() ? nullptr : lists_.data();
  RKeep& keep = keep_;
  const R_xlen_t nrow = static_cast<R_xlen_t>(rows_);
  return unwind_protect([&] {
    const R_xlen_t ncol = static_cast<R_xlen_t>(columns.size());
    SEXP frame = PROTECT(Rf_allocVector(VECSXP, ncol));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, ncol));
    for (R_xlen_t i = 0; i < ncol; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      ColBuilder& column = columns[k];
      SET_VECTOR_ELT(frame, i, kinds[k] == kList ? exact_list(lists[k], nrow) : column_vector(column));
      SET_STRING_ELT(names, i, keep.key(column.name));
      // The values now live in R; keep only one copy of a large column.
      column.release_storage();
    }
    Rf_setAttrib(frame, R_NamesSymbol, names);
    set_frame_attributes(frame, nrow);
    keep.keep(frame);
    UNPROTECT(2);
    return frame;
  });
}

void StandardConverter::flush() {
  Planner none;
  const Context cx{&none, false, &keep_, &made_};
  fill_.flush(keep_, [&](const Node* node) { return convert(node, cx); });
}

void StandardConverter::close() {
  if (records_ != nullptr) {
    made_.emplace(array_.get(), frame_of_records());
    done_.push_back(array_);
    records_.reset();
  } else if (simplify_ && !columns_.empty()) {
    made_.emplace(array_.get(), frame_of_columns());
    done_.push_back(array_);
  } else if (!simplify_ && fill_.started()) {
    flush();
    made_.emplace(array_.get(), fill_.take_list(keep_));
    done_.push_back(array_);
  } else {
    // With `simplify`, every item decides what the array becomes: the
    // items go back to their array and are converted with the tree.
    array_->array_items = fill_.take_items();
  }
  array_.reset();
  columns_.clear();
  kinds_.clear();
  types_.clear();
  lists_.clear();
  list_slots_.clear();
  rows_ = 0;
  rows_hint_ = 0;
}

SEXP StandardConverter::finish(const std::shared_ptr<Node>& root) {
  Planner planner;
  if (simplify_) planner.walk(root.get());
  const Context cx{&planner, simplify_, &keep_, &made_};
  const Node* top = root.get();
  return unwind_protect([&] { return convert(top, cx); });
}

}  // namespace wrenfold
