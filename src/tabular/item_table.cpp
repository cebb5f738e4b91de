/*
 * Builds data frame columns from a list of objects, one row per item, making a column the first
 * time a key that is kept turns up. item() finds each key's column through field_of(), hands the
 * value to store(), then pads the columns the item lacked, so that between items every column
 * holds batch_rows rows. Simple values go to a ColBuilder beside a record of their node kinds; the
 * first array or object moves the column over to nodes. start_batch() empties the columns but
 * keeps the fields, and finish() checks the requests against the fields met.
 */
#include "tabular/item_table.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <stdexcept>

#include "encoder/standard_format.h"
#include "parser/standard_token.h"

namespace wrenfold {

namespace {

// Items whose keys keep changing make up an NA cell in every other item for
// each new key: the same bound as a table's ragged rows, made-up cells at
// most kPaddingFactor per value read once past kPaddingFloor (unless
// max_extra_cols says how many columns may come after the first item's).
constexpr double kCellsPerValue = TabularParser::kPaddingFactor;
constexpr double kCellsFloor = TabularParser::kPaddingFloor;

// Quoted for messages, as R would show a name.
std::string shown(const std::string& name) { return "\"" + name + "\""; }

// A class outranks a type, which is then ignored. Both callers pass a builder without rows, where
// promote_to() has nothing to convert.
void apply_request(ColBuilder& values, const ColumnRequest& request, bool starting_type) {
  if (request.col_class != ColClass::None) {
    // Converted in R from the text as written, in every batch.
    values.col_class = request.col_class;
    values.force_type(ColType::Character);
  } else if (starting_type && request.type != ColType::Unset) {
    values.force_type(request.type);
  }
}

}  // namespace

// `name` copies name_ before `values` moves it away; members are initialised in declaration order,
// so `name` has to stay declared first.
ItemTable::Column::Column(std::string name_, std::uint64_t capacity, VectorStore* store, ColumnRequest request_)
    : name(name_), request(request_), values(std::move(name_), capacity, store) {}

ItemTable::ItemTable(const TabularParseOptions& options, const std::string& source_name, VectorStore* store,
                     std::uint64_t capacity)
    : options_(options), source_name_(source_name), store_(store), capacity_(capacity) {
  if (options_.col_select) {
    const ColumnSelection& select = *options_.col_select;
    // A name listed twice keeps its first rank: b, a, b gives b rank 0 and a rank 1.
    for (const std::string& name : select.names) select_names_.emplace(name, select_names_.size());
    for (std::uint64_t position : select.positions) select_positions_.emplace(position, select_positions_.size());
  }
  // A later request for the same name replaces an earlier one.
  for (const auto& [name, request] : options_.col_types) requests_[name] = request;
}

void ItemTable::fail(const std::string& message) const { throw ParseError(message, 0, 0, "", source_name_); }

void ItemTable::open(const std::shared_ptr<Node>& /*array*/) {}

// Gives the key's index in `columns`, or kNone for a key left out. Positions start at 1 and count
// every distinct key met, left-out ones included, so they refer to the items' fields and not to
// the columns kept.
std::size_t ItemTable::field_of(const std::string& key) {
  auto found = fields_.find(key);
  if (found != fields_.end()) return found->second.column;
  const std::size_t position = fields_.size() + 1;
  // Entered before any test can return: a left-out key is then found at once next time, and still
  // counts in the positions of later keys.
  fields_.emplace(key, Field{position, kNone});
  ColumnRequest request;
  if (position <= options_.col_types_by_position.size()) request = options_.col_types_by_position[position - 1];
  auto named = requests_.find(key);
  // The request by name replaces the one by position whole, its skip flag included.
  if (named != requests_.end()) request = named->second;
  if (request.skip) return kNone;
  std::size_t rank = position;
  if (options_.col_select) {
    const ColumnSelection& select = *options_.col_select;
    auto by_name = select_names_.find(key);
    auto by_position = select_positions_.find(position);
    // With `drop` the rank stays the field's position; otherwise it is the place in the selection.
    // Positions 3, 1 over fields a, b, c give c rank 0 and a rank 1.
    if (select.drop) {
      if (by_name != select_names_.end() || by_position != select_positions_.end()) return kNone;
    } else if (select.by_name) {
      if (by_name == select_names_.end()) return kNone;
      rank = by_name->second;
    } else {
      if (by_position == select_positions_.end()) return kNone;
      rank = by_position->second;
    }
  }
  if (!first_kept_) {
    // Fields after the first item's are the columns max_extra_cols counts.
    ++extra_columns_;
    if (options_.max_extra_cols != UINT64_MAX && extra_columns_ > options_.max_extra_cols) {
      fail("max_extra_cols exceeded: item " + std::to_string(item_count) + " adds the field " + shown(key));
    }
  }
  add_column(key, rank, request);
  fields_[key].column = columns.size() - 1;
  return columns.size() - 1;
}

void ItemTable::add_column(const std::string& key, std::size_t rank, const ColumnRequest& request) {
  const std::uint64_t capacity = std::max<std::uint64_t>(capacity_, batch_rows + 1);
  columns.emplace_back(key, capacity, store_, request);
  Column& column = columns.back();
  column.rank = rank;
  // The builder keeps a pointer to options_.na, so that object must stay in place while the column
  // is filled.
  column.values.read_as_na(&options_.na);
  // Equal only in the first batch, as start_batch() zeroes batch_rows while stored_total runs on.
  // Later batches begin untyped unless a class asks for character.
  apply_request(column.values, request, stored_total == batch_rows);
  // The rows before the field was met lack it.
  if (batch_rows > 0) column.values.set_null(batch_rows - 1);
}

// Writes one item as row batch_rows, which is raised only once every column has that row. Skipped
// items are counted and must still be objects, but their fields are not recorded.
void ItemTable::item(std::shared_ptr<Node> item) {
  ++item_count;
  if (item == nullptr || item->type != NodeType::Object) {
    fail("Item " + std::to_string(item_count) + " of the list array is not an object: a data frame needs "
         "objects (or a table)");
  }
  if (item_count <= options_.skip) return;
  if (batch_rows >= static_cast<std::uint64_t>(INT_MAX)) {
    throw std::length_error("more than 2147483647 rows: an R data frame cannot hold them");
  }
  const auto& entries = item->object_entries;
  // Remembers, for each place in an item, the key last seen there and its column, so that items of
  // one shape need no map lookup. It never shrinks: after {a, b}, {a}, {a, b} the last b still
  // matches.
  if (last_shape_.size() < entries.size()) last_shape_.resize(entries.size(), {nullptr, kNone});
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& key = entries[i].first;
    std::size_t column = kNone;
    if (last_shape_[i].first != nullptr && *last_shape_[i].first == key) {
      column = last_shape_[i].second;
    } else {
      column = field_of(key);
      // Points at the key held by fields_, since the item and its strings may be gone by the next
      // call.
      last_shape_[i] = {&fields_.find(key)->first, column};
    }
    if (column == kNone) continue;
    store(columns[column], entries[i].second);
    ++values_;
  }
  // Fields this item lacks.
  const std::uint64_t rows = batch_rows + 1;
  for (Column& column : columns) {
    if (column.nested) {
      if (column.nodes.size() < rows) column.nodes.emplace_back();
    } else if (column.values.size < rows) {
      column.values.set_null(batch_rows);
    }
  }
  ++batch_rows;
  ++stored_total;
  first_kept_ = false;
  // An item with 2 kept fields in a table of 5 columns adds 5 cells and 3 values (the fields,
  // nulls included, and one for the item), so 2 cells count as made up.
  cells_ += columns.size();
  ++values_;
  check_size();
  // Thrown last, when the row is complete in every column and counted.
  if (stored_total >= options_.n_max) throw Enough{};
}

