#include "tabular/string_values.h"

#include <climits>
#include <cstring>
#include <stdexcept>

#include "core/large_pages.h"
#include "core/text.h"

namespace wrenfold {

namespace {

// Up to eight bytes at `p` as one word, without reading past them: two
// overlapping loads where four or more are there.
inline std::uint64_t load_short(const char* p, std::size_t size) {
  if (size >= 4) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + size - 4, 4);
    return (static_cast<std::uint64_t>(high) << 32) | low;
  }
  std::uint64_t word = 0;
  if (size > 0) word = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[size / 2]) << 8 |
                       static_cast<std::uint64_t>(static_cast<unsigned char>(p[size - 1])) << 16;
  return word;
}

// Eight bytes at a time, the last word overlapping the one before; short
// texts (codes, categories, dates) take one or two rounds and no call. The
// table indexes by the low bits, so every byte must reach them: the words
// are mixed in by multiplication (which carries low bits up only) and the
// result is finished with a full avalanche.
inline std::uint32_t text_hash(const char* data, std::size_t size) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = (size + 1) * kMul;
#if defined(__SIZEOF_INT128__)
  if (size <= 8) {
    // Short texts (codes, categories) are most of a column's look-ups: one
    // full product of the word, its halves folded, mixes every input bit
    // into the low bits the table indexes by.
    __extension__ typedef unsigned __int128 Wide;
    const Wide product = static_cast<Wide>(h ^ load_short(data, size)) * 0xD6E8FEB86659FD93ull;
    const std::uint64_t folded = static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
    return static_cast<std::uint32_t>(folded ^ (folded >> 32));
  }
#endif
  if (size <= 8) {
    h = (h ^ load_short(data, size)) * kMul;
  } else {
    std::size_t i = 0;
    for (; i + 8 < size; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      h = (h ^ word) * kMul;
      h = (h << 23) | (h >> 41);
    }
    std::uint64_t last;
    std::memcpy(&last, data + size - 8, 8);
    h = (h ^ last) * kMul;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

// Whether `size` bytes at `a` and at `b` are the same: short texts without a
// call.
inline bool same_bytes(const char* a, const char* b, std::size_t size) {
  if (size <= 8) return load_short(a, size) == load_short(b, size);
  if (size <= 16) {
    std::uint64_t a1, a2, b1, b2;
    std::memcpy(&a1, a, 8);
    std::memcpy(&b1, b, 8);
    std::memcpy(&a2, a + size - 8, 8);
    std::memcpy(&b2, b + size - 8, 8);
    return a1 == b1 && a2 == b2;
  }
  return std::memcmp(a, b, size) == 0;
}

[[noreturn]] void too_long() {
  throw std::length_error("a text cell longer than 2147483647 bytes cannot become an R string");
}

}  // namespace

StringValues::Key StringValues::key_of(const char* data, std::size_t size, std::size_t begin) {
  Key key;
  key.size = static_cast<std::uint32_t>(size);
  if (size <= 8) {
    key.head = load_short(data, size);
    key.rest = 0;
  } else {
    std::memcpy(&key.head, data, 8);
    if (size <= 16) {
      std::memcpy(&key.rest, data + size - 8, 8);
    } else {
      key.rest = begin;
    }
  }
  return key;
}

std::uint32_t StringValues::hash_of(std::string_view text) const {
  const std::uint32_t hash = text_hash(text.data(), text.size());
  // The slot is fetched while the caller does other work.
  if (!slots_.empty()) __builtin_prefetch(slots_.data() + (hash & (slots_.size() - 1)));
  return hash;
}

bool StringValues::same_key(const Key& known, const Key& key, const char* data) const {
  if (known.size != key.size || known.head != key.head) return false;
  // Texts of up to 16 bytes are all in the key; a longer one compares the
  // rest of its bytes where they are kept.
  if (key.size <= 16) return known.rest == key.rest;
  return same_bytes(bytes_.data() + known.rest + 8, data + 8, key.size - 8);
}

const StringValues::Slot* StringValues::find(const char* data, const Key& key, std::uint32_t hash) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.id_plus_one == 0) return nullptr;
    if (same_key(slot, key, data)) return &slot;
  }
}

