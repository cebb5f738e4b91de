#pragma once
// unwind_protect runs a piece of R API code so that an R longjmp (an error, a
// warning turned into an error, an interrupt, a failed allocation) never skips
// a C++ destructor. The jump is caught by R_UnwindProtect, brought back to a
// setjmp frame of ours and rethrown as UnwindException; the routine frame lets
// the C++ stack unwind, then hands the jump back to R with R_ContinueUnwind.
//
// The callable must keep only trivially destructible locals: an R jump out of
// it skips its own frame. A C++ exception thrown by it is carried across R's
// frames and rethrown here.

#include <csetjmp>
#include <exception>
#include <type_traits>

#include "boundary/r.h"

namespace wrenfold {

// Thrown in place of an R longjmp; the pending jump lives in the token.
struct UnwindException {};

// The continuation token, made once when the module loads and kept for the
// life of the process.
SEXP unwind_token();
void init_unwind_token();

namespace detail {
[[noreturn]] void jump_back(std::jmp_buf* target);
void unwind_cleanup(void* target, Rboolean jump);
}  // namespace detail

template <typename F>
auto unwind_protect(F&& fn) -> decltype(fn()) {
  using Result = decltype(fn());
  constexpr bool kVoid = std::is_void<Result>::value;
  using Slot = typename std::conditional<kVoid, char, Result>::type;
  static_assert(std::is_trivially_copyable<Slot>::value,
                "unwind_protect returns plain values only");

  struct Call {
    typename std::remove_reference<F>::type* fn;
    Slot value;
    std::exception_ptr error;
  } call{&fn, Slot(), nullptr};

  std::jmp_buf target;
  if (setjmp(target) != 0) throw UnwindException{};

  R_UnwindProtect(
      [](void* data) -> SEXP {
        Call* c = static_cast<Call*>(data);
        try {
          if constexpr (kVoid) {
            (*c->fn)();
          } else {
            c->value = (*c->fn)();
          }
        } catch (...) {
          c->error = std::current_exception();
        }
        return R_NilValue;
      },
      &call, detail::unwind_cleanup, &target, unwind_token());
  // R keeps the last result in the token; let it go.
  SETCAR(unwind_token(), R_NilValue);
  if (call.error) std::rethrow_exception(call.error);
  if constexpr (!kVoid) return call.value;
}

// R_CheckUserInterrupt through the helper: an interrupt unwinds the C++ stack
// and is handed back to R by the routine frame.
void check_interrupt();

}  // namespace wrenfold