void ItemTable::check_size() {
  // Taken as doubles because the difference can be negative: a first item of 2 kept fields gives 2
  // cells and 3 values, which would wrap in unsigned arithmetic.
  const double made_up = static_cast<double>(cells_) - static_cast<double>(values_);
  if (options_.max_extra_cols != UINT64_MAX || made_up <= kCellsFloor ||
      made_up <= kCellsPerValue * static_cast<double>(values_)) {
    return;
  }
  fail("Items with ever new fields would make a frame of " + std::to_string(cells_) + " cells from " +
       std::to_string(values_) + " values, mostly NA. Give `max_extra_cols` a finite value to allow it"
       " (the default, Inf, keeps a frame in proportion to its input)");
}

// `kinds` records what each value was in its item, which the builder forgets: true, then 2, makes
// an integer column of 1 and 2, and only the kinds Bool and Int tell them apart.
void ItemTable::store(Column& column, const std::shared_ptr<Node>& value) {
  if (!column.nested) {
    // The rows before this one are in `values` already (missing ones NA).
    column.kinds.resize(static_cast<std::size_t>(batch_rows), static_cast<std::uint8_t>(NodeType::Null));
    column.kinds.push_back(static_cast<std::uint8_t>(value == nullptr ? NodeType::Null : value->type));
  }
  const NodeType type = value == nullptr ? NodeType::Null : value->type;
  if (type == NodeType::Array || type == NodeType::Object) {
    if (!column.nested) {
      if (column.request.type != ColType::Unset || column.request.col_class != ColClass::None) {
        throw ColumnRequestError("`col_types` gives a type to column " + shown(column.name) +
                                 ", whose values include arrays or objects: it can only be a list column");
      }
      // Makes nodes for the rows below batch_rows only; the current value is pushed after it and
      // so lands at its own row.
      make_nested(column);
    }
    column.nodes.push_back(value);
    return;
  }
  if (column.nested) {
    column.nodes.push_back(type == NodeType::Null ? nullptr : value);
    return;
  }
  if (type == NodeType::Null) {
    column.values.set_null(batch_rows);
    return;
  }
  store_primitive(column, value.get());
}