void StringValues::push(std::string_view text) { push(text, looking_up_ ? hash_of(text) : 0); }

void StringValues::push(std::string_view text, std::uint32_t hash) {
  const std::size_t size = text.size();
  if (size > static_cast<std::size_t>(INT_MAX)) too_long();
  const Key key = key_of(text.data(), size, bytes_.size());
  // Repeats in a row (sorted or grouped data) need no look-up.
  if (!ids_.empty() && same_key(last_key_, key, text.data())) {
    ids_.push_back(last_id_);
    return;
  }
  if (looking_up_) {
    if (const Slot* slot = find(text.data(), key, hash)) {
      last_key_ = *slot;
      last_id_ = slot->id_plus_one - 1;
      ids_.push_back(last_id_);
      return;
    }
  }
  bytes_.append(text.data(), size);
  last_key_ = key;
  last_id_ = add_entry(key, hash);
  ids_.push_back(last_id_);
}

void StringValues::push_unquoted(std::string_view content) {
  if (content.find('\\') == std::string_view::npos) {
    push(content);
    return;
  }
  const std::size_t begin = mark();
  decode_escapes(content, bytes_, false);
  push_tail(begin);
}

void StringValues::push_tail(std::size_t begin) {
  const std::size_t size = bytes_.size() - begin;
  if (size > static_cast<std::size_t>(INT_MAX)) {
    bytes_.resize(begin);
    too_long();
  }
  const char* const data = bytes_.data() + begin;
  const Key key = key_of(data, size, begin);
  const Slot* slot = nullptr;
  if (!ids_.empty() && same_key(last_key_, key, data)) {
    // A text the column had already: its new copy goes.
    bytes_.resize(begin);
  } else if (looking_up_ && (slot = find(data, key, text_hash(data, size))) != nullptr) {
    bytes_.resize(begin);
    last_key_ = *slot;
    last_id_ = slot->id_plus_one - 1;
  } else {
    last_key_ = key;
    last_id_ = add_entry(key, looking_up_ ? text_hash(data, size) : 0);
  }
  ids_.push_back(last_id_);
}

std::uint32_t StringValues::add_entry(const Key& key, std::uint32_t hash) {
  if (ends_.size() >= UINT32_MAX - 1) throw std::length_error("more than 4294967294 distinct texts in a column");
  const std::uint32_t id = static_cast<std::uint32_t>(ends_.size());
  ends_.push_back(bytes_.size());
  if (!looking_up_) return id;
  // At most half full, so that a probe ends soon.
  if (2 * ends_.size() > slots_.size()) {
    grow_table();
  } else {
    place(key, id, hash);
  }
  // A column whose texts are nearly all different gains nothing from the
  // look-ups, and their table would cost as much again as the texts.
  if (ids_.size() + 1 >= kTrialCells && 10 * ends_.size() > 9 * (ids_.size() + 1)) stop_looking_up();
  return id;
}

void StringValues::place(const Key& key, std::uint32_t id, std::uint32_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at].id_plus_one != 0) at = (at + 1) & mask;
  slots_[at] = key;
  slots_[at].id_plus_one = id + 1;
}

void StringValues::grow_table() {
  const std::size_t size = slots_.empty() ? 64 : slots_.size() * 2;
  slots_.release();
  slots_.resize(size);
  // Read at random for every cell: a table of many distinct texts would
  // otherwise miss the page tables' cache as well as the data's.
  advise_large_pages(slots_.data(), size * sizeof(Slot));
  std::memset(static_cast<void*>(slots_.data()), 0, size * sizeof(Slot));
  // Every text placed again, its hash made afresh from its bytes.
  for (std::uint32_t id = 0; id < ends_.size(); ++id) {
    const std::string_view seen = text(id);
    const std::size_t begin = static_cast<std::size_t>(seen.data() - bytes_.data());
    place(key_of(seen.data(), seen.size(), begin), id, text_hash(seen.data(), seen.size()));
  }
}

void StringValues::stop_looking_up() noexcept {
  looking_up_ = false;
  slots_.release();
}

void StringValues::release() noexcept {
  bytes_.release();
  ends_.release();
  ids_.release();
  slots_.release();
  looking_up_ = true;
  last_key_ = Key();
  last_id_ = 0;
}

}  // namespace wrenfold
