// The general readers with a choice of layout: C_read_value, C_validate_value,
// C_format_value, C_info_value and C_peek_value. Each takes its input (text,
// or a path when `is_file`) and one options record; the first fourteen
// routines keep their own arities and read the native layout only.

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

#include "boundary/args.h"
#include "boundary/encoder.h"
#include "boundary/connection.h"
#include "boundary/frame.h"
#include "boundary/io_args.h"
#include "boundary/survey_r.h"
#include "boundary/node_to_sexp.h"
#include "boundary/options_arg.h"
#include "boundary/preserved.h"
#include "boundary/routines.h"
#include "boundary/standard_to_sexp.h"
#include "boundary/validation_r.h"
#include "encoder/format.h"
#include "encoder/standard_encoder.h"
#include "parser/document.h"
#include "parser/shape_survey.h"

using namespace wrenfold;

namespace {

DocumentOptions document_options(const OptionList& o) {
  DocumentOptions d;
  d.layout = layout_from_name(o.text("format", "auto"));
  d.native.strict = o.flag("strict", true);
  d.native.allow_comments = o.flag("allow_comments", true);
  d.native.allow_duplicate_keys = o.flag("allow_duplicate_keys", true);
  d.standard.strict = d.native.strict;
  const int indent = o.whole("read_indent", 2);
  if (indent < 1) throw ArgumentError("option `read_indent` must be at least 1");
  d.standard.indent_size = indent;
  // Not part of the R API: the tests' way to the whole-tree readings.
  d.whole_tree = o.flag("whole_tree", false);
  return d;
}

// Every byte of a connection: "auto" may read a document twice, which a
// connection cannot give.
std::string slurp(SEXP connection) {
  std::unique_ptr<ByteSource> source = input_source(connection, "file");
  std::string all;
  std::size_t got = 0;
  do {
    const std::size_t at = all.size();
    all.resize(at + (1u << 20));
    got = source->read(&all[at], 1u << 20);
    all.resize(at + got);
  } while (got > 0);
  return all;
}

// The document of `input`: text (character or raw) or, with `is_file`, the
// file at the path it names (compressed or not) or a connection.
Document read_document(SEXP input, bool is_file, const DocumentOptions& options,
                       ItemSink* native_sink = nullptr, ItemSink* standard_sink = nullptr) {
  DocumentReader reader(options);
  if (is_file && is_connection(input)) {
    const std::string all = slurp(input);
    return reader.read_string(all.data(), all.size(), native_sink, standard_sink);
  }
  if (is_file) return reader.read_file(string_arg(input, "file"), native_sink, standard_sink);
  DocumentBytes bytes = document_arg(input, "x");
  return reader.read_string(bytes.data, bytes.size, native_sink, standard_sink);
}

// An input that can be read twice: a connection's bytes are read once into
// `kept`, and the document read from there.
struct Rereadable {
  SEXP input;
  bool is_file;
  std::string kept;
  bool from_kept = false;

  Rereadable(SEXP input_, bool is_file_) : input(input_), is_file(is_file_) {
    if (is_file && is_connection(input)) {
      kept = slurp(input);
      from_kept = true;
    }
  }
  Document read(const DocumentOptions& options, ItemSink* native_sink, ItemSink* standard_sink) {
    if (!from_kept) return read_document(input, is_file, options, native_sink, standard_sink);
    return DocumentReader(options).read_string(kept.data(), kept.size(), native_sink, standard_sink);
  }
};

// Every object's keys in ascending unsigned byte order, ties kept in order.
void sort_keys(Node& node) {
  if (node.type == NodeType::Object) {
    std::stable_sort(node.object_entries.begin(), node.object_entries.end(),
                     [](const auto& a, const auto& b) { return less_unsigned(a.first, b.first); });
    for (auto& entry : node.object_entries) sort_keys(*entry.second);
  } else if (node.type == NodeType::Array) {
    for (auto& item : node.array_items) sort_keys(*item);
  }
}

}  // namespace