void ItemTable::store_primitive(Column& column, const Node* value) {
  ColBuilder& values = column.values;
  const bool character = values.col_type == ColType::Character;
  Primitive cell{Primitive::Null, 0, 0.0, std::string_view()};
  switch (value->type) {
    case NodeType::Bool:
      cell = Primitive{Primitive::Bool, value->bool_value ? 1 : 0, 0.0, value->bool_value ? "true" : "false"};
      break;
    case NodeType::Int: {
      std::size_t n = 0;
      // Spelled only for a character column, the one type for which the builder reads a number's
      // text. The cell views number_text_, so it must be stored before another number is spelled.
      if (character) n = static_cast<std::size_t>(std::to_chars(number_text_, number_text_ + sizeof number_text_,
                                                                 value->int_value).ptr - number_text_);
      cell = Primitive{Primitive::Integer, static_cast<std::int32_t>(value->int_value), 0.0,
                       std::string_view(number_text_, n)};
      break;
    }
    case NodeType::Double: {
      const std::size_t n = character ? canonical_number_text(value->double_value, number_text_) : 0;
      cell = Primitive{Primitive::Double, 0, value->double_value, std::string_view(number_text_, n)};
      break;
    }
    default:
      // A quoted string becomes Decoded, which is never compared with the `na` texts; a Text cell
      // may turn out NA.
      cell = Primitive{value->quoted ? Primitive::Decoded : Primitive::Text, 0, 0.0, value->string_value};
      break;
  }
  const bool text = cell.kind == Primitive::Decoded || cell.kind == Primitive::Text;
  if (!text) {
    values.set(batch_rows, cell);
    return;
  }
  // An Unset column has only NA rows, so no earlier texts are owed; a Text read as NA leaves the
  // column's type alone.
  const bool promotes = values.col_type != ColType::Character && values.col_type != ColType::Unset &&
                        (cell.kind == Primitive::Decoded || !values.missing_text(cell.text));
  if (!promotes) {
    values.set(batch_rows, cell);
    return;
  }
  // The column turns character: its numbers and booleans so far become
  // their texts, as TOON 4.0 writes them (a table keeps the texts written,
  // which are those for the package's files).
  StringValues head;
  bool any = false;
  char spelled[40];
  // Has to run before set(), whose promotion releases the numeric buffers read here.
  for (std::uint64_t row = 0; row < values.size; ++row) {
    if (values.is_na(row)) {
      head.push(std::string_view());
      continue;
    }
    any = true;
    const std::size_t at = static_cast<std::size_t>(row);
    const double number = values.col_type == ColType::Double    ? values.double_values[at]
                          : values.col_type == ColType::Integer ? values.integer_values[at]
                                                                : values.logical_values[at];
    // The kind and not the column's type decides the spelling: true, 2, "x" was held as 1, 2 and
    // becomes "true", "2", "x".
    switch (static_cast<NodeType>(column.kinds[at])) {
      case NodeType::Bool: head.push(number != 0 ? "true" : "false"); break;
      case NodeType::Int: {
        const auto end = std::to_chars(spelled, spelled + sizeof spelled, static_cast<std::int32_t>(number)).ptr;
        head.push(std::string_view(spelled, static_cast<std::size_t>(end - spelled)));
        break;
      }
      default: head.push(std::string_view(spelled, canonical_number_text(number, spelled))); break;
    }
  }
  values.set(batch_rows, cell);
  // promote_to() raises text_from() only if some row holds a value. For rows all NA it stores
  // empty texts itself, and set_head_texts() would throw on the differing count.
  if (any) values.set_head_texts(std::move(head));
}

