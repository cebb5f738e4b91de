// The TOON 4.0 decoder's tokens: primitives, keys and their repeats.

#include <cstddef>
#include <cstdint>
#include <string>

#include "parser/standard_decoder.h"
#include "parser/standard_token.h"

namespace wrenfold {

namespace {

// "[" digits "]:".
bool looks_like_count_header(std::string_view token) {
  if (token.size() < 4 || token[0] != '[' || token.compare(token.size() - 2, 2, "]:") != 0) return false;
  for (std::size_t i = 1; i + 2 < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return false;
  }
  return true;
}

// An unquoted token that cell_value() may read as something other than a
// string: a number's first byte, or a literal.
inline bool maybe_not_text(std::string_view token) {
  const char first = token[0];
  return first == '-' || (first >= '0' && first <= '9') || token == "true" || token == "false" ||
         token == "null";
}

}  // namespace

void StandardDecoder::string_problem(const QuoteProblem& problem, const StandardLine& line,
                                     std::size_t base) {
  if (strict_) fail(problem.message, line, base + problem.offset);
  warn("invalid_string",
       "Line " + std::to_string(line.number) + ": " + problem.message + "; read leniently");
}

std::shared_ptr<Node> StandardDecoder::token_value(std::string_view token,
                                                   const StandardLine& line, bool build) {
  token = trim_spaces(token);
  if (token.empty()) return build ? Node::make_string(token) : nullptr;
  const char first = token[0];
  if (first == '"') {
    std::shared_ptr<Node> node;
    QuoteProblem problem;
    bool well_formed = false;
    if (build) {
      node = Node::make_string(std::string_view());
      node->quoted = true;
      well_formed = decode_quoted(token, node->string_value, strict_, problem);
    } else {
      well_formed = check_quoted(token, strict_, problem);
    }
    if (!well_formed) string_problem(problem, line, offset_in(line, token));
    return node;
  }
  // The cheap exact forms first: literals for tokens that cannot start a
  // number (no literal can), the number grammar for those that can.
  const bool numeric = first == '-' || (first >= '0' && first <= '9');
  if (!numeric) {
    if (token == "true") return build ? Node::make_bool(true) : nullptr;
    if (token == "false") return build ? Node::make_bool(false) : nullptr;
    if (token == "null") return build ? Node::make_null() : nullptr;
  }
  if (numeric) {
    NumberValue number = decode_number(token);
    if (number.form != NumberForm::NotNumber &&
        !has_feature(features_, StandardFeatures::NonCanonicalNumber) &&
        !is_canonical_number(token, number)) {
      mark(StandardFeatures::NonCanonicalNumber);
    }
    if ((number.form == NumberForm::Int || number.form == NumberForm::Double) &&
        !has_feature(features_, StandardFeatures::NonNativeNumber) && !is_native_number(token, number)) {
      mark(StandardFeatures::NonNativeNumber);
    }
    if (!build && number.form != NumberForm::NotNumber) return nullptr;
    switch (number.form) {
      case NumberForm::Int:
        return Node::make_int(number.int_value);
      case NumberForm::Double:
        return Node::make_double(number.double_value);
      case NumberForm::Overflow:
        // A number past the range of a double keeps its digits as a string:
        // lossless, where infinity or an error would lose or refuse it.
        return Node::make_string(token);
      case NumberForm::NotNumber:
        break;
    }
  }
  // The native writer puts the count header of an empty vector on its key's
  // line (`tags: [0]:`): as a value that reads as the string "[0]:" here.
  if (!looks_like_count_header(token)) mark(StandardFeatures::UnquotedString);
  return build ? Node::make_string(token) : nullptr;
}

void StandardDecoder::cell_value(std::string_view token, const StandardLine& line, RowCell& cell) {
  token = trim_spaces(token);
  cell = RowCell();
  cell.type = NodeType::String;
  cell.text = token;
  if (token.empty()) return;
  const char first = token[0];
  if (first == '"') {
    if (plain_quoted(token, cell.text)) return;
    const std::size_t begin = row_text_.size();
    QuoteProblem problem;
    if (!decode_quoted(token, row_text_, strict_, problem)) string_problem(problem, line, offset_in(line, token));
    cell.text = std::string_view(row_text_.data() + begin, row_text_.size() - begin);
    return;
  }
  if (first == '-' || (first >= '0' && first <= '9')) {
    // Short whole numbers, the most common cells, without the general
    // grammar: digits only, no zero before others.
    const std::size_t size = token.size();
    if (first != '-' && size <= 9 && (first != '0' || size == 1)) {
      std::int32_t value = 0;
      std::size_t i = 0;
      for (; i < size; ++i) {
        const unsigned d = static_cast<unsigned>(token[i] - '0');
        if (d > 9) break;
        value = value * 10 + static_cast<std::int32_t>(d);
      }
      if (i == size) {
        cell.type = NodeType::Int;
        cell.int_value = value;
        return;
      }
    }
    const QuickNumber quick = standard_number(token, cell.int_value, cell.double_value);
    if (quick == QuickNumber::Int) {
      cell.type = NodeType::Int;
    } else if (quick == QuickNumber::Double) {
      cell.type = NodeType::Double;
    } else {
      // What the fast readings leave: an underflow (zero), or text (a
      // number past the range of a double keeps its digits, a token
      // outside the grammar is a string).
      const NumberValue number = decode_number(token);
      if (number.form == NumberForm::Double) {
        cell.type = NodeType::Double;
        cell.double_value = number.double_value;
      } else if (number.form == NumberForm::Int) {
        cell.type = NodeType::Int;
        cell.int_value = static_cast<std::int32_t>(number.int_value);
      }
    }
    return;
  }
  if (token == "true" || token == "false") {
    cell.type = NodeType::Bool;
    cell.bool_value = first == 't';
  } else if (token == "null") {
    cell.type = NodeType::Null;
  }
}

bool StandardDecoder::typed_row_cells(const StandardLine& row, std::size_t width, char delimiter,
                                      const NodeType* types) {
  const std::string_view content = row.content;
  const char* const data = content.data();
  const std::size_t n = content.size();
  // An empty row or header splits differently from what is below.
  if (width == 0 || n == 0) return false;
  row_cells_.resize(width);
  std::size_t i = 0;
  for (std::size_t j = 0; j < width; ++j) {
    RowCell& cell = row_cells_[j];
    // The index of the delimiter (or of the row's end) the cell ends at;
    // past n while the guessed reading has not taken it.
    std::size_t stop = n + 1;
    // A reading that took the cell (ended it somewhere) makes it `type`.
    const auto took = [&](std::size_t end, NodeType type) {
      if (end != 0) {
        cell.type = type;
        stop = end;
      }
    };
    switch (types[j]) {
      case NodeType::Int:
        took(int_cell(data, i, n, delimiter, cell.int_value), NodeType::Int);
        break;
      case NodeType::Double: {
        QuickNumber kind = QuickNumber::None;
        const std::size_t end = standard_number_cell(data, i, n, delimiter, kind, cell.int_value, cell.double_value);
        took(end, kind == QuickNumber::Int ? NodeType::Int : NodeType::Double);
        break;
      }
      case NodeType::Bool:
        took(boolean_cell(data, i, n, delimiter, cell.bool_value), NodeType::Bool);
        break;
      case NodeType::String:
        if (i < n && data[i] == '"') {
          took(plain_quoted_cell(data, i, n, delimiter, cell.text), NodeType::String);
        } else {
          std::string_view token;
          const std::size_t end = unquoted_cell(data, i, n, delimiter, token);
          if (end != 0 && (token.empty() || !maybe_not_text(token))) {
            cell.text = token;
            took(end, NodeType::String);
          }
        }
        break;
      default:
        break;
    }
    if (stop > n) {
      stop = cell_end(content, i, delimiter);
      const std::string_view token = trim_spaces(content.substr(i, stop - i));
      if (!token.empty() && token[0] == '"') {
        // Decoding may report a malformed string, which the general way
        // does only after it has checked the row's width.
        if (!plain_quoted(token, cell.text)) return false;
        cell.type = NodeType::String;
      } else {
        cell_value(token, row, cell);
      }
    }
    // Only the last cell ends the row: any other row is of another width.
    if (stop == n ? j + 1 != width : j + 1 == width) return false;
    i = stop + 1;
  }
  return true;
}

void StandardDecoder::decode_key(std::string_view token, const StandardLine& line,
                                 std::string& out) {
  // Any unquoted token before the colon is a literal key, whatever its
  // characters; a quoted one is unescaped and must end at its quote.
  token = trim_spaces(token);
  if (token.empty() || token[0] != '"') {
    out.assign(token.data(), token.size());
    return;
  }
  QuoteProblem problem;
  if (!decode_quoted(token, out, strict_, problem))
    string_problem(problem, line, offset_in(line, token));
}

std::size_t StandardDecoder::find_key(const KeyIndex& keys, const std::string& key,
                                      const StandardLine& line, std::size_t offset) {
  std::size_t at = keys.find(key);
  if (at != KeyIndex::npos && strict_) fail("Duplicate key: " + key, line, offset);
  return at;
}

void StandardDecoder::store(Node& object, KeyIndex& keys, std::size_t at, std::string key,
                            std::shared_ptr<Node> value) {
  // Without strict decoding a repeated key takes the last value and keeps the
  // place where it first appeared.
  if (at == KeyIndex::npos) {
    object.object_entries.emplace_back(std::move(key), std::move(value));
    keys.added();
  } else {
    object.object_entries[at].second = std::move(value);
  }
}

}  // namespace wrenfold
