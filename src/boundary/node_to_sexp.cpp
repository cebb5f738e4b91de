#include "boundary/node_to_sexp.h"

#include "boundary/args.h"
#include "boundary/unwind.h"

namespace wrenfold {

namespace {

// Everything below runs inside one unwind_protect call: R may jump out of any
// allocation, so these functions keep only trivially destructible locals and
// report their own failures through Rf_error.

SEXP make_char(const std::string& text) { return utf8_charsxp(text.data(), text.size()); }

SEXP convert(const Node* node, bool simplify);

SEXP convert_list(const Node* node, bool simplify) {
  const auto& items = node->array_items;
  R_xlen_t n = static_cast<R_xlen_t>(items.size());
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) SET_VECTOR_ELT(out, i, convert(items[i].get(), simplify));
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

SEXP convert_array(const Node* node, bool simplify) {
  const auto& items = node->array_items;
  if (items.empty() || !simplify) return convert_list(node, simplify);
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
        SET_STRING_ELT(out, i, it->type == NodeType::Null ? NA_STRING : make_char(it->string_value));
      }
      break;
    }
    default:
      return convert_list(node, simplify);
  }
  UNPROTECT(1);
  return out;
}

SEXP convert_object(const Node* node, bool simplify) {
  const auto& entries = node->object_entries;
  R_xlen_t n = static_cast<R_xlen_t>(entries.size());
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) {
    SET_STRING_ELT(names, i, make_char(entries[i].first));
    SET_VECTOR_ELT(out, i, convert(entries[i].second.get(), simplify));
  }
  Rf_setAttrib(out, R_NamesSymbol, names);
  UNPROTECT(2);
  return out;
}

// Recursion is as deep as the tree, which the parser bounds.
SEXP convert(const Node* node, bool simplify) {
  if (node == nullptr) return R_NilValue;
  switch (node->type) {
    case NodeType::Bool:
      return Rf_ScalarLogical(node->bool_value ? TRUE : FALSE);
    case NodeType::Int:
      return Rf_ScalarInteger(static_cast<int>(node->int_value));
    case NodeType::Double:
      return Rf_ScalarReal(node->double_value);
    case NodeType::String: {
      SEXP out = PROTECT(Rf_allocVector(STRSXP, 1));
      SET_STRING_ELT(out, 0, make_char(node->string_value));
      UNPROTECT(1);
      return out;
    }
    case NodeType::Array:
      return convert_array(node, simplify);
    case NodeType::Object:
      return convert_object(node, simplify);
    default:
      // Null, and any value that is no kind at all.
      return R_NilValue;
  }
}

}  // namespace

SEXP node_to_sexp(const std::shared_ptr<Node>& node, bool simplify) {
  const Node* root = node.get();
  return unwind_protect([root, simplify] { return convert(root, simplify); });
}

}  // namespace wrenfold
