#pragma once
// Parser: the general reader of TOON documents into a tree of Node values.
// It reads each line once, front to back, with one line of look-ahead; nesting
// follows indentation only. The tree it returns belongs to the caller; the
// parser keeps its warnings until the next parse. Errors are thrown as
// ParseError, never reported to R from here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/buffered_reader.h"
#include "parser/item_sink.h"
#include "parser/line_info.h"
#include "parser/node.h"
#include "core/parse_error.h"
#include "parser/parse_options.h"
#include "parser/validation_result.h"

namespace wrenfold {

class Parser {
 public:
  // Containers nested deeper than this are refused: every level costs a few
  // stack frames here and in the R conversion.
  static constexpr int kMaxDepth = 1000;

  explicit Parser(const ParseOptions& options);

  // Whole documents. An empty root means an empty document (only blank and
  // comment lines). Lines after the root value are never read.
  std::shared_ptr<Node> parse_string(const char* data, std::size_t size);
  std::shared_ptr<Node> parse_string(const std::string& text);
  std::shared_ptr<Node> parse_file(const std::string& path);
  // The document of a reader the caller made (a connection, a source of its
  // own); a failed() reader throws its error naming its source.
  std::shared_ptr<Node> parse_reader(BufferedReader& reader);

  // As the parses above, with a malformed document reported in the result.
  ValidationResult validate_string(const std::string& text);
  ValidationResult validate_file(const std::string& path);
  ValidationResult validate_reader(BufferedReader& reader);

  // The value starting at the next line indented more than parent_indent.
  std::shared_ptr<Node> parse_value(BufferedReader& reader, std::int32_t parent_indent);
  // The object whose first key line waits in `pending` (has_pending clear).
  // Its further keys stand at the first key's indentation, or, for an object
  // begun on a dash line, at `alt_indent` too (the column of the first key's
  // text); the first further key decides which.
  std::shared_ptr<Node> parse_object(BufferedReader& reader, std::int32_t parent_indent,
                                     std::int64_t alt_indent = -1);
  // The items or rows below a header line that has been consumed, owned by
  // the line at `parent_indent` (a key, a dash, or nothing: -1).
  // Whether the next line that is not skipped lies deeper than
  // `parent_indent` (it is kept for the caller).
  bool has_row_below(BufferedReader& reader, std::int32_t parent_indent);
  // `at` is the header's line, for the error of an unfinished count.
  std::shared_ptr<Node> parse_array(BufferedReader& reader, std::int32_t parent_indent, const LineInfo& at,
                                    const TabularHeader& header);
  // The raw values of one tabular row, quotes kept; never empty.
  static std::vector<std::string_view> parse_tabular_row(std::string_view text, char delimiter);

  // Lexical rules. White space is exactly space, tab, LF, VT, FF and CR.
  // Throws a ParseError at `where` (a view into `at`'s line), with the
  // line's number, the column, a snippet and the parser's file.
  [[noreturn]] void error(const std::string& message, const LineInfo& at, std::string_view where) const;
  // The strict error of a quoted string whose escapes name NUL or a lone
  // surrogate; nothing for any other string.
  void refuse_unheld(std::string_view content, const LineInfo& at) const;
  static std::string_view trim(std::string_view text);
  static std::string_view trim_trailing(std::string_view text);
  static bool is_comment_line(std::string_view text);
  void strip_trailing_comment(std::string_view& text) const;
  // The indentation of line `number`; a tab in it is an error when strict.
  std::uint64_t count_indent(std::string_view text, std::uint64_t number) const;
  static bool parse_null(std::string_view text);
  static std::optional<bool> parse_bool(std::string_view text);
  static std::optional<std::int64_t> parse_integer(std::string_view text);
  std::optional<double> parse_number(std::string_view text) const;
  std::optional<std::string> parse_quoted_string(std::string_view text) const;
  // An empty pointer means "no value"; each caller decides what that means.
  // `at` is the line the text lies in, for the error of an escape that no R
  // string can hold (strict mode).
  std::shared_ptr<Node> parse_primitive(std::string_view text, const LineInfo& at) const;
  // As above, for text that stands alone (the line is the text itself).
  std::shared_ptr<Node> parse_primitive(std::string_view text) const {
    LineInfo alone;
    alone.line = text;
    return parse_primitive(text, alone);
  }
  // The value a table row holds for `cell`, as parse_table builds it
  // (parse_primitive, else the cell's text), without a node: a quoted
  // cell's decoded text goes into `decoded`, which the result may view.
  RowCell row_cell(std::string_view cell, std::string& decoded, const LineInfo& at) const;

