#include "parser/node.h"

#include <cstddef>
#include <new>

namespace wrenfold {

namespace {

// Documents are read as trees of many small nodes, each made and dropped
// within a batch of items: a node's block (the node and its shared count,
// one size for all) goes on a free list when dropped and is taken from it
// for the next node, instead of a round through malloc each time. The list
// is bounded, so a large tree dropped at once gives most blocks back to
// malloc. The module runs on one thread.
class NodeBlocks {
 public:
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer every block goes back to malloc, so that a node
  // used after it was dropped is still caught.
  void* take(std::size_t size) { return ::operator new(size); }
  void give(void* block, std::size_t) noexcept { ::operator delete(block); }
#else
  void* take(std::size_t size) {
    if (size == size_ && head_ != nullptr) {
      Free* block = head_;
      head_ = block->next;
      --count_;
      return block;
    }
    return ::operator new(size);
  }
  void give(void* block, std::size_t size) noexcept {
    if (size_ == 0 && size >= sizeof(Free)) size_ = size;
    if (size == size_ && count_ < kKept) {
      Free* free = static_cast<Free*>(block);
      free->next = head_;
      head_ = free;
      ++count_;
      return;
    }
    ::operator delete(block);
  }

 private:
  static constexpr std::size_t kKept = 4096;
  struct Free {
    Free* next;
  };
  Free* head_ = nullptr;
  std::size_t count_ = 0;
  std::size_t size_ = 0;
#endif
};

// Never destroyed: nodes may still be dropped while the process ends.
NodeBlocks& node_blocks() {
  static NodeBlocks* blocks = new NodeBlocks();
  return *blocks;
}

template <typename T>
struct NodeAllocator {
  using value_type = T;
  NodeAllocator() = default;
  template <typename U>
  NodeAllocator(const NodeAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(node_blocks().take(sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n != 1) {
      ::operator delete(p);
      return;
    }
    node_blocks().give(p, sizeof(T));
  }
  template <typename U>
  bool operator==(const NodeAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const NodeAllocator<U>&) const noexcept {
    return false;
  }
};

std::shared_ptr<Node> new_node(NodeType type) { return std::allocate_shared<Node>(NodeAllocator<Node>(), type); }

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

std::shared_ptr<Node> Node::make_null() { return new_node(NodeType::Null); }

std::shared_ptr<Node> Node::make_bool(bool value) {
  auto node = new_node(NodeType::Bool);
  node->bool_value = value;
  return node;
}

std::shared_ptr<Node> Node::make_int(std::int64_t value) {
  auto node = new_node(NodeType::Int);
  node->int_value = value;
  return node;
}

std::shared_ptr<Node> Node::make_double(double value) {
  auto node = new_node(NodeType::Double);
  node->double_value = value;
  return node;
}

std::shared_ptr<Node> Node::make_string(const std::string& value) {
  auto node = new_node(NodeType::String);
  node->string_value = value;
  return node;
}

std::shared_ptr<Node> Node::make_string(std::string_view value) {
  auto node = new_node(NodeType::String);
  node->string_value.assign(value.data(), value.size());
  return node;
}

std::shared_ptr<Node> Node::make_array() { return new_node(NodeType::Array); }

std::shared_ptr<Node> Node::make_object() { return new_node(NodeType::Object); }

}  // namespace wrenfold
