#pragma once
// RKeep holds R values for the length of one conversion (the CHARSXP of each
// distinct key, names vectors shared by objects with the same keys, lists
// built ahead of the tree's own conversion), and hands out each key's CHARSXP
// and each key sequence's names vector once made. Documents repeat their keys
// in every record: one CHARSXP and one names vector serve them all. R holds
// everything kept until the keeper goes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "boundary/r.h"

namespace wrenfold {

class RKeep {
 public:
  RKeep() = default;
  ~RKeep();
  RKeep(const RKeep&) = delete;
  RKeep& operator=(const RKeep&) = delete;

  // All of the below call R: inside unwind_protect only.

  // Protects `x` until the keeper goes; returns it.
  SEXP keep(SEXP x);
  // As keep(), returning the slot that holds `x`; replace() puts another
  // value in that slot, letting the former go.
  R_xlen_t keep_in_slot(SEXP x) {
    keep(x);
    return kept_ - 1;
  }
  void replace(R_xlen_t slot, SEXP x) { SET_VECTOR_ELT(holder_, slot, x); }
  // The CHARSXP of a key, as utf8_charsxp makes it.
  SEXP key(const std::string& text);
  // Scalars met before are handed out again, the same R value for the same
  // value while it stays in its cache slot: a record's repeated values
  // (statuses, flags, small counts) cost one R value each, not one per
  // record. R copies a shared value before it changes it, so no reader can
  // tell, and identical() sees the same values.
  SEXP scalar_integer(int value);
  SEXP scalar_real(double value);
  SEXP scalar_string(std::string_view text);
  // The CHARSXP of a text, through the same cache as scalar_string().
  SEXP text_char(std::string_view text);

  // The names vector of `n` keys, key_at(i) giving each; a vector made for
  // the same keys before is handed out again. Unprotected unless kept: the
  // caller protects it before its next allocation.
  template <typename KeyAt>
  SEXP names(std::size_t n, KeyAt&& key_at) {
    // The shapes met last are compared key by key, which costs less than
    // hashing every key: records of one shape alternate with few others.
    for (const Shape& shape : recent_) {
      if (shape.names == nullptr || shape.keys.size() != n) continue;
      std::size_t i = 0;
      while (i < n && shape.keys[i] == key_at(i)) ++i;
      if (i == n) return shape.names;
    }
    // Made in full (each key's CHARSXP stored as soon as it exists) unless
    // every key is known already; then the vector is looked up first.
    chars_.clear();
    std::uint64_t hash = 1469598103934665603ull ^ n;
    for (std::size_t i = 0; i < n; ++i) {
      auto found = keys_.find(key_at(i));
      if (found == keys_.end()) return make_names(n, key_at);
      chars_.push_back(found->second);
      hash = (hash ^ reinterpret_cast<std::uintptr_t>(found->second)) * 1099511628211ull;
    }
    bool kept = false;
    SEXP out = names_of_chars(hash, kept);
    if (kept) {
      // Only a kept vector may be handed out again.
      Shape& shape = recent_[next_recent_++ % kRecent];
      shape.keys.resize(n);
      for (std::size_t i = 0; i < n; ++i) shape.keys[i] = key_at(i);
      shape.names = out;
    }
    return out;
  }

 private:
  // The names vector of the CHARSXPs in chars_; `kept` when the keeper
  // holds it.
  SEXP names_of_chars(std::uint64_t hash, bool& kept);
  // Key sequences met last and their kept names vectors.
  static constexpr std::size_t kRecent = 8;
  struct Shape {
    std::vector<std::string> keys;
    SEXP names = nullptr;
  };
  Shape recent_[kRecent];
  std::size_t next_recent_ = 0;
  // The direct-mapped slots of the scalar caches, all in one kept vector:
  // integers, then doubles, then strings.
  R_xlen_t scalar_slot(int kind, std::size_t hash);
  // The scalar of `kind` whose value has these bits, made by `make` on a miss.
  SEXP cached_scalar(int kind, std::uint64_t bits, SEXP (*make)(std::uint64_t));
  SEXP scalars_ = nullptr;
  // What each slot holds, slot for slot: a number's bits, a text's hash.
  struct Word {
    std::uint64_t bits = 0;
    bool used = false;
  };
  std::vector<Word> words_;
  template <typename KeyAt>
  SEXP make_names(std::size_t n, KeyAt&& key_at) {
    SEXP names = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(n)));
    for (std::size_t i = 0; i < n; ++i) SET_STRING_ELT(names, static_cast<R_xlen_t>(i), key(key_at(i)));
    UNPROTECT(1);
    return names;
  }

  // A VECSXP preserved with R, grown by doubling; kept_ slots used.
  SEXP holder_ = nullptr;
  R_xlen_t kept_ = 0;
  std::unordered_map<std::string, SEXP> keys_;
  std::unordered_map<std::uint64_t, SEXP> names_;
  // The CHARSXPs of the names being looked up, all kept.
  std::vector<SEXP> chars_;
};

}  // namespace wrenfold
