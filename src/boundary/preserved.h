#pragma once
// Keeps one R value alive across several R calls made from C++ code, where a
// PROTECT would have to be balanced across C++ exceptions. The value is
// released when the holder goes, on every path out.

#include "boundary/r.h"
#include "boundary/unwind.h"

namespace wrenfold {

class Preserved {
 public:
  Preserved() = default;
  // `x` must not have been exposed to an allocation since it was made.
  explicit Preserved(SEXP x) { keep_result([x] { return x; }); }
  ~Preserved() {
    if (value_ != nullptr) R_ReleaseObject(value_);
  }
  Preserved(const Preserved&) = delete;
  Preserved& operator=(const Preserved&) = delete;

  // Runs `make` (R code, inside unwind_protect) and keeps what it returns.
  template <typename Make>
  SEXP keep_result(Make&& make) {
    SEXP kept = unwind_protect([&] {
      SEXP v = PROTECT(make());
      R_PreserveObject(v);
      UNPROTECT(1);
      return v;
    });
    if (value_ != nullptr) R_ReleaseObject(value_);
    value_ = kept;
    return kept;
  }

  SEXP get() const { return value_ == nullptr ? R_NilValue : value_; }

 private:
  SEXP value_ = nullptr;
};

}  // namespace wrenfold
