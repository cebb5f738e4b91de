// The columns of the frame, from the columns a table declares: TOON 4.0's
// entry keys and nested field groups flattened into named columns, then the
// caller's selection and column requests. Decided once per table, when its
// header is read; every batch of a stream makes its builders from it.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/large_pages.h"
#include "tabular/tabular_parser.h"

namespace wrenfold {

namespace {

std::size_t leaf_count(const HeaderField& field) {
  if (field.children.empty()) return 1;
  std::size_t n = 0;
  for (const HeaderField& child : field.children) n += leaf_count(child);
  return n;
}

// Quoted for messages, as R would show a name.
std::string shown(const std::string& name) { return "\"" + name + "\""; }

// The columns a selection names, each once, into `order` in the order given,
// and as flags by column; a name or position the table does not have is the
// caller's mistake. A selection that leaves columns out may give names and
// positions together.
std::vector<bool> selected_columns(const ColumnSelection& select, std::size_t n,
                                   const std::unordered_map<std::string, std::size_t>& first,
                                   std::vector<std::size_t>& order) {
  std::vector<bool> taken(n, false);
  auto take = [&](std::size_t k) {
    if (!taken[k]) order.push_back(k);
    taken[k] = true;
  };
  if (select.by_name || select.drop) {
    std::string unknown;
    for (const std::string& name : select.names) {
      auto found = first.find(name);
      if (found == first.end()) {
        unknown += (unknown.empty() ? "" : ", ") + shown(name);
      } else {
        take(found->second);
      }
    }
    if (!unknown.empty()) throw ColumnRequestError("`col_select` names columns the table does not have: " + unknown);
  }
  if (!select.by_name || select.drop) {
    for (std::uint64_t position : select.positions) {
      if (position < 1 || position > n) {
        throw ColumnRequestError("`col_select` holds position " + std::to_string(position) + " but the table has " +
                                 std::to_string(n) + " columns");
      }
      take(static_cast<std::size_t>(position - 1));
    }
  }
  return taken;
}

}  // namespace

void TabularParser::set_native_sources() {
  sources_.clear();
  sources_.reserve(field_names.size());
  for (std::size_t j = 0; j < field_names.size(); ++j) sources_.push_back(Source{field_names[j], j});
  width_ = field_names.size();
}

namespace {

struct Flattener {
  std::vector<std::pair<std::string, std::size_t>>& out;