extern "C" SEXP C_read_value(SEXP input, SEXP is_file, SEXP options) {
  static const ErrorStyle style{"Error parsing TOON: ", true};
  return run_routine(style, [&] {
    const OptionList o(options);
    show_progress(o.get("progress_tick"));
    const bool simplify = o.flag("simplify", true);
    const DocumentOptions read = document_options(o);
    Rereadable source(input, flag_arg(is_file));
    // A document is converted while it is read, its outermost arrays item by
    // item (an outermost TOON 4.0 table column by column), so that its whole
    // tree never exists at once.
    {
      NodeConverter converter(simplify);
      StandardConverter standard(simplify, true);
      try {
        Document doc = source.read(read, &converter, &standard);
        raise_warnings(doc.warnings, R_NilValue);
        if (doc.layout == Layout::Standard) return standard.finish(doc.root);
        return converter.finish(doc.root);
      } catch (const MixedTable&) {
        // A table with a column R keeps only as a list: read again below,
        // every table the general way.
      }
    }
    NodeConverter converter(simplify);
    StandardConverter standard(simplify, false);
    Document doc = source.read(read, &converter, &standard);
    raise_warnings(doc.warnings, R_NilValue);
    if (doc.layout == Layout::Standard) return standard.finish(doc.root);
    return converter.finish(doc.root);
  });
}

extern "C" SEXP C_validate_value(SEXP input, SEXP is_file, SEXP options) {
  static const ErrorStyle style{"Error validating TOON: ", false};
  return run_routine(style, [&] {
    const OptionList o(options);
    DocumentReader reader(document_options(o));
    Validation v;
    if (flag_arg(is_file) && is_connection(input)) {
      std::string all;
      try {
        all = slurp(input);
      } catch (const ParseError& e) {
        // A connection that fails part way is an answer too.
        return validation_result(ValidationResult::error(e.what(), e.line, e.column, e.snippet, e.file));
      }
      v = reader.validate_string(all.data(), all.size());
    } else if (flag_arg(is_file)) {
      v = reader.validate_file(string_arg(input, "x"));
    } else {
      DocumentBytes bytes = document_arg(input, "x");
      v = reader.validate_string(bytes.data, bytes.size);
    }
    return validation_result(v.result);
  });
}

extern "C" SEXP C_format_value(SEXP input, SEXP is_file, SEXP options) {
  static const ErrorStyle style{"Error formatting TOON: ", true};
  return run_routine(style, [&] {
    const OptionList o(options);
    DocumentOptions read = document_options(o);
    read.native.strict = true;
    read.standard.strict = true;
    const bool to_standard = o.text("to", "native") == "standard";
    const int indent = o.whole("indent", 2);
    const bool sorted = o.flag("sort_keys", false);
    Document doc = read_document(input, flag_arg(is_file), read);
    // Reformatting raises none of the reader's warnings.
    if (sorted && doc.root) sort_keys(*doc.root);
    if (to_standard) {
      StandardEncodeOptions encode;
      encode.indent = indent;
      const std::string delimiter = o.text("delimiter", ",");
      encode.delimiter = delimiter.empty() ? ',' : delimiter[0];
      WriteBuffer out(1u << 16);
      if (doc.root) encode_standard(*doc.root, encode, out);
      return make_text_result(out.view().data(), out.view().size(), false);
    }
    Preserved value(node_to_sexp(doc.root, false));
    doc.root.reset();
    EncodeOptions encode;
    encode.indent = indent;
    Encoder encoder(encode);
    std::string_view out = encoder.encode_to_view(value.get());
    return make_text_result(out.data(), out.size(), false);
  });
}

extern "C" SEXP C_info_value(SEXP input, SEXP options) {
  static const ErrorStyle style{"Error getting TOON info: ", true};
  return run_routine(style, [&] {
    const OptionList o(options);
    DocumentOptions read = document_options(o);
    read.native.strict = true;
    read.native.collect_warnings = false;
    read.standard.collect_warnings = false;
    DocumentReader reader(read);
    Counted counted;
    if (is_connection(input)) {
      const std::string all = slurp(input);
      counted = reader.count_string(all.data(), all.size());
    } else {
      counted = reader.count_file(string_arg(input, "file"));
    }
    return structure_info(counted.counts);
  });
}

extern "C" SEXP C_peek_value(SEXP input, SEXP options) {
  static const ErrorStyle style{"Error peeking TOON: ", false};
  return run_routine(style, [&] {
    const OptionList o(options);
    const int limit = o.whole("n", 10);
    const Layout layout = layout_from_name(o.text("format", "auto"));
    const PeekKeys keys = layout == Layout::Native     ? PeekKeys::Native
                          : layout == Layout::Standard ? PeekKeys::Standard
                                                       : PeekKeys::Auto;
    std::unique_ptr<BufferedReader> reader = input_reader(input, "file");
    // The reader's own message, with no prefix.
    if (reader->failed()) throw PlainError(reader->error_message());
    PeekResult peek = peek_lines(*reader, limit, keys, o.whole("read_indent", 2));
    reader.reset();
    return peek_info(peek);
  });
}
