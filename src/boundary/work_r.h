#pragma once
// The R side of core/pace.h for one .Call routine: between pieces of work it
// checks for an interrupt (at most every 50 ms of wall time) and, when the
// routine was given a progress function, calls it with how far the work has
// come (at most four times a second), both through unwind_protect. It also
// reads the call's line limit (option wrenfold.max_line_bytes) and raises
// the warning of non-strict repairs once the result is made.

#include <chrono>
#include <cstdint>

#include "boundary/r.h"
#include "core/pace.h"

namespace wrenfold {

class RoutinePacer : public Pacer {
 public:
  void between_pieces() override;
  // `tick` is an R function of (remaining, written), kept alive by the
  // caller (an argument of the routine), or R_NilValue for none.
  void set_progress(SEXP tick) { tick_ = tick == R_NilValue ? nullptr : tick; }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point next_check_{};
  Clock::time_point next_draw_{};
  SEXP tick_ = nullptr;
};

class RoutineWork {
 public:
  RoutineWork();
  ~RoutineWork();
  RoutineWork(const RoutineWork&) = delete;
  RoutineWork& operator=(const RoutineWork&) = delete;
  // Raises the repairs' warning with `result` protected.
  void finish(SEXP result);

 private:
  RoutinePacer pacer_;
  TextRepairs repairs_;
  WorkScope scope_;
  RoutinePacer* previous_ = nullptr;
};

// The pacer of the running routine, to be given a progress function.
void show_progress(SEXP tick);

// The limit option wrenfold.max_line_bytes sets, or the built-in one.
std::uint64_t line_limit_option();

}  // namespace wrenfold
