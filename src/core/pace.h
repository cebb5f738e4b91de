#pragma once
// Long work stops when the user asks and says how far it has come, without
// the workers knowing anything about R. Between pieces of work (a refill of
// the line reader's buffer, a megabyte of text held in memory, a piece of
// rows written, some thousands of values converted) a worker calls pace();
// the routine frame installs a Pacer for the length of one call, which may
// look at the clock, check for an interrupt and draw a progress line. An
// interrupt comes back out of pace() as an exception, so the worker unwinds
// as from any error: its destructors close files and remove temporaries.
//
// The same per-call record keeps what non-strict reading repaired in the
// input's text (NUL bytes, bytes that are not UTF-8), so that the frame
// warns once per call naming the first line, and the longest line a reader
// may hold. With no Pacer installed (the native tests, the fuzzers) pace()
// does nothing and repairs are only counted.

#include <cstddef>
#include <cstdint>
#include <string>

namespace wrenfold {

class Pacer {
 public:
  virtual ~Pacer() = default;
  // Called between pieces of work; may throw to stop it.
  virtual void between_pieces() = 0;

  // Input bytes still to be read, as the line reader last saw it
  // (UINT64_MAX: not known).
  std::uint64_t remaining = UINT64_MAX;
  // Output bytes handed to sinks so far.
  std::uint64_t written = 0;
};

// What non-strict reading changed in its input: the first line of each kind
// of repair (0: none), and the input's name (empty for text).
struct TextRepairs {
  std::uint64_t nul_line = 0;
  std::uint64_t utf8_line = 0;
  std::string file;
  bool any() const { return nul_line != 0 || utf8_line != 0; }
};

namespace detail {
extern Pacer* current_pacer;
extern TextRepairs* current_repairs;
extern std::uint64_t current_line;
extern std::uint64_t repairs_made;
}  // namespace detail

inline void pace() {
  if (detail::current_pacer != nullptr) detail::current_pacer->between_pieces();
}
// pace() with how much input is left.
inline void pace_remaining(std::uint64_t remaining) {
  if (detail::current_pacer != nullptr) {
    detail::current_pacer->remaining = remaining;
    detail::current_pacer->between_pieces();
  }
}
// pace() after `bytes` more were handed to an output.
inline void pace_written(std::uint64_t bytes) {
  if (detail::current_pacer != nullptr) {
    detail::current_pacer->written += bytes;
    detail::current_pacer->between_pieces();
  }
}

// The line the innermost line reader handed out last: where a repair made
// while decoding an escape is reported.
inline void note_current_line(std::uint64_t number) { detail::current_line = number; }

enum class Repair : std::uint8_t { Nul, Utf8 };
// Records a repair at `line` (0: the current line) of `file`; the first of
// each kind is kept.
void note_repair(Repair kind, std::uint64_t line, const std::string& file);
// How many repairs were made so far in the process: a reader that decodes
// leniently and must refuse in strict mode compares it before and after.
inline std::uint64_t repairs_made() { return detail::repairs_made; }

// The longest line any reader holds, in bytes, for the current call.
std::uint64_t max_line_bytes();
// The built-in limit: 1 GiB.
constexpr std::uint64_t kDefaultMaxLineBytes = std::uint64_t{1} << 30;

// Installs a pacer, a repair record and a line limit for one call, and puts
// back the previous ones (a callback may call another routine) when it ends.
class WorkScope {
 public:
  WorkScope(Pacer* pacer, TextRepairs* repairs, std::uint64_t max_line_bytes);
  ~WorkScope();
  WorkScope(const WorkScope&) = delete;
  WorkScope& operator=(const WorkScope&) = delete;

 private:
  Pacer* pacer_;
  TextRepairs* repairs_;
  std::uint64_t max_line_;
  std::uint64_t line_;
};

}  // namespace wrenfold