  // Line classification.
  LineInfo classify_line(std::string_view line, std::uint64_t line_number) const;
  // Cuts `text` at its first ':' outside quotes into the key and value of
  // `info`, setting the key kinds; false when there is no such colon.
  static bool cut_key(std::string_view text, LineInfo& info);
  static TabularHeader parse_array_header(std::string_view text);

  // Hands the items of the outermost arrays to `sink` (not owned; it must
  // outlive the parses) instead of building them into the tree; null builds
  // every array whole.
  void set_item_sink(ItemSink* sink) { sink_ = sink; }

  // The warnings of the last parse, in the order they arose.
  std::vector<Warning> warnings;

 private:
  using Entries = std::vector<std::pair<std::string, std::shared_ptr<Node>>>;
  using Items = std::vector<std::shared_ptr<Node>>;
  // The entries of the object being read at one nesting level, gathered here
  // so that the object gets a single, exactly sized vector when it is
  // complete; reused by every object of that level.
  struct ObjectScratch {
    Entries entries;
    std::vector<std::uint64_t> seen;
    std::vector<std::size_t> slots;
  };
  class KeyTable;
  class ArrayItems;
  class ObjectLevel;

  // Counts one level of container nesting for its lifetime.
  class DepthGuard {
   public:
    DepthGuard(Parser& parser, const LineInfo& line);
    ~DepthGuard() { --parser_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    Parser& parser_;
  };

  // Indentation is compared as signed 32-bit; absurd depths saturate rather
  // than wrap around to a negative indentation.
  static std::int32_t as_indent(std::uint64_t indent) {
    return indent > 2147483647u ? 2147483647 : static_cast<std::int32_t>(indent);
  }
  void start(const std::string& file);
  // The pushed-back line, or the reader's next one classified; false at the
  // end of input.
  bool next(BufferedReader& reader, LineInfo& info);
  void push_back(LineInfo&& info);
  // A list without a header, from its first item line on.
  std::shared_ptr<Node> parse_list(BufferedReader& reader, const LineInfo& first);
  std::shared_ptr<Node> parse_item(BufferedReader& reader, const LineInfo& item);
  // The value of a key line: a primitive, or (strict) a header whose items
  // or rows follow.
  std::shared_ptr<Node> parse_key_value(BufferedReader& reader, const LineInfo& line);
  // The value of a key alone on its line: what is indented more below it,
  // or a header the writer put at column 0 or at the key's own indentation.
  std::shared_ptr<Node> parse_key_block(BufferedReader& reader, const LineInfo& line);
  // After the root value: a line left over is an error (strict) or a
  // warning, never dropped without a word.
  void reject_rest(BufferedReader& reader);
  // The key of a key line, its escapes decoded when it was quoted.
  std::string key_of(const LineInfo& line) const;
  std::shared_ptr<Node> parse_table(BufferedReader& reader, std::int32_t parent_indent,
                                    const TabularHeader& header);
  std::shared_ptr<Node> parse_list_array(BufferedReader& reader, std::int32_t parent_indent,
                                         const TabularHeader& header);
  template <typename Parse>
  ValidationResult validate(const std::string& file, Parse&& parse);

  ParseOptions options_;
  std::string file_;
  bool has_pending_ = false;
  LineInfo pending_;
  int depth_ = 0;
  // Reused for every tabular row.
  std::vector<std::string_view> cells_;
  // A row's cells for a sink that takes them (see ItemSink::row), and the
  // decoded texts of its quoted cells, one buffer per column.
  std::vector<RowCell> row_cells_;
  std::vector<std::string> cell_texts_;
  // Scratch per nesting level (objects, arrays), kept across parses; held
  // through pointers so that a deeper level added never moves a shallower
  // one in use.
  std::vector<std::unique_ptr<ObjectScratch>> object_scratch_;
  std::vector<std::unique_ptr<Items>> item_scratch_;
  std::size_t objects_open_ = 0;
  std::size_t arrays_open_ = 0;
  ItemSink* sink_ = nullptr;
};

}  // namespace wrenfold