  // The leaf columns of `group`, whose first leaf takes cell `first`: a
  // nested group's leaves are named after the path to them, joined by ".".
  // A name repeated within a group keeps the place of its first occurrence
  // and the cells of its last, as a decoded row object would.
  void flatten(const std::vector<HeaderField>& group, bool repeat, const std::string& prefix,
               std::size_t first) {
    std::vector<std::size_t> starts(group.size());
    std::size_t cell = first;
    for (std::size_t i = 0; i < group.size(); ++i) {
      starts[i] = cell;
      cell += leaf_count(group[i]);
    }
    std::unordered_map<std::string, std::size_t> last;
    if (repeat) {
      for (std::size_t i = 0; i < group.size(); ++i) last[group[i].name] = i;
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
      std::size_t chosen = i;
      if (repeat) {
        auto found = last.find(group[i].name);
        if (found == last.end()) continue;  // its first occurrence was emitted already
        chosen = found->second;
        last.erase(found);
      }
      const HeaderField& field = group[chosen];
      std::string name = prefix + field.name;
      if (field.children.empty()) {
        out.emplace_back(std::move(name), starts[chosen]);
      } else {
        flatten(field.children, field.children_repeat, name + ".", starts[chosen]);
      }
    }
  }
};

}  // namespace

void TabularParser::set_standard_sources() {
  std::vector<std::pair<std::string, std::size_t>> leaves;
  Flattener{leaves}.flatten(standard_header_.fields, standard_header_.fields_repeat, "", 0);
  sources_.clear();
  sources_.reserve(leaves.size() + 1);
  if (standard_header_.keyed) {
    // The entry keys come first, as ".key", or ".key.1", ".key.2", ... when
    // a column already has that name.
    std::unordered_set<std::string> taken;
    for (const auto& leaf : leaves) {
      if (leaf.first.compare(0, 4, ".key") == 0) taken.insert(leaf.first);
    }
    std::string name = ".key";
    for (std::size_t k = 1; taken.count(name) > 0; ++k) name = ".key." + std::to_string(k);
    sources_.push_back(Source{std::move(name), kEntryKey});
  }
  for (auto& leaf : leaves) sources_.push_back(Source{std::move(leaf.first), leaf.second});
  width_ = standard_header_.leaf_count;
}

void TabularParser::plan_columns() {
  const std::size_t n = sources_.size();
  // The first column of each name, for lookups by name; only made when the
  // call names columns (a table may have a million of them).
  std::unordered_map<std::string, std::size_t> first;
  if ((options.col_select && !options.col_select->names.empty()) || !options.col_types.empty()) {
    first.reserve(n);
    for (std::size_t k = n; k-- > 0;) first[sources_[k].name] = k;
  }

  std::vector<std::size_t> chosen;
  // Leaving columns out keeps every other one, those ragged rows add too;
  // naming the columns to keep keeps only those.
  may_expand_ = !options.col_select.has_value() || options.col_select->drop;
  if (options.col_select) {
    const std::vector<bool> listed = selected_columns(*options.col_select, n, first, chosen);
    if (options.col_select->drop) {
      chosen.clear();
      for (std::size_t k = 0; k < n; ++k) {
        if (!listed[k]) chosen.push_back(k);
      }
    }
  } else {
    chosen.resize(n);
    for (std::size_t k = 0; k < n; ++k) chosen[k] = k;
  }

  std::vector<ColumnRequest> requests(n);
  if (!options.col_types_by_position.empty()) {
    if (options.col_types_by_position.size() != n) {
      throw ColumnRequestError("`col_types` gives " + std::to_string(options.col_types_by_position.size()) +
                            " column types but the table has " + std::to_string(n) + " columns");
    }
    requests = options.col_types_by_position;
  }
  // A request by name goes to the first column of its name; later ones for
  // the same name replace it.
  std::string unknown;
  std::unordered_set<std::string> reported;
  for (const auto& [name, request] : options.col_types) {
    auto found = first.find(name);
    if (found != first.end()) {
      requests[found->second] = request;
    } else if (reported.insert(name).second) {
      unknown += (unknown.empty() ? "" : ", ") + shown(name);
    }
  }
  if (!unknown.empty() && options.report_unknown_col_types) {
    warnings.push_back(Warning{"col_types", "`col_types` names columns the table does not have: " + unknown});
  }

  field_names.clear();
  column_cells_.clear();
  column_requests_.clear();
  for (std::size_t k : chosen) {
    if (requests[k].skip) continue;
    field_names.push_back(sources_[k].name);
    column_cells_.push_back(sources_[k].cell);
    column_requests_.push_back(requests[k]);
  }
}

void TabularParser::make_columns(bool apply_col_types) {
  columns.clear();
  padded_cells_ = 0;
  columns.reserve(field_names.size());
  // A table of a million columns makes a few hundred megabytes of
  // builders, each written once as it is made.
  advise_large_pages(columns.data(), columns.capacity() * sizeof(ColBuilder));
  const std::uint64_t capacity = ColBuilder::initial_capacity(
      capacity_hint(), field_names.size(), reader_ == nullptr ? UINT64_MAX : reader_->remaining_bytes());
  for (std::size_t k = 0; k < field_names.size(); ++k) {
    columns.emplace_back(field_names[k], capacity, store);
    ColBuilder& column = columns.back();
    column.read_as_na(&options.na);
    const ColumnRequest& request = column_requests_[k];
    if (request.col_class != ColClass::None) {
      // Converted in R from the text as written, in every batch.
      column.col_class = request.col_class;
      column.force_type(ColType::Character);
    } else if (column_cells_[k] == kEntryKey) {
      // Entry keys are strings, whatever they look like.
      column.force_type(ColType::Character);
    } else if (apply_col_types && request.type != ColType::Unset) {
      column.force_type(request.type);
    }
  }
  batch_rows = 0;
  batch_text_.clear();
  batch_ends_.clear();
}

}  // namespace wrenfold
