#include "boundary/node_to_sexp.h"

#include "boundary/args.h"
#include "boundary/unwind.h"
#include "core/pace.h"

namespace wrenfold {

struct NodeConverter::Context {
  RKeep* keep;
  const std::unordered_map<const Node*, SEXP>* lists;
  bool simplify;
};

namespace {

// Everything below runs inside unwind_protect calls: R may jump out of any
// allocation, so these functions keep only trivially destructible locals and
// report their own failures through Rf_error.

using Context = NodeConverter::Context;

SEXP convert(const Node* node, const Context& cx);

// Values made between two calls of pace().
std::uint64_t converted = 0;

SEXP convert_list(const Node* node, const Context& cx) {
  const auto& items = node->array_items;
  R_xlen_t n = static_cast<R_xlen_t>(items.size());
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) SET_VECTOR_ELT(out, i, convert(items[i].get(), cx));
  UNPROTECT(1);
  return out;
}

// The one primitive kind shared by all items (nulls aside), or Null when the
// items mix kinds, are all null, or hold a container.
NodeType common_kind(const Node* node) {
  NodeType kind = NodeType::Null;
  bool uniform = true;
  for (const auto& item : node->array_items) {
    NodeType t = item->type;
    if (t == NodeType::Array || t == NodeType::Object) return NodeType::Null;
    if (t == NodeType::Null) continue;
    if (kind == NodeType::Null) {
      kind = t;
    } else if (t != kind) {
      // No numeric promotion: ints and doubles together stay a list. The
      // scan goes on, since a later container still decides the shape.
      uniform = false;
    }
  }
  return uniform ? kind : NodeType::Null;
}

SEXP convert_array(const Node* node, const Context& cx) {
  if (!cx.lists->empty()) {
    // An outermost array whose items were converted as they were read.
    auto made = cx.lists->find(node);
    if (made != cx.lists->end()) return made->second;
  }
  const auto& items = node->array_items;
  if (items.empty() || !cx.simplify) return convert_list(node, cx);
  NodeType kind = common_kind(node);
  R_xlen_t n = static_cast<R_xlen_t>(items.size());
  SEXP out;
  switch (kind) {
    case NodeType::Bool: {
      out = PROTECT(Rf_allocVector(LGLSXP, n));
      int* p = LOGICAL(out);
      for (R_xlen_t i = 0; i < n; ++i) {
        const Node* it = items[i].get();
        p[i] = it->type == NodeType::Null ? NA_LOGICAL : (it->bool_value ? TRUE : FALSE);
      }
      break;
    }
    case NodeType::Int: {
      out = PROTECT(Rf_allocVector(INTSXP, n));
      int* p = INTEGER(out);
      for (R_xlen_t i = 0; i < n; ++i) {
        const Node* it = items[i].get();
        p[i] = it->type == NodeType::Null ? NA_INTEGER : static_cast<int>(it->int_value);
      }
      break;
    }
    case NodeType::Double: {
      out = PROTECT(Rf_allocVector(REALSXP, n));
      double* p = REAL(out);
      for (R_xlen_t i = 0; i < n; ++i) {
        const Node* it = items[i].get();
        p[i] = it->type == NodeType::Null ? NA_REAL : it->double_value;
      }
      break;
    }
    case NodeType::String: {
      out = PROTECT(Rf_allocVector(STRSXP, n));
      for (R_xlen_t i = 0; i < n; ++i) {
        const Node* it = items[i].get();
        SET_STRING_ELT(out, i, it->type == NodeType::Null ? NA_STRING : cx.keep->text_char(it->string_value));
      }
      break;
    }
    default:
      return convert_list(node, cx);
  }
  UNPROTECT(1);
  return out;
}

SEXP convert_object(const Node* node, const Context& cx) {
  const auto& entries = node->object_entries;
  R_xlen_t n = static_cast<R_xlen_t>(entries.size());
  // Objects of one shape share one names vector.
  SEXP names = PROTECT(cx.keep->names(entries.size(), [&](std::size_t i) -> const std::string& {
    return entries[i].first;
  }));
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) SET_VECTOR_ELT(out, i, convert(entries[i].second.get(), cx));
  Rf_setAttrib(out, R_NamesSymbol, names);
  UNPROTECT(2);
  return out;
}

// Recursion is as deep as the tree, which the parser bounds.
SEXP convert(const Node* node, const Context& cx) {
  if ((++converted & 4095) == 0) pace();
  if (node == nullptr) return R_NilValue;
  switch (node->type) {
    case NodeType::Bool:
      return Rf_ScalarLogical(node->bool_value ? TRUE : FALSE);
    case NodeType::Int:
      return cx.keep->scalar_integer(static_cast<int>(node->int_value));
    case NodeType::Double:
      return cx.keep->scalar_real(node->double_value);
    case NodeType::String:
      return cx.keep->scalar_string(node->string_value);
    case NodeType::Array:
      return convert_array(node, cx);
    case NodeType::Object:
      return convert_object(node, cx);
    default:
      // Null, and any value that is no kind at all.
      return R_NilValue;
  }
}

}  // namespace

void NodeConverter::open(const std::shared_ptr<Node>& array) {
  array_ = array;
  // Without simplification every array is a list from the start.
  as_list_ = !simplify_;
}

void NodeConverter::item(std::shared_ptr<Node> item) {
  if (!as_list_ && item && (item->type == NodeType::Array || item->type == NodeType::Object)) {
    as_list_ = true;
  }
  fill_.add_item(std::move(item));
  if (as_list_ && fill_.items_waiting() >= ArrayFill::kBatch) flush();
}

void NodeConverter::row(const std::vector<std::string>& fields, const std::vector<RowCell>& cells) {
  as_list_ = true;
  fill_.add_row(fields, cells);
  if (fill_.rows_waiting() >= ArrayFill::kBatch) flush();
}

void NodeConverter::flush() {
  const Context cx{&keep_, &lists_, simplify_};
  fill_.flush(keep_, [&](const Node* node) { return convert(node, cx); });
}

void NodeConverter::close() {
  if (as_list_ && fill_.started()) {
    flush();
    lists_.emplace(array_.get(), fill_.take_list(keep_));
    done_.push_back(array_);
  } else {
    // Every item a primitive: the array is converted with the tree, where
    // all its items decide its shape.
    array_->array_items = fill_.take_items();
  }
  array_.reset();
  as_list_ = false;
}

SEXP NodeConverter::finish(const std::shared_ptr<Node>& root) {
  const Context cx{&keep_, &lists_, simplify_};
  const Node* top = root.get();
  return unwind_protect([&] { return convert(top, cx); });
}

SEXP node_to_sexp(const std::shared_ptr<Node>& node, bool simplify) {
  NodeConverter converter(simplify);
  return converter.finish(node);
}

}  // namespace wrenfold
