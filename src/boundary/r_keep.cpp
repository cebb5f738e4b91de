#include "boundary/r_keep.h"

#include "boundary/args.h"

namespace wrenfold {

namespace {

// Past these, keys and key sequences are made afresh each time: a document
// whose keys are data (ids as keys) would otherwise fill the caches with
// values met once.
constexpr std::size_t kMaxKeys = 1u << 16;
constexpr std::size_t kMaxKeyBytes = 256;
constexpr std::size_t kMaxNames = 1u << 12;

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

SEXP RKeep::names_of_chars(std::uint64_t hash) {
  const R_xlen_t n = static_cast<R_xlen_t>(chars_.size());
  auto found = names_.find(hash);
  if (found != names_.end() && XLENGTH(found->second) == n) {
    SEXP names = found->second;
    bool same = true;
    for (R_xlen_t i = 0; i < n && same; ++i) same = STRING_ELT(names, i) == chars_[static_cast<std::size_t>(i)];
    if (same) return names;
  }
  SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) SET_STRING_ELT(names, i, chars_[static_cast<std::size_t>(i)]);
  if (names_.size() < kMaxNames && found == names_.end()) {
    keep(names);
    names_.emplace(hash, names);
  }
  UNPROTECT(1);
  return names;
}

}  // namespace wrenfold
