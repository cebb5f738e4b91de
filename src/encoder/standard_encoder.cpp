#include "encoder/standard_encoder.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/pace.h"
#include "core/parse_error.h"
#include "encoder/standard_format.h"

namespace wrenfold {

namespace {

constexpr std::size_t kInitialCapacity = 1 << 16;
// Levels wider than this look keys up in a hash map instead of scanning.
constexpr std::size_t kLinearKeys = 16;

// Too deep a value is a fault of what is written, not of any document read.
[[noreturn]] void depth_exceeded() { throw EncodeError("Maximum nesting depth exceeded", ""); }

// A missing child or a type number beyond Object is no value: null.
bool is_primitive(const Node* n) {
  return n == nullptr || n->type < NodeType::Array || n->type > NodeType::Object;
}
bool is_array(const Node* n) { return n != nullptr && n->type == NodeType::Array; }
bool is_object(const Node* n) { return n != nullptr && n->type == NodeType::Object; }
bool is_filled_object(const Node* n) { return is_object(n) && !n->object_entries.empty(); }

// The field structure shared by the rows of a table: one field per key of
// the first row, in its order, a field holding a nested group when its
// column is made of objects. `values` is scratch: the current row's values
// in field order, reused from row to row.
struct Level;

struct Field {
  std::string_view key;
  std::unique_ptr<Level> group;
};

struct Level {
  std::vector<Field> fields;
  std::unordered_map<std::string_view, std::uint32_t> index;
  std::vector<const Node*> values;
  std::vector<bool> placed;

  std::size_t find(std::string_view key) const {
    if (index.empty()) {
      for (std::size_t j = 0; j < fields.size(); ++j) {
        if (fields[j].key == key) return j;
      }
      return fields.size();
    }
    auto it = index.find(key);
    return it == index.end() ? fields.size() : it->second;
  }

  // Puts the values of `object` into field order; false when its keys are
  // not exactly the fields (one missing, one extra, one repeated). Rows
  // usually list their keys in the first row's order, so that is tried
  // first and the lookup is needed only from the first difference on.
  bool resolve(const Node& object) {
    const auto& entries = object.object_entries;
    const std::size_t k = fields.size();
    if (entries.size() != k) return false;
    std::size_t i = 0;
    for (; i < k; ++i) {
      if (entries[i].first != fields[i].key) break;
      values[i] = entries[i].second.get();
    }
    if (i == k) return true;
    for (std::size_t j = 0; j < k; ++j) placed[j] = j < i;
    for (std::size_t e = i; e < k; ++e) {
      std::size_t j = find(entries[e].first);
      if (j == k || placed[j]) return false;
      placed[j] = true;
      values[j] = entries[e].second.get();
    }
    return true;
  }
};

// A level's fields from the first object's keys. A key repeated within the
// first object would make a header with a repeated field: no table then.
bool start_level(Level& level, const Node* first) {
  if (!is_filled_object(first)) return false;
  const std::size_t k = first->object_entries.size();
  level.fields.resize(k);
  level.values.assign(k, nullptr);
  level.placed.assign(k, false);
  for (std::size_t j = 0; j < k; ++j) level.fields[j].key = first->object_entries[j].first;
  if (k > kLinearKeys) {
    level.index.reserve(k);
    for (std::size_t j = 0; j < k; ++j) {
      if (!level.index.emplace(level.fields[j].key, static_cast<std::uint32_t>(j)).second) return false;
    }
  } else {
    for (std::size_t j = 1; j < k; ++j) {
      for (std::size_t m = 0; m < j; ++m) {
        if (level.fields[m].key == level.fields[j].key) return false;
      }
    }
  }
  return true;
}

// Whether `objects` can share one table header, building it into `level`
// when they can: every one a non-empty object with the same set of keys,
// and every column either all primitives or all non-empty objects that
// themselves qualify, to any depth. `depth` is the depth of the objects.
bool build_level(Level& level, const std::vector<const Node*>& objects, int depth) {
  if (depth > kStandardMaxDepth) depth_exceeded();
  if (!start_level(level, objects.front())) return false;
  const std::size_t k = level.fields.size();

  enum : unsigned char { kUnseen, kPrimitive, kNested };
  std::vector<unsigned char> kinds(k, kUnseen);
  std::vector<std::vector<const Node*>> nested(k);
  for (const Node* object : objects) {
    if (!is_object(object) || !level.resolve(*object)) return false;
    for (std::size_t j = 0; j < k; ++j) {
      const Node* v = level.values[j];
      if (is_primitive(v)) {
        if (kinds[j] == kNested) return false;
        kinds[j] = kPrimitive;
      } else if (is_filled_object(v)) {
        if (kinds[j] == kPrimitive) return false;
        kinds[j] = kNested;
        nested[j].push_back(v);
      } else {
        // An array or an empty object has no place in a row.
        return false;
      }
    }
  }
  for (std::size_t j = 0; j < k; ++j) {
    if (kinds[j] != kNested) continue;
    level.fields[j].group = std::make_unique<Level>();
    if (!build_level(*level.fields[j].group, nested[j], depth + 1)) return false;
    std::vector<const Node*>().swap(nested[j]);
  }
  return true;
}

// build_level() one object at a time: the first object given sets the
// fields, each one is checked as it comes, and nested groups are set and
// checked the same way from the values of their column. `level` must stay
// alive, with the first object's tree, while the table is written.
class LevelCheck {
 public:
  LevelCheck(Level& level, int depth) : level_(level), depth_(depth) {}

