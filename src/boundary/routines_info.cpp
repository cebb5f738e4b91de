// Inspection routines: C_toon_info counts the structure of a parsed file;
// C_toon_peek guesses a file's shape from its first lines without parsing.

#include <climits>
#include <string>
#include <vector>

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/routines.h"
#include "parser/parser.h"

using namespace wrenfold;

namespace wrenfold {

// Depth first, each array examined before its items, so the row count left
// is that of the last qualifying array in document order (the inner one when
// nested). Counts are 64-bit: a tree of more than 2^31 nodes must not wrap.
void count_structure(const std::shared_ptr<Node>& node, std::uint64_t& arrays,
                     std::uint64_t& objects, bool& has_tabular, std::uint64_t& rows) {
  if (!node) return;
  if (node->type == NodeType::Array) {
    ++arrays;
    const auto& items = node->array_items;
    bool all_objects = !items.empty();
    for (const auto& item : items) {
      if (item->type != NodeType::Object) {
        all_objects = false;
        break;
      }
    }
    if (all_objects) {
      has_tabular = true;
      rows = items.size();
    }
    for (const auto& item : items) count_structure(item, arrays, objects, has_tabular, rows);
  } else if (node->type == NodeType::Object) {
    ++objects;
    for (const auto& entry : node->object_entries) {
      count_structure(entry.second, arrays, objects, has_tabular, rows);
    }
  }
}

}  // namespace wrenfold

namespace {

int count_or_na(std::uint64_t value) {
  return value > static_cast<std::uint64_t>(INT_MAX) ? NA_INTEGER : static_cast<int>(value);
}

bool is_blank_byte(char c) { return c == ' ' || c == '\t'; }

SEXP utf8_vector(const std::vector<std::string>& texts) {
  SEXP out = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(texts.size())));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SET_STRING_ELT(out, static_cast<R_xlen_t>(i), utf8_charsxp(texts[i].data(), texts[i].size()));
  }
  UNPROTECT(1);
  return out;
}

// The text before the first colon without its trailing white space, added
// when not empty.
void add_key(std::string_view text, std::vector<std::string>& keys) {
  std::string_view key = Parser::trim_trailing(text.substr(0, text.find(':')));
  if (!key.empty()) keys.emplace_back(key);
}

}  // namespace

extern "C" SEXP C_toon_info(SEXP path, SEXP allow_comments) {
  static const ErrorStyle style{"Error getting TOON info: ", true};
  return run_routine(style, [&] {
    std::string file = string_arg(path, "path");
    ParseOptions options;
    options.simplify = false;
    options.allow_comments = flag_arg(allow_comments);
    Parser parser(options);
    std::shared_ptr<Node> root = parser.parse_file(file);
    std::uint64_t arrays = 0;
    std::uint64_t objects = 0;
    bool has_tabular = false;
    std::uint64_t rows = 0;
    count_structure(root, arrays, objects, has_tabular, rows);
    return unwind_protect([&] {
      SEXP out = PROTECT(Rf_allocVector(VECSXP, 4));
      SET_VECTOR_ELT(out, 0, Rf_ScalarInteger(count_or_na(arrays)));
      SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(count_or_na(objects)));
      SET_VECTOR_ELT(out, 2, Rf_ScalarLogical(has_tabular ? TRUE : FALSE));
      SET_VECTOR_ELT(out, 3, Rf_ScalarInteger(has_tabular ? count_or_na(rows) : NA_INTEGER));
      const char* names[] = {"array_count", "object_count", "has_tabular", "declared_rows"};
      set_fixed_names(out, names, 4);
      UNPROTECT(1);
      return out;
    });
  });
}

extern "C" SEXP C_toon_peek(SEXP path, SEXP n, SEXP /*ignored*/) {
  static const ErrorStyle style{"Error peeking TOON: ", false};
  return run_routine(style, [&] {
    std::string file = string_arg(path, "path");
    int limit = int_arg(n);
    BufferedReader reader(file, BufferedReader::kFileBufferSize);
    // The reader's own message, with no prefix.
    if (reader.failed()) throw PlainError(reader.error_message());

    enum class Shape { Unknown, Object, Array, TabularArray } shape = Shape::Unknown;
    std::vector<std::string> keys;
    std::vector<std::string> preview;
    std::string_view line;
    std::uint64_t number = 0;
    // NA arrives as the most negative int, so it too gives no preview.
    while (reader.next_line(line, number)) {
      if (limit <= 0 || preview.size() >= static_cast<std::size_t>(limit)) break;
      preview.emplace_back(line);
      bool was_object = shape == Shape::Object;
      if (shape == Shape::Unknown) {
        std::size_t first = 0;
        while (first < line.size() && is_blank_byte(line[first])) ++first;
        if (first == line.size()) continue;
        char c = line[first];
        if (c == '[') {
          shape = line.find('{') != std::string_view::npos ? Shape::TabularArray : Shape::Array;
        } else if (c == '-') {
          shape = Shape::Array;
        } else if (c != '#' && c != '/' && line.find(':') != std::string_view::npos) {
          shape = Shape::Object;
          add_key(line.substr(first), keys);
        }
      }
      if (was_object && keys.size() <= 4) {
        // Only unindented key lines add keys; blank and nested lines do not.
        if (line.empty() || is_blank_byte(line[0]) || line.find(':') == std::string_view::npos) {
          continue;
        }
        add_key(line, keys);
      }
    }

    const char* type = shape == Shape::Object         ? "object"
                       : shape == Shape::Array        ? "array"
                       : shape == Shape::TabularArray ? "tabular_array"
                                                      : "unknown";
    return unwind_protect([&] {
      SEXP out = PROTECT(Rf_allocVector(VECSXP, 3));
      SET_VECTOR_ELT(out, 0, Rf_mkString(type));
      SET_VECTOR_ELT(out, 1, utf8_vector(keys));
      SET_VECTOR_ELT(out, 2, utf8_vector(preview));
      const char* names[] = {"type", "first_keys", "preview"};
      set_fixed_names(out, names, 3);
      UNPROTECT(1);
      return out;
    });
  });
}
