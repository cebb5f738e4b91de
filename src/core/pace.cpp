/*
 * Keeps the state behind pacing and repair notes in plain globals, which a WorkScope replaces and
 * its destructor puts back, so nested scopes must end in reverse order.
 */
#include "core/pace.h"

namespace wrenfold {

namespace {
std::uint64_t line_limit = kDefaultMaxLineBytes;
}  // namespace

namespace detail {
Pacer* current_pacer = nullptr;
TextRepairs* current_repairs = nullptr;
std::uint64_t current_line = 0;
std::uint64_t repairs_made = 0;
}  // namespace detail

void note_repair(Repair kind, std::uint64_t line, const std::string& file) {
  // Counted before the null check, so comparing counts works without a record too.
  ++detail::repairs_made;
  TextRepairs* repairs = detail::current_repairs;
  if (repairs == nullptr) return;
  if (line == 0) line = detail::current_line;
  std::uint64_t& first = kind == Repair::Nul ? repairs->nul_line : repairs->utf8_line;
  if (first != 0) return;
  // 0 would read as no repair, so an unknown line is stored as 1.
  first = line == 0 ? 1 : line;
  if (repairs->file.empty()) repairs->file = file;
}

std::uint64_t max_line_bytes() { return line_limit; }

WorkScope::WorkScope(Pacer* pacer, TextRepairs* repairs, std::uint64_t max_line)
    : pacer_(detail::current_pacer),
      repairs_(detail::current_repairs),
      max_line_(line_limit),
      line_(detail::current_line) {
  detail::current_pacer = pacer;
  detail::current_repairs = repairs;
  // A line number left from the outer call must not label repairs made in this one.
  detail::current_line = 0;
  line_limit = max_line;
}

WorkScope::~WorkScope() {
  detail::current_pacer = pacer_;
  detail::current_repairs = repairs_;
  detail::current_line = line_;
  line_limit = max_line_;
}

}  // namespace wrenfold
