#include "parser/node.h"

namespace wrenfold {

namespace {

// Moves the children of `node` onto `pending`. On a failed allocation the
// children not yet moved stay with their parent and are released the plain,
// recursive way: the parser bounds the depth, so that is still safe.
void detach_children(Node& node, std::vector<std::shared_ptr<Node>>& pending) noexcept {
  try {
    while (!node.array_items.empty()) {
      pending.push_back(std::move(node.array_items.back()));
      node.array_items.pop_back();
    }
    while (!node.object_entries.empty()) {
      pending.push_back(std::move(node.object_entries.back().second));
      node.object_entries.pop_back();
    }
  } catch (...) {
  }
}

}  // namespace

namespace {

inline bool has_children(const std::shared_ptr<Node>& node) {
  return node && (!node->array_items.empty() || !node->object_entries.empty());
}

}  // namespace

Node::~Node() {
  if (array_items.empty() && object_entries.empty()) return;
  // Children without children of their own go with the members, one level
  // deep: the walk below (and its allocation) is only for deeper trees.
  bool deep = false;
  for (const auto& item : array_items) {
    if (has_children(item)) {
      deep = true;
      break;
    }
  }
  if (!deep) {
    for (const auto& entry : object_entries) {
      if (has_children(entry.second)) {
        deep = true;
        break;
      }
    }
  }
  if (!deep) return;
  // A child that only this tree owns gives up its own children before it
  // dies, so each destructor call below finds nothing left to recurse into.
  std::vector<std::shared_ptr<Node>> pending;
  // Room for a record's breadth at once, not grown from one by doubling;
  // without it the walk still works, growing as it goes.
  try {
    pending.reserve(64);
  } catch (...) {
  }
  detach_children(*this, pending);
  while (!pending.empty()) {
    std::shared_ptr<Node> child = std::move(pending.back());
    pending.pop_back();
    if (child && child.use_count() == 1) detach_children(*child, pending);
  }
}

std::shared_ptr<Node> Node::make_null() { return std::make_shared<Node>(NodeType::Null); }

std::shared_ptr<Node> Node::make_bool(bool value) {
  auto node = std::make_shared<Node>(NodeType::Bool);
  node->bool_value = value;
  return node;
}

std::shared_ptr<Node> Node::make_int(std::int64_t value) {
  auto node = std::make_shared<Node>(NodeType::Int);
  node->int_value = value;
  return node;
}

std::shared_ptr<Node> Node::make_double(double value) {
  auto node = std::make_shared<Node>(NodeType::Double);
  node->double_value = value;
  return node;
}

std::shared_ptr<Node> Node::make_string(const std::string& value) {
  auto node = std::make_shared<Node>(NodeType::String);
  node->string_value = value;
  return node;
}

std::shared_ptr<Node> Node::make_string(std::string_view value) {
  auto node = std::make_shared<Node>(NodeType::String);
  node->string_value.assign(value.data(), value.size());
  return node;
}

std::shared_ptr<Node> Node::make_array() { return std::make_shared<Node>(NodeType::Array); }

std::shared_ptr<Node> Node::make_object() { return std::make_shared<Node>(NodeType::Object); }

}  // namespace wrenfold