  bool accept(const Node* object) {
    if (!started_) {
      started_ = true;
      if (depth_ > kStandardMaxDepth) depth_exceeded();
      ok_ = start(object);
      kinds_.assign(level_.fields.size(), kUnseen);
      groups_.resize(level_.fields.size());
    }
    if (!ok_) return false;
    if (!is_object(object) || !level_.resolve(*object)) return ok_ = false;
    const std::size_t k = level_.fields.size();
    // A nested group's check uses its own level's scratch, not this one's.
    for (std::size_t j = 0; j < k; ++j) {
      const Node* v = level_.values[j];
      if (is_primitive(v)) {
        if (kinds_[j] == kNested) return ok_ = false;
        kinds_[j] = kPrimitive;
      } else if (is_filled_object(v)) {
        if (kinds_[j] == kPrimitive) return ok_ = false;
        kinds_[j] = kNested;
        if (!groups_[j]) {
          level_.fields[j].group = std::make_unique<Level>();
          groups_[j] = std::make_unique<LevelCheck>(*level_.fields[j].group, depth_ + 1);
        }
        if (!groups_[j]->accept(v)) return ok_ = false;
      } else {
        // An array or an empty object has no place in a row.
        return ok_ = false;
      }
    }
    return true;
  }

 private:
  enum : unsigned char { kUnseen, kPrimitive, kNested };

  // The fields of the first object, as build_level() takes them.
  bool start(const Node* first) { return start_level(level_, first); }

  Level& level_;
  const int depth_;
  bool started_ = false;
  bool ok_ = true;
  std::vector<unsigned char> kinds_;
  std::vector<std::unique_ptr<LevelCheck>> groups_;
};

// The three places an array can stand; each spells the empty array and
// admits tables differently.
enum class Position { Root, Field, ListItem };

class Writer {
 public:
  Writer(const StandardEncodeOptions& options, WriteBuffer& out)
      : out_(out), indent_(options.indent), delimiter_(options.delimiter) {}

  // A root array whose items come from a source.
  void root_items(ArraySource& items) {
    start_line(0);
    streamed_array(nullptr, items, 0, 0, Position::Root);
  }

