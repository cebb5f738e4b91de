#pragma once
// KeyIndex finds keys among the entries of an object being built, so that a
// repeated key is seen however many entries there are. It holds a reference
// to the entries and indices into them, never copies of the keys; small
// objects are searched directly and allocate nothing.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/node.h"

namespace wrenfold {

class KeyIndex {
 public:
  using Entries = std::vector<std::pair<std::string, std::shared_ptr<Node>>>;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  explicit KeyIndex(const Entries& entries) : entries_(entries) {}

  // The position of `key` among the entries, or npos.
  std::size_t find(std::string_view key) const;
  // To be called after each push_back of a new key onto the entries.
  void added();

 private:
  // Up to this many entries a scan is cheaper than hashing: keys of one
  // object mostly differ in their length or first bytes, and a record of
  // a few dozen fields then needs no table of its own.
  static constexpr std::size_t kScanUpTo = 32;

  void rebuild(std::size_t slot_count);
  void place(std::size_t entry);

  const Entries& entries_;
  // Open addressing: entry index + 1, 0 for a free slot; a power of two long.
  std::vector<std::size_t> slots_;
};

}  // namespace wrenfold
