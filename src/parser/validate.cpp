// Validation: the general parse with its outcome turned into a result. Only
// parse errors are answers; anything else (running out of memory) is a
// failure of the call and propagates.

#include "parser/parser.h"

namespace wrenfold {

ValidationResult ValidationResult::error(const std::string& message, std::uint64_t line,
                                         std::uint64_t column, const std::string& snippet,
                                         const std::string& file) {
  ValidationResult result;
  result.valid = false;
  result.message = message;
  result.line = line;
  result.column = column;
  result.snippet = snippet;
  result.file = file;
  return result;
}

template <typename Parse>
ValidationResult Parser::validate(const std::string& file, Parse&& parse) {
  try {
    std::shared_ptr<Node> root = parse();
    if (!root) return ValidationResult::error("Failed to parse TOON", 0, 0, "", file);
  } catch (const ParseError& e) {
    return ValidationResult::error(e.what(), e.line, e.column, e.snippet, e.file);
  }
  ValidationResult valid;
  valid.valid = true;
  return valid;
}

ValidationResult Parser::validate_string(const std::string& text) {
  return validate(std::string(), [&] { return parse_string(text); });
}

ValidationResult Parser::validate_file(const std::string& path) {
  return validate(path, [&] { return parse_file(path); });
}

ValidationResult Parser::validate_reader(BufferedReader& reader) {
  return validate(reader.source_name(), [&] { return parse_reader(reader); });
}

}  // namespace wrenfold
