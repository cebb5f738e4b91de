#include "boundary/unwind.h"

namespace wrenfold {

namespace {
SEXP token = nullptr;
}

void init_unwind_token() {
  if (token == nullptr) {
    token = R_MakeUnwindCont();
    R_PreserveObject(token);
  }
}

SEXP unwind_token() { return token; }

namespace detail {

void jump_back(std::jmp_buf* target) { std::longjmp(*target, 1); }

void unwind_cleanup(void* target, Rboolean jump) {
  // Only C frames of R lie between here and the setjmp in unwind_protect, so
  // jumping back skips no destructor; from there a C++ exception takes over.
  if (jump == TRUE) jump_back(static_cast<std::jmp_buf*>(target));
}

}  // namespace detail

void check_interrupt() {
  unwind_protect([] { R_CheckUserInterrupt(); });
}

}  // namespace wrenfold