  // A root object of fields, each a tree or a source.
  void root_fields(const std::vector<RootField>& fields) {
    for (const RootField& f : fields) {
      start_line(0);
      if (f.items != nullptr) {
        const std::string_view key(f.key);
        streamed_array(&key, *f.items, 0, 1, Position::Field);
      } else {
        field(f.key, f.value.get(), 0, 1);
      }
    }
  }

  void root(const Node& node) {
    if (is_array(&node)) {
      start_line(0);
      array(nullptr, node, 0, 0, Position::Root);
    } else if (is_object(&node)) {
      // An empty root object is the empty document.
      if (node.object_entries.empty()) return;
      Level level;
      if (keyed(node, level, 0)) {
        start_line(0);
        keyed_table(level, node, 0);
      } else {
        object_fields(node, 0, 0, false);
      }
    } else {
      start_line(0);
      primitive(&node, delimiter_);
    }
  }

 private:
  void start_line(int depth) {
    if (started_) out_.append_char('\n');
    started_ = true;
    out_.append_repeat(' ', static_cast<std::size_t>(depth) * static_cast<std::size_t>(indent_));
  }

  // ',' is the default and is not named in a header.
  void delimiter_symbol() {
    if (delimiter_ != ',') out_.append_char(delimiter_);
  }

  void primitive(const Node* n, char delimiter) {
    if (n == nullptr) {
      out_.append(std::string_view("null"));
      return;
    }
    switch (n->type) {
      case NodeType::Bool:
        out_.append(n->bool_value ? std::string_view("true") : std::string_view("false"));
        break;
      case NodeType::Int:
        append_integer(out_, n->int_value);
        break;
      case NodeType::Double:
        append_canonical_number(out_, n->double_value);
        break;
      case NodeType::String:
        append_standard_string(out_, n->string_value, delimiter);
        break;
      default:
        out_.append(std::string_view("null"));
        break;
    }
  }

  // The fields of `object`, each on its own line at `depth`; with
  // `first_on_line`, the first goes on the line already begun (a list
  // item's hyphen line).
  void object_fields(const Node& object, int depth, int node_depth, bool first_on_line) {
    if (node_depth > kStandardMaxDepth) depth_exceeded();
    bool first = first_on_line;
    for (const auto& [key, value] : object.object_entries) {
      if (!first) start_line(depth);
      first = false;
      field(key, value.get(), depth, node_depth + 1);
    }
  }

  // One field on the current line; what it opens goes at depth + 1. Field
  // values are quoted against the document delimiter, wherever they stand.
  void field(std::string_view key, const Node* value, int depth, int node_depth) {
    if ((++paced_ & kPaceMask) == 0) pace();
    if (is_array(value)) {
      array(&key, *value, depth, node_depth, Position::Field);
      return;
    }
    append_standard_key(out_, key);
    if (!is_object(value)) {
      out_.append(std::string_view(": "));
      primitive(value, delimiter_);
      return;
    }
    if (value->object_entries.empty()) {
      out_.append_char(':');
      return;
    }
    Level level;
    if (keyed(*value, level, node_depth)) {
      keyed_table(level, *value, depth);
      return;
    }
    out_.append_char(':');
    object_fields(*value, depth + 1, node_depth, false);
  }

  // Whether `object` is written as a keyed table: two entries or more, whose
  // values can share one table header.
  bool keyed(const Node& object, Level& level, int node_depth) {
    const auto& entries = object.object_entries;
    if (entries.size() < 2) return false;
    // The cheap refusal first: most objects hold a primitive somewhere.
    for (const auto& entry : entries) {
      if (!is_filled_object(entry.second.get())) return false;
    }
    std::vector<const Node*> values;
    values.reserve(entries.size());
    for (const auto& entry : entries) values.push_back(entry.second.get());
    return build_level(level, values, node_depth + 1);
  }

