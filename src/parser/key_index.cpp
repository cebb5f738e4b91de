/*
 * Looks keys up by a plain scan while an object is small, then through a linearly probed hash
 * table that added() builds and extends. From then on find() sees an entry only after added() has
 * placed it.
 */
#include "parser/key_index.h"

#include <functional>

namespace wrenfold {

std::size_t KeyIndex::find(std::string_view key) const {
  if (slots_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == key) return i;
    }
    return npos;
  }
  const std::size_t mask = slots_.size() - 1;
  // Ends at a free slot, which the growth in added() guarantees.
  for (std::size_t slot = std::hash<std::string_view>()(key) & mask;; slot = (slot + 1) & mask) {
    std::size_t held = slots_[slot];
    if (held == 0) return npos;
    if (entries_[held - 1].first == key) return held - 1;
  }
}

void KeyIndex::place(std::size_t entry) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = std::hash<std::string_view>()(entries_[entry].first) & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = entry + 1;
}

void KeyIndex::rebuild(std::size_t slot_count) {
  slots_.assign(slot_count, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) place(i);
}

void KeyIndex::added() {
  const std::size_t count = entries_.size();
  if (slots_.empty()) {
    // The 33rd entry builds 64 slots covering all earlier entries; the 34th doubles them to 128.
    if (count > kScanUpTo) rebuild(64);
    return;
  }
  // At most half full, so probes stay short.
  if (count * 2 > slots_.size()) {
    rebuild(slots_.size() * 2);
  } else {
    place(count - 1);
  }
}

}  // namespace wrenfold
