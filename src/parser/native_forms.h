#pragma once
// NativeFormScanner watches the raw lines of a document, as a reader hands
// them out, for the forms that only the package's native writer produces.
// "auto" reads a document that shows one by the native rules and every other
// document as TOON 4.0, so each form is one that no TOON 4.0 writer emits and
// that TOON 4.0 would read otherwise (or refuse). It keeps a few numbers of
// state and never a view of a line.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wrenfold {

enum class NativeForm : std::uint8_t {
  None,
  // A key whose value is a bare count header on the key's own line,
  // `tags: [2]:` or `df: [0]{}:`: the native layout of a character vector,
  // an empty vector or an empty frame under a key.
  CountHeaderValue,
  // A key line ending in ": " (the native writer's colon and space before a
  // value on the next lines) whose next line is not exactly one indentation
  // step deeper: a header at the key's column or at column 0, an empty named
  // list, nesting written with another indentation.
  LooseNesting,
  // The stream writer's twelve-digit count on the first line,
  // `[000000000042]{id,value}:`.
  PaddedCount,
  // A named list as a list item: "- " and then its first key indented as
  // its depth says, `-   a: 1.0`.
  SpacedItem,
  // A blank line after a list item that opens a count header with nothing
  // after it (`- [2]:`, `- [3]{a,b}:`) and before any line left of that
  // item: the native writer ends such items with an empty line.
  GapAfterList,
  // A list item of "- " alone, with its space: an empty named list.
  EmptyItem,
  // A count header on the first line whose first row or item stands two or
  // more indentation steps deeper: a table or vector written with a larger
  // indentation.
  DeepRootRows,
  // A frame without columns on the first line, `[0]{}:`.
  EmptyFieldList,
  // A table on the first line whose first row is one the native writer
  // writes: two or more cells joined by ", ", each null, true, false, a
  // whole number, a double as "%.17g" spells it or a quoted string
  // (`1, "x", 0.5`). The native layout reads such a document as a list of
  // records, TOON 4.0 as a data frame.
  NativeRow,
};

// How a form is named in documentation and messages.
const char* native_form_name(NativeForm form);

class NativeFormScanner {
 public:
  // `indent_size`: the spaces per level TOON 4.0 reading expects (at least 1).
  explicit NativeFormScanner(int indent_size);

  // The next line of the document, without its terminator. True once a form
  // has been seen (in this line or before).
  bool line(std::string_view text, std::uint64_t number);
  // The document has ended: forms waiting for what follows are settled.
  bool finish();

  NativeForm form() const { return form_; }
  // The line on which the form shows.
  std::uint64_t form_line() const { return form_line_; }

 private:
  bool found(NativeForm form, std::uint64_t number);

  std::size_t indent_size_;
  bool seen_content_ = false;
  // A key line ending in ": " waits for the line below it.
  bool key_pending_ = false;
  std::size_t key_indent_ = 0;
  std::uint64_t key_line_ = 0;
  // A count header on the first line waits for its first row; a table's
  // (one with fields) is looked at as a row.
  bool root_header_pending_ = false;
  bool root_table_ = false;
  // A `- [N]:` item is open at gap_indent_: a blank line now is a gap.
  bool gap_watch_ = false;
  std::size_t gap_indent_ = 0;
  NativeForm form_ = NativeForm::None;
  std::uint64_t form_line_ = 0;
};

// A bare count header: "[" digits "]", an optional field list, ":" and
// nothing after it.
bool is_bare_count_header(std::string_view text);

}  // namespace wrenfold
