/*
 * Paces one R routine: between pieces of work it looks for an interrupt and may call a progress
 * function, while text repairs are gathered for finish to report as a warning. Nested RoutineWork
 * objects must end in reverse order, since each puts back the pacer that was running before it.
 */
#include "boundary/work_r.h"

#include <cmath>
#include <string>
#include <vector>

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/unwind.h"

namespace wrenfold {

namespace {

constexpr std::chrono::milliseconds kCheckEvery{50};
constexpr std::chrono::milliseconds kDrawEvery{250};

RoutinePacer* running = nullptr;

double known(std::uint64_t n) { return n == UINT64_MAX ? NA_REAL : static_cast<double>(n); }

}  // namespace

void RoutinePacer::between_pieces() {
  const Clock::time_point now = Clock::now();
  if (now < next_check_) return;
  // Set before the call, since an interrupt leaves this method by an exception.
  next_check_ = now + kCheckEvery;
  check_interrupt();
  if (tick_ == nullptr || now < next_draw_) return;
  next_draw_ = now + kDrawEvery;
  const double left = known(remaining);
  const double out = static_cast<double>(written);
  SEXP tick = tick_;
  unwind_protect([tick, left, out] {
    SEXP a = PROTECT(Rf_ScalarReal(left));
    SEXP b = PROTECT(Rf_ScalarReal(out));
    SEXP call = PROTECT(Rf_lang3(tick, a, b));
    Rf_eval(call, R_GlobalEnv);
    UNPROTECT(3);
  });
}

std::uint64_t line_limit_option() {
  // R never collects symbols, so the pointer can be kept across calls without protection.
  static SEXP symbol = nullptr;
  struct Option {
    bool set;
    double value;
  };
  const Option option = unwind_protect([] {
    if (symbol == nullptr) symbol = Rf_install("wrenfold.max_line_bytes");
    SEXP x = Rf_GetOption1(symbol);
    if (x == R_NilValue) return Option{false, 0.0};
    // NaN marks a wrong type or length, so the test below refuses it together with NA and values
    // under 1.
    if ((TYPEOF(x) != REALSXP && TYPEOF(x) != INTSXP) || Rf_xlength(x) != 1) return Option{true, R_NaN};
    return Option{true, Rf_asReal(x)};
  });
  if (!option.set) return kDefaultMaxLineBytes;
  const double value = option.value;
  if (std::isnan(value) || value < 1) {
    throw ArgumentError("option wrenfold.max_line_bytes must be one positive number of bytes (or Inf)");
  }
  // The literal rounds to 2^64 as a double, so Inf and every value too large for the cast end
  // here.
  if (value >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(value);
}

// Reading the limit may throw; running is changed only afterwards, so a failed constructor leaves
// it as it was.
RoutineWork::RoutineWork() : scope_(&pacer_, &repairs_, line_limit_option()) {
  previous_ = running;
  running = &pacer_;
}

RoutineWork::~RoutineWork() { running = previous_; }

void RoutineWork::finish(SEXP result) {
  if (!repairs_.any()) return;
  std::vector<std::string> texts;
  const std::string where = repairs_.file.empty() ? std::string() : " of " + repairs_.file;
  if (repairs_.nul_line != 0) {
    texts.push_back("Line " + std::to_string(repairs_.nul_line) + where +
                    ": NUL characters dropped (no R string holds them); strict = TRUE refuses them");
  }
  if (repairs_.utf8_line != 0) {
    texts.push_back("Line " + std::to_string(repairs_.utf8_line) + where +
                    ": bytes or escapes that are not UTF-8 replaced by U+FFFD; strict = TRUE refuses them");
  }
  // Cleared before the warning is raised, so a second call does not report the same repairs.
  repairs_ = TextRepairs();
  std::vector<const char*> pointers;
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  raise_warning_texts(pointers, result);
}

void show_progress(SEXP tick) {
  if (tick != R_NilValue && TYPEOF(tick) != CLOSXP) throw ArgumentError("option `progress_tick` must be a function");
  // Without a running routine the function is ignored.
  if (running != nullptr) running->set_progress(tick);
}

}  // namespace wrenfold