  // "[N:]{fields}:" after whatever key the line holds, then one entry row
  // per entry at depth + 1: the entry's key, ": " and its cells.
  void keyed_table(Level& level, const Node& object, int depth) {
    out_.append_char('[');
    append_integer(out_, static_cast<std::int64_t>(object.object_entries.size()));
    out_.append_char(':');
    delimiter_symbol();
    out_.append_char(']');
    field_list(level);
    out_.append_char(':');
    for (const auto& [key, value] : object.object_entries) {
      start_line(depth + 1);
      append_standard_key(out_, key);
      out_.append(std::string_view(": "));
      bool first = true;
      cells(level, *value, first);
    }
  }

  void field_list(const Level& level) {
    out_.append_char('{');
    for (std::size_t j = 0; j < level.fields.size(); ++j) {
      if (j > 0) out_.append_char(delimiter_);
      append_standard_key(out_, level.fields[j].key);
      if (level.fields[j].group) field_list(*level.fields[j].group);
    }
    out_.append_char('}');
  }

  // The leaf values of `object` in the header's depth-first field order.
  void cells(Level& level, const Node& object, bool& first) {
    level.resolve(object);  // cannot fail: build_level accepted every object
    for (std::size_t j = 0; j < level.fields.size(); ++j) {
      const Node* v = level.values[j];
      if (level.fields[j].group) {
        cells(*level.fields[j].group, *v, first);
        continue;
      }
      if (!first) out_.append_char(delimiter_);
      first = false;
      primitive(v, delimiter_);
    }
  }

  // An empty array after its key: "key: []" and a root "[]" read back as
  // empty arrays; a list item keeps the counted header, since "- []" is not
  // for writers.
  void empty_array(Position position) {
    if (position == Position::Field) {
      out_.append(std::string_view(": []"));
    } else if (position == Position::Root) {
      out_.append(std::string_view("[]"));
    } else {
      count_header(0);
      out_.append_char(':');
    }
  }

  // Header and content of an array whose line is begun (after its key, if
  // any, or after a list item's hyphen); items and rows go at depth + 1.
  void array(const std::string_view* key, const Node& array, int depth, int node_depth,
             Position position) {
    if (node_depth > kStandardMaxDepth) depth_exceeded();
    const auto& items = array.array_items;
    if (key != nullptr) append_standard_key(out_, *key);
    if (items.empty()) {
      empty_array(position);
      return;
    }
    count_header(items.size());

    bool all_primitive = true;
    for (const auto& item : items) {
      if (!is_primitive(item.get())) {
        all_primitive = false;
        break;
      }
    }
    if (all_primitive) {
      out_.append(std::string_view(": "));
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out_.append_char(delimiter_);
        primitive(items[i].get(), delimiter_);
      }
      return;
    }

    // A header with fields has no key in a list item, and a keyless one is
    // for the root only: such arrays are always written as list items.
    Level level;
    if (position != Position::ListItem && tabular(array, level, node_depth)) {
      field_list(level);
      out_.append_char(':');
      for (const auto& item : items) {
        start_line(depth + 1);
        bool first = true;
        cells(level, *item, first);
      }
      return;
    }

    out_.append_char(':');
    for (const auto& item : items) list_item(item.get(), depth + 1, node_depth + 1);
  }

