#pragma once
// StandardDecoder: the state of one TOON 4.0 parse, behind StandardParser. It
// owns the line look-ahead (comment pre-pass, blank lines, indentation), the
// scopes being read and the nesting count; the caller owns the reader and
// receives the warnings and features through the references it passes. Line
// views die at the next peek(): everything kept is copied before that.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/buffered_reader.h"
#include "core/parse_error.h"
#include "parser/key_index.h"
#include "parser/node.h"
#include "parser/standard_header.h"
#include "parser/standard_parser.h"

namespace wrenfold {

// A line that is neither a comment nor blank.
struct StandardLine {
  std::string_view text;     // the whole line, without its terminator
  std::string_view content;  // after the indentation, trailing spaces removed
  std::uint64_t number = 0;
  std::size_t depth = 0;
};

class StandardDecoder {
 public:
  StandardDecoder(BufferedReader& reader, const StandardOptions& options, const std::string& file,
                  std::vector<Warning>& warnings, StandardFeatures& features,
                  StandardFeatures stop_at = StandardFeatures::None, ItemSink* sink = nullptr,
                  LineObserver* observer = nullptr);

  std::shared_ptr<Node> decode();
  // One list array whose header and first item lines the caller has read
  // (StandardParser::parse_list_array).
  std::shared_ptr<Node> decode_list_array(const ListArrayLines& lines);

 private:
  // The header scan of one line's text, kept so it runs once.
  struct Classified {
    HeaderScan scan = HeaderScan::NotHeader;
    StandardHeader header;
    QuoteProblem problem;
  };
  // Where a count error of a block array is reported: its header line, kept
  // because the line itself is gone by the time the block ends.
  struct CountSite {
    std::string text;
    std::uint64_t number = 0;
    std::size_t offset = 0;
  };
  class Nesting;
  class Span;
  class ArrayScope;

  // Lines (standard_lines.cpp).
  const StandardLine* peek();
  void consume();
  bool fill();
  // `out` as the line `text` (neither blank nor a comment) at `number`: its
  // content and depth.
  void place_line(std::string_view text, std::uint64_t number, StandardLine& out);
  std::size_t measure_indent(std::string_view text, std::uint64_t number, std::size_t& content_at);
  // The content depth of a scope just opened at `depth`, given its first
  // line: deeper is a jump (an error; adopted without strict decoding).
  std::size_t settle(std::size_t depth);
  // A line deeper than its scope's content after a line that opened nothing.
  void over_indented(const StandardLine& line);

  // Structure (standard_blocks.cpp).
  std::shared_ptr<Node> root_value(const StandardLine& line, std::size_t depth);
  void finish_root(const char* what);
  // Scans `text` (part of `line`) for a header. A nesting past the bound
  // raises, and so does a malformed header under strict decoding; without
  // it a Malformed result is left for the caller to read another way.
  // `enclosing` counts containers the caller opens around the header's value
  // (a list item's object), for the bound on nested field groups.
  void classify(const StandardLine& line, std::string_view text, Classified& out,
                int enclosing = 0);
  void fields(Node& object, KeyIndex& keys, std::size_t depth);
  void field(Node& object, KeyIndex& keys, const StandardLine& line, std::string_view text,
             std::size_t depth, Classified& cls);
  std::shared_ptr<Node> header_value(StandardHeader& header, const StandardLine& line,
                                     std::string_view text, std::size_t depth);
  std::shared_ptr<Node> inline_array(const StandardHeader& header, const StandardLine& line,
                                     std::size_t base, bool quietly);
  std::shared_ptr<Node> list_array(const StandardHeader& header, const StandardLine& line,
                                   std::size_t base, std::size_t depth);
  std::shared_ptr<Node> list_item(const StandardLine& item, std::size_t depth);
  std::shared_ptr<Node> table(const StandardHeader& header, const StandardLine& line,
                              std::size_t base, std::size_t depth);
  std::shared_ptr<Node> keyed_table(const StandardHeader& header, const StandardLine& line,
                                    std::size_t base, std::size_t depth);
  // One decoded row: cells_ mapped onto `group`, depth-first.
  std::shared_ptr<Node> row_object(const std::vector<HeaderField>& group, bool repeat,
                                   const StandardLine& row, std::size_t& cell);
  // The checks of row_object without the row: what a row nobody keeps must
  // still pass (its cells' tokens) and mark.
  void check_row(const std::vector<HeaderField>& group, const StandardLine& row, std::size_t& cell);
  // The width of the row in cells_ against the header's leaf count.
  void check_width(std::size_t expected, const StandardLine& row, std::size_t offset);
  // The row just split in cells_ as the cells of its object, for a sink
  // that takes a table's rows so (ItemSink::row): `width` cells, missing
  // ones null and extra ones dropped, as row_object() reads them.
  void row_cells(const StandardLine& row, std::size_t width);
  // row_cells() of a row not yet split, each cell read as `types` guesses
  // (ItemSink::cell_types) while it is cut, and one the guess does not fit
  // (another kind, spaces around it) as cell_value() reads it. False, with
  // nothing marked or reported, for a row of another width or with a quoted
  // cell that needs decoding: those go the general way.
  bool typed_row_cells(const StandardLine& row, std::size_t width, char delimiter, const NodeType* types);
  // One cell's value as token_value() reads it, without a node. A string
  // that needed decoding is left in row_text_.
  void cell_value(std::string_view token, const StandardLine& line, RowCell& cell);
  // Marks TightRow when a cell of the row just split follows its delimiter
  // without a space.
  void note_tight_row(char delimiter);
  CountSite count_site(const StandardLine& line, std::size_t offset) const;
  void check_count(std::uint64_t declared, std::uint64_t observed, const char* what,
                   const CountSite& site);
  std::uint64_t reserve_hint(std::uint64_t declared) const;