// Rebuilds the earlier rows as nodes from value and kind. NA rows become null pointers, strings
// that were read as NA among them.
void ItemTable::make_nested(Column& column) {
  ColBuilder& values = column.values;
  column.nodes.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(capacity_, batch_rows + 1)));
  for (std::uint64_t row = 0; row < batch_rows; ++row) {
    const std::size_t at = static_cast<std::size_t>(row);
    if (values.is_na(row)) {
      column.nodes.emplace_back();
      continue;
    }
    const NodeType kind = static_cast<NodeType>(column.kinds[at]);
    if (values.col_type == ColType::Character) {
      // Numbers and booleans were spelled by store_primitive, so their
      // texts read back to the same values.
      const std::string_view text = values.text_at(row);
      if (kind == NodeType::Bool) {
        column.nodes.push_back(Node::make_bool(text == "true"));
      } else if (kind == NodeType::Int || kind == NodeType::Double) {
        const NumberValue number = decode_number(text);
        // The kind decides here too: a Double whose text reads back in integer form still becomes
        // a double node.
        const double value =
            number.form == NumberForm::Int ? static_cast<double>(number.int_value) : number.double_value;
        column.nodes.push_back(kind == NodeType::Int ? Node::make_int(number.int_value) : Node::make_double(value));
      } else {
        column.nodes.push_back(Node::make_string(text));
      }
      continue;
    }
    const double number = values.col_type == ColType::Double    ? values.double_values[at]
                          : values.col_type == ColType::Integer ? values.integer_values[at]
                                                                : values.logical_values[at];
    switch (kind) {
      case NodeType::Bool: column.nodes.push_back(Node::make_bool(number != 0)); break;
      case NodeType::Int: column.nodes.push_back(Node::make_int(static_cast<std::int64_t>(number))); break;
      default: column.nodes.push_back(Node::make_double(number)); break;
    }
  }
  // Comes after the loop, which reads these buffers. It also sets the builder's size to 0, so from
  // here on `nested` must send item() and store() to `nodes`.
  values.release_storage();
  std::vector<std::uint8_t>().swap(column.kinds);
  column.nested = true;
}

// Returns indices and leaves `columns` unsorted, because fields_ and last_shape_ hold indices into
// it. Columns a, c with ranks 1, 0 give the order 1, 0.
std::vector<std::size_t> ItemTable::frame_order() const {
  std::vector<std::size_t> order(columns.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return columns[a].rank < columns[b].rank; });
  return order;
}

// Columns are emptied but not removed, so the indices in fields_ and last_shape_ stay valid. A
// list column starts as a simple one again, and a column no new item has is filled with NA by
// item().
void ItemTable::start_batch() {
  for (Column& column : columns) {
    ColBuilder fresh(column.name, capacity_, store_);
    fresh.read_as_na(&options_.na);
    apply_request(fresh, column.request, false);
    column.values = std::move(fresh);
    column.nested = false;
    std::vector<std::shared_ptr<Node>>().swap(column.nodes);
    std::vector<std::uint8_t>().swap(column.kinds);
  }
  batch_rows = 0;
}

void ItemTable::finish(bool complete) {
  // After an incomplete read fields_ may lack fields still to come, so a name missing from it
  // proves nothing.
  if (!complete) return;
  const std::uint64_t n = fields_.size();
  if (options_.col_select) {
    const ColumnSelection& select = *options_.col_select;
    std::string unknown;
    for (const std::string& name : select.names) {
      // fields_ holds left-out fields too, so a name given to drop a field is not reported as
      // unknown.
      if (fields_.count(name) == 0) unknown += (unknown.empty() ? "" : ", ") + shown(name);
    }
    if (!unknown.empty()) throw ColumnRequestError("`col_select` names columns the items do not have: " + unknown);
    for (std::uint64_t position : select.positions) {
      if (position > n) {
        throw ColumnRequestError("`col_select` holds position " + std::to_string(position) + " but the items have " +
                                 std::to_string(n) + " fields");
      }
    }
  }
  if (!options_.col_types_by_position.empty() && options_.col_types_by_position.size() != n) {
    throw ColumnRequestError("`col_types` gives " + std::to_string(options_.col_types_by_position.size()) +
                             " column types but the items have " + std::to_string(n) + " fields");
  }
  if (options_.report_unknown_col_types && options_.collect_warnings) {
    std::string unknown;
    for (const auto& [name, request] : options_.col_types) {
      // Searching with the quotes lists a repeated name once without taking "a" as listed because
      // of "ab".
      if (fields_.count(name) == 0 && unknown.find(shown(name)) == std::string::npos) {
        unknown += (unknown.empty() ? "" : ", ") + shown(name);
      }
    }
    if (!unknown.empty()) {
      warnings.push_back(Warning{"col_types", "`col_types` names columns the items do not have: " + unknown});
    }
  }
}

}  // namespace wrenfold