  // array() for items from a source. The form is decided first, the items
  // read one at a time (stopping as soon as it is list items); then each is
  // read again and written. The first item stays alive throughout: a
  // table's field names are its keys.
  void streamed_array(const std::string_view* key, ArraySource& items, int depth, int node_depth,
                      Position position) {
    if (node_depth > kStandardMaxDepth) depth_exceeded();
    const std::size_t n = items.size();
    if (key != nullptr) append_standard_key(out_, *key);
    if (n == 0) {
      empty_array(position);
      return;
    }
    count_header(n);
    const std::shared_ptr<Node> first = items.item(0);
    bool all_primitive = true;
    // A header with fields has no key in a list item.
    bool table = position != Position::ListItem;
    Level level;
    LevelCheck check(level, node_depth + 1);
    for (std::size_t i = 0; i < n && (all_primitive || table); ++i) {
      std::shared_ptr<Node> item = i == 0 ? first : items.item(i);
      all_primitive = all_primitive && is_primitive(item.get());
      table = table && is_filled_object(item.get()) && check.accept(item.get());
    }
    if (all_primitive) {
      out_.append(std::string_view(": "));
      for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out_.append_char(delimiter_);
        std::shared_ptr<Node> item = i == 0 ? first : items.item(i);
        primitive(item.get(), delimiter_);
      }
      return;
    }
    if (table) {
      field_list(level);
      out_.append_char(':');
      for (std::size_t i = 0; i < n; ++i) {
        std::shared_ptr<Node> item = i == 0 ? first : items.item(i);
        start_line(depth + 1);
        bool first_cell = true;
        cells(level, *item, first_cell);
      }
      return;
    }
    out_.append_char(':');
    for (std::size_t i = 0; i < n; ++i) {
      std::shared_ptr<Node> item = i == 0 ? first : items.item(i);
      list_item(item.get(), depth + 1, node_depth + 1);
    }
  }

  void count_header(std::size_t n) {
    out_.append_char('[');
    append_integer(out_, static_cast<std::int64_t>(n));
    delimiter_symbol();
    out_.append_char(']');
  }

  // Whether the items of `array` form a table, building its header into
  // `level` when they do.
  bool tabular(const Node& array, Level& level, int node_depth) {
    const auto& items = array.array_items;
    for (const auto& item : items) {
      if (!is_filled_object(item.get())) return false;
    }
    std::vector<const Node*> objects;
    objects.reserve(items.size());
    for (const auto& item : items) objects.push_back(item.get());
    return build_level(level, objects, node_depth + 1);
  }

  void list_item(const Node* item, int depth, int node_depth) {
    if ((++paced_ & kPaceMask) == 0) pace();
    start_line(depth);
    if (is_array(item)) {
      out_.append(std::string_view("- "));
      array(nullptr, *item, depth, node_depth, Position::ListItem);
    } else if (is_object(item)) {
      if (item->object_entries.empty()) {
        out_.append_char('-');
        return;
      }
      // The first field rides on the hyphen line; all the object's fields
      // stand one level below the hyphen, so what the first one opens (a
      // table's rows among them) goes two levels below it.
      out_.append(std::string_view("- "));
      object_fields(*item, depth + 1, node_depth, true);
    } else {
      out_.append(std::string_view("- "));
      primitive(item, delimiter_);
    }
  }

  WriteBuffer& out_;
  const int indent_;
  const char delimiter_;
  bool started_ = false;
  // Fields and items written between two calls of pace(), less one.
  static constexpr std::uint64_t kPaceMask = 4095;
  std::uint64_t paced_ = 0;
};

}  // namespace

void encode_standard(const Node& root, const StandardEncodeOptions& options, WriteBuffer& out) {
  if (options.indent < 1) throw std::invalid_argument("indent must be at least 1");
  if (options.delimiter != ',' && options.delimiter != '\t' && options.delimiter != '|') {
    throw std::invalid_argument("delimiter must be a comma, a tab or a pipe");
  }
  Writer writer(options, out);
  writer.root(root);
}

void encode_standard_array(ArraySource& items, const StandardEncodeOptions& options, WriteBuffer& out) {
  if (options.indent < 1) throw std::invalid_argument("indent must be at least 1");
  Writer writer(options, out);
  writer.root_items(items);
}

void encode_standard_fields(const std::vector<RootField>& fields, const StandardEncodeOptions& options,
                            WriteBuffer& out) {
  if (options.indent < 1) throw std::invalid_argument("indent must be at least 1");
  Writer writer(options, out);
  writer.root_fields(fields);
}

std::string encode_standard(const Node& root, const StandardEncodeOptions& options) {
  WriteBuffer out(kInitialCapacity);
  encode_standard(root, options, out);
  return std::string(out.view());
}

}  // namespace wrenfold
