#include "boundary/standard_to_sexp.h"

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
enum : unsigned { kBool = 1, kInt = 2, kDouble = 4, kString = 8 };
inline bool atomic_kinds(unsigned kinds) {
  return kinds == 0 || kinds == kBool || kinds == kInt || kinds == kDouble || kinds == (kInt | kDouble) ||
         kinds == kString;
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

StandardConverter::StandardConverter(bool simplify, bool tables) : simplify_(simplify), tables_(tables) {}

void StandardConverter::open(const std::shared_ptr<Node>& array) { array_ = array; }

void StandardConverter::item(std::shared_ptr<Node> item) {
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
    hashes_.assign(fields.size(), 0);
  }
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const StringValues& texts = columns_[k].string_values;
    if (cells[k].type == NodeType::String && columns_[k].col_type == ColType::Character && texts.looking_up()) {
      hashes_[k] = texts.hash_of(cells[k].text);
    }
  }
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const RowCell& cell = cells[k];
    ColBuilder& column = columns_[k];
    // A cell of the column's own type goes straight in; any other through
    // the column's promotion rules.
    switch (cell.type) {
      case NodeType::Bool:
        kinds_[k] |= kBool;
        if (column.col_type == ColType::Logical) {
          column.append_logical(cell.bool_value);
        } else {
          column.set(rows_, Primitive{Primitive::Bool, cell.bool_value ? 1 : 0, 0.0, std::string_view()});
        }
        break;
      case NodeType::Int:
        kinds_[k] |= kInt;
        if (column.col_type == ColType::Integer) {
          column.append_integer(cell.int_value);
        } else if (column.col_type == ColType::Double) {
          column.append_double(cell.int_value);
        } else {
          column.set(rows_, Primitive{Primitive::Integer, cell.int_value, 0.0, std::string_view()});
        }
        break;
      case NodeType::Double:
        kinds_[k] |= kDouble;
        if (column.col_type == ColType::Double) {
          column.append_double(cell.double_value);
        } else {
          column.set(rows_, Primitive{Primitive::Double, 0, cell.double_value, std::string_view()});
        }
        break;
      case NodeType::String:
        kinds_[k] |= kString;
        if (column.col_type == ColType::Character) {
          // Its hash was taken above: the column was character then too
          // (a type only widens when its own cell is stored). A column no
          // longer looking its texts up ignores the hash.
          column.append_text(cell.text, hashes_[k]);
        } else {
          column.set(rows_, Primitive{Primitive::Text, 0, 0.0, cell.text});
        }
        break;
      default:
        column.append_null();
        break;
    }
    // Values R keeps only as a list: the table is read again without
    // columns.
    if (!atomic_kinds(kinds_[k])) throw MixedTable{};
  }
  ++rows_;
}

SEXP StandardConverter::frame_of_columns() {
  check_frame(columns_, rows_);
  std::vector<ColBuilder>& columns = columns_;
  RKeep& keep = keep_;
  const R_xlen_t nrow = static_cast<R_xlen_t>(rows_);
  return unwind_protect([&] {
    const R_xlen_t ncol = static_cast<R_xlen_t>(columns.size());
    SEXP frame = PROTECT(Rf_allocVector(VECSXP, ncol));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, ncol));
    for (R_xlen_t i = 0; i < ncol; ++i) {
      ColBuilder& column = columns[static_cast<std::size_t>(i)];
      SET_VECTOR_ELT(frame, i, column_vector(column));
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
  if (simplify_ && !columns_.empty()) {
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
