#include "boundary/r_keep.h"

#include <cstring>
#include <functional>

#include "boundary/args.h"

namespace wrenfold {

namespace {

// Past these, keys and key sequences are made afresh each time: a document
// whose keys are data (ids as keys) would otherwise fill the caches with
// values met once.
constexpr std::size_t kMaxKeys = 1u << 16;
constexpr std::size_t kMaxKeyBytes = 256;
constexpr std::size_t kMaxNames = 1u << 12;
// Slots per scalar cache; texts longer than kMaxCachedText are never
// cached (they are seldom repeated, and hashing them costs).
constexpr std::size_t kScalarSlots = 1u << 12;
constexpr std::size_t kMaxCachedText = 48;

inline std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return x;
}

}  // namespace

RKeep::~RKeep() {
  if (holder_ != nullptr) R_ReleaseObject(holder_);
}

SEXP RKeep::keep(SEXP x) {
  if (holder_ == nullptr || kept_ == XLENGTH(holder_)) {
    PROTECT(x);
    const R_xlen_t size = holder_ == nullptr ? 256 : 2 * XLENGTH(holder_);
    SEXP bigger = PROTECT(Rf_allocVector(VECSXP, size));
    for (R_xlen_t i = 0; i < kept_; ++i) SET_VECTOR_ELT(bigger, i, VECTOR_ELT(holder_, i));
    R_PreserveObject(bigger);
    if (holder_ != nullptr) R_ReleaseObject(holder_);
    holder_ = bigger;
    UNPROTECT(2);
  }
  SET_VECTOR_ELT(holder_, kept_++, x);
  return x;
}

SEXP RKeep::key(const std::string& text) {
  auto found = keys_.find(text);
  if (found != keys_.end()) return found->second;
  SEXP c = utf8_charsxp(text.data(), text.size());
  if (keys_.size() >= kMaxKeys || text.size() > kMaxKeyBytes) return c;
  keep(c);
  keys_.emplace(text, c);
  return c;
}

R_xlen_t RKeep::scalar_slot(int kind, std::size_t hash) {
  if (scalars_ == nullptr) {
    // The words first: once scalars_ is set, every slot has its word.
    words_.assign(3 * kScalarSlots, Word());
    scalars_ = keep(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(3 * kScalarSlots)));
  }
  return static_cast<R_xlen_t>(static_cast<std::size_t>(kind) * kScalarSlots + (hash & (kScalarSlots - 1)));
}

SEXP RKeep::cached_scalar(int kind, std::uint64_t bits, SEXP (*make)(std::uint64_t)) {
  const R_xlen_t slot = scalar_slot(kind, mix(bits));
  Word& word = words_[static_cast<std::size_t>(slot)];
  if (word.used && word.bits == bits) return VECTOR_ELT(scalars_, slot);
  SEXP out = make(bits);
  SET_VECTOR_ELT(scalars_, slot, out);
  word.bits = bits;
  word.used = true;
  return out;
}

SEXP RKeep::scalar_integer(int value) {
  return cached_scalar(0, static_cast<std::uint32_t>(value), [](std::uint64_t b) {
    return Rf_ScalarInteger(static_cast<int>(static_cast<std::uint32_t>(b)));
  });
}

SEXP RKeep::scalar_real(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return cached_scalar(1, bits, [](std::uint64_t b) {
    double v = 0.0;
    std::memcpy(&v, &b, sizeof v);
    return Rf_ScalarReal(v);
  });
}

SEXP RKeep::scalar_string(std::string_view text) {
  // An empty view may point nowhere (a column with no bytes yet): give it
  // an address, so that no byte function below is handed a null pointer.
  if (text.empty()) text = std::string_view("", 0);
  if (text.size() > kMaxCachedText) {
    SEXP out = PROTECT(Rf_allocVector(STRSXP, 1));
    SET_STRING_ELT(out, 0, utf8_charsxp(text.data(), text.size()));
    UNPROTECT(1);
    return out;
  }
  const std::size_t hash = std::hash<std::string_view>()(text);
  const R_xlen_t slot = scalar_slot(2, hash);
  // The slot's word holds the hash of the text it was made for: most texts
  // of a document are met once, and a differing hash turns them away
  // without reading the R string.
  Word& word = words_[static_cast<std::size_t>(slot)];
  if (word.used && word.bits == hash) {
    // A slot holds a one-string vector; its CHARSXP tells whether it is
    // this text (the bytes as utf8_charsxp keeps them: up to a NUL).
    SEXP held = VECTOR_ELT(scalars_, slot);
    SEXP c = STRING_ELT(held, 0);
    const std::size_t size = length_to_nul(text.data(), text.size());
    if (static_cast<std::size_t>(LENGTH(c)) == size && std::memcmp(CHAR(c), text.data(), size) == 0) {
      return held;
    }
  }
  SEXP out = PROTECT(Rf_allocVector(STRSXP, 1));
  SET_STRING_ELT(out, 0, utf8_charsxp(text.data(), text.size()));
  SET_VECTOR_ELT(scalars_, slot, out);
  word.bits = hash;
  word.used = true;
  UNPROTECT(1);
  return out;
}

SEXP RKeep::text_char(std::string_view text) {
  if (text.size() > kMaxCachedText) return utf8_charsxp(text.data(), text.size());
  return STRING_ELT(scalar_string(text), 0);
}

SEXP RKeep::names_of_chars(std::uint64_t hash, bool& kept) {
  const R_xlen_t n = static_cast<R_xlen_t>(chars_.size());
  auto found = names_.find(hash);
  if (found != names_.end() && XLENGTH(found->second) == n) {
    SEXP names = found->second;
    bool same = true;
    for (R_xlen_t i = 0; i < n && same; ++i) same = STRING_ELT(names, i) == chars_[static_cast<std::size_t>(i)];
    if (same) {
      kept = true;
      return names;
    }
  }
  SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) SET_STRING_ELT(names, i, chars_[static_cast<std::size_t>(i)]);
  kept = false;
  if (names_.size() < kMaxNames && found == names_.end()) {
    keep(names);
    names_.emplace(hash, names);
    kept = true;
  }
  UNPROTECT(1);
  return names;
}

}  // namespace wrenfold
