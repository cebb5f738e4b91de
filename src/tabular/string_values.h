#pragma once
// StringValues holds the texts of a character column while rows are read.
// Each cell is an id into a table of the column's distinct texts, kept back
// to back in one buffer: a text the column has seen before costs a hash and
// one compare, not its bytes again, and becomes one R string, not one per
// row, when the column goes to R. Ids are given in the order texts first
// appear, so the first row holding an id is the first to need its string.
// A column whose texts hardly repeat stops looking them up and appends each
// one. Views handed out die at the next push.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabular/pod_buffer.h"

namespace wrenfold {

class StringValues {
 public:
  // Cells after which a column decides whether looking its texts up pays.
  static constexpr std::size_t kTrialCells = 65536;

  std::size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }
  // The text of cell i.
  std::string_view at(std::size_t i) const { return text(ids_[i]); }
  // The id of cell i's text, and the texts by id.
  std::uint32_t id(std::size_t i) const { return ids_[i]; }
  std::size_t distinct() const { return ends_.size(); }
  std::string_view text(std::uint32_t id) const {
    const std::uint64_t begin = id == 0 ? 0 : ends_[id - 1];
    return std::string_view(bytes_.data() + begin, static_cast<std::size_t>(ends_[id] - begin));
  }

  void push(std::string_view text);
  // As push(), with the text's hash_of() taken earlier: the look-up's first
  // read is then under way while the caller reads on.
  void push(std::string_view text, std::uint32_t hash);
  std::uint32_t hash_of(std::string_view text) const;
  // Whether texts are still looked up (hash_of() is of use).
  bool looking_up() const { return looking_up_; }
  // The text between a native quoted cell's quotes, escapes decoded
  // leniently.
  void push_unquoted(std::string_view content);
  // A cell whose text is the bytes appended to tail() since `mark` (the
  // size of tail() before): a decoder writes straight into the buffer.
  // The bytes are dropped again when the column had the text already.
  std::size_t mark() const { return bytes_.size(); }
  PodBuffer<char, false>& tail() { return bytes_; }
  void push_tail(std::size_t mark);

  void reserve(std::size_t n) { ids_.reserve(n); }
  void release() noexcept;

 private:
  // What the look-up table keeps of a text: a text of up to 16 bytes whole
  // (its first and last eight), a longer one its first eight and where the
  // rest is kept. A look-up thus reads one slot, and the bytes only of a
  // long text whose first eight match: a column of many distinct texts has
  // a table larger than the caches, where every read costs.
  // In the table a key also names its text's id (plus one: 0 is a free
  // slot).
  struct Key {
    std::uint64_t head = 0;
    std::uint64_t rest = 0;
    std::uint32_t size = 0;
    std::uint32_t id_plus_one = 0;
  };
  using Slot = Key;

  // The key of `size` bytes at `data`, kept from `begin` in bytes_.
  static Key key_of(const char* data, std::size_t size, std::size_t begin);
  // Whether the text of `key` (its bytes at `data`) is the one `known`
  // stands for.
  bool same_key(const Key& known, const Key& key, const char* data) const;
  const Slot* find(const char* data, const Key& key, std::uint32_t hash) const;
  // The bytes after the last entry's end become a new entry.
  std::uint32_t add_entry(const Key& key, std::uint32_t hash);
  void place(const Key& key, std::uint32_t id, std::uint32_t hash);
  void grow_table();
  void stop_looking_up() noexcept;

  PodBuffer<char, false> bytes_;
  PodBuffer<std::uint64_t, false> ends_;
  PodBuffer<std::uint32_t, false> ids_;
  // Open addressing over the distinct texts, at most half full.
  PodBuffer<Slot, false> slots_;
  bool looking_up_ = true;
  // The text of the last cell.
  Key last_key_;
  std::uint32_t last_id_ = 0;
};

}  // namespace wrenfold