  // Tokens and keys (standard_values.cpp). Without `build` the token is
  // checked and its features marked, and nothing is returned.
  std::shared_ptr<Node> token_value(std::string_view token, const StandardLine& line,
                                    bool build = true);
  void decode_key(std::string_view token, const StandardLine& line, std::string& out);
  void string_problem(const QuoteProblem& problem, const StandardLine& line, std::size_t base);
  std::size_t find_key(const KeyIndex& keys, const std::string& key, const StandardLine& line,
                       std::size_t offset);
  static void store(Node& object, KeyIndex& keys, std::size_t at, std::string key,
                    std::shared_ptr<Node> value);

  // Reporting (standard_decoder.cpp).
  [[noreturn]] void fail(const std::string& message, const StandardLine& line,
                         std::size_t offset) const;
  void warn(const char* code, std::string message);
  void finish_warnings();
  void mark(StandardFeatures bit) {
    features_ = features_ | bit;
    if (has_feature(stop_at_, bit)) throw StandardFeatureMet{};
  }
  static std::size_t offset_in(const StandardLine& line, std::string_view part) {
    return static_cast<std::size_t>(part.data() - line.text.data());
  }
  static std::size_t content_offset(const StandardLine& line) {
    return offset_in(line, line.content);
  }
  int levels_left(int enclosing) const;

  BufferedReader& reader_;
  const bool strict_;
  const std::size_t indent_size_;
  const bool collect_warnings_;
  const std::string& file_;
  std::vector<Warning>& warnings_;
  StandardFeatures& features_;
  const StandardFeatures stop_at_;
  ItemSink* const sink_;
  LineObserver* const observer_;
  // Arrays being read: only one read while none is open is outermost.
  int arrays_open_ = 0;
  // Warnings past the first few of a code are only counted.
  std::vector<std::pair<std::string, std::uint64_t>> warning_counts_;

  StandardLine line_;
  bool has_line_ = false;
  bool at_end_ = false;
  // The first of the blank lines just read, until the next line is consumed.
  bool blank_pending_ = false;
  std::uint64_t blank_number_ = 0;
  std::string blank_text_;
  std::uint64_t blank_ignored_ = 0;
  std::uint64_t first_blank_ignored_ = 0;

  // Array scopes that have taken their first item, row or entry: a blank
  // line before any line they go on to take lies inside an array.
  int open_spans_ = 0;
  // Containers open now.
  int depth_ = 0;
  // Reused for every row and inline array.
  std::vector<std::string_view> cells_;
  // By depth, the fields of the last list item there that was an object.
  std::vector<std::size_t> item_fields_;
  // A row's cells for a sink that takes them, and the decoded texts they
  // view (reserved for the whole row, so that the views stay put).
  std::vector<RowCell> row_cells_;
  std::string row_text_;
};

}  // namespace wrenfold

namespace wrenfold {

// Counts one container for its lifetime; refuses one past the bound.
class StandardDecoder::Nesting {
 public:
  Nesting(StandardDecoder& decoder, const StandardLine& line, std::size_t offset);
  ~Nesting() { --decoder_.depth_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  StandardDecoder& decoder_;
};

// The span of one array scope: open from its first item, row or entry on.
class StandardDecoder::Span {
 public:
  explicit Span(StandardDecoder& decoder) : decoder_(decoder) {}
  ~Span() {
    if (started_) --decoder_.open_spans_;
  }
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;
  void start() {
    if (!started_) {
      started_ = true;
      ++decoder_.open_spans_;
    }
  }

 private:
  StandardDecoder& decoder_;
  bool started_ = false;
};

// One block array being read: an outermost one hands its items to the
// decoder's sink, if there is one, and its node stays empty.
class StandardDecoder::ArrayScope {
 public:
  ArrayScope(StandardDecoder& decoder, const std::shared_ptr<Node>& array) : decoder_(decoder) {
    if (decoder_.sink_ != nullptr && decoder_.arrays_open_ == 0) {
      sink_ = decoder_.sink_;
      sink_->open(array);
    }
    ++decoder_.arrays_open_;
  }
  ~ArrayScope() { --decoder_.arrays_open_; }
  ArrayScope(const ArrayScope&) = delete;
  ArrayScope& operator=(const ArrayScope&) = delete;
  void add(Node& array, std::shared_ptr<Node> item) {
    if (sink_ != nullptr) {
      sink_->item(std::move(item));
    } else {
      array.array_items.push_back(std::move(item));
    }
  }
  bool streams() const { return sink_ != nullptr; }
  bool rows_unbuilt() const { return sink_ != nullptr && !sink_->wants_rows(); }
  void add_unbuilt_row() { ++unbuilt_; }
  void finish(std::uint64_t objects_per_row) {
    if (sink_ == nullptr) return;
    if (unbuilt_ > 0) sink_->rows(unbuilt_, objects_per_row);
    sink_->close();
  }

 private:
  StandardDecoder& decoder_;
  ItemSink* sink_ = nullptr;
  std::uint64_t unbuilt_ = 0;
};

}  // namespace wrenfold
