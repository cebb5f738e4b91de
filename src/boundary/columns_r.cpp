// The R side of the column builder: columns become R vectors, and a set of
// columns an R data frame. R may jump out of any allocation here, so the
// R work runs inside unwind_protect, one call per column or per frame, with
// only plain locals in the lambdas.

#include <climits>
#include <cstring>
#include <stdexcept>
#include <cstdint>
#include <vector>

#include "boundary/columns_r.h"

#include "boundary/args.h"
#include "boundary/unwind.h"
#include "core/large_pages.h"

namespace wrenfold {

namespace {

// Numeric values kept in R vectors from the start: allocation runs through
// the unwind helper, and each vector is kept in a slot of one preserved list
// until its buffer lets it go (to the data frame that holds it, or to
// nothing on failure). A block's handle names its slot, so letting it go
// clears the slot: R's own precious list is searched from its head on every
// release, which made a frame of many columns cost the square of their
// number.
class RVectorStore final : public VectorStore {
 public:
  void* allocate(VectorKind kind, std::size_t n, void*& handle) override {
    if (n > static_cast<std::size_t>(R_XLEN_T_MAX)) throw std::bad_alloc();
    const SEXPTYPE type = kind == VectorKind::Logical ? LGLSXP : kind == VectorKind::Integer ? INTSXP : REALSXP;
    if (free_.empty()) grow_pool();
    const R_xlen_t slot = free_.back();
    SEXP pool = pool_;
    SEXP v = unwind_protect([&] {
      SEXP out = Rf_allocVector(type, static_cast<R_xlen_t>(n));
      SET_VECTOR_ELT(pool, slot, out);
      return out;
    });
    free_.pop_back();
    handle = handle_of(slot);
    void* data = type == REALSXP ? static_cast<void*>(REAL(v)) : static_cast<void*>(INTEGER_OR_LOGICAL(v));
    // Written once, front to back, right after it is allocated.
    advise_large_pages(data, n * (type == REALSXP ? sizeof(double) : sizeof(int)));
    return data;
  }

  void release(void* handle) noexcept override {
    const R_xlen_t slot = slot_of(handle);
    SET_VECTOR_ELT(pool_, slot, R_NilValue);
    // free_ has room for every slot of the pool: this never allocates.
    free_.push_back(slot);
    if (free_.size() == static_cast<std::size_t>(XLENGTH(pool_)) && XLENGTH(pool_) > kKeptSlots) {
      // A very wide frame is done with: its bookkeeping goes too.
      R_ReleaseObject(pool_);
      pool_ = nullptr;
      std::vector<R_xlen_t>().swap(free_);
    }
  }

  // The vector a block lives in.
  SEXP vector(void* handle) const { return VECTOR_ELT(pool_, slot_of(handle)); }

 private:
  // A pool of at most this many slots stays for the next read.
  static constexpr R_xlen_t kKeptSlots = 4096;

  static int* INTEGER_OR_LOGICAL(SEXP v) { return TYPEOF(v) == LGLSXP ? LOGICAL(v) : INTEGER(v); }
  // Slot k is named k + 1: a null handle means memory of no store.
  static void* handle_of(R_xlen_t slot) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(slot) + 1);
  }
  static R_xlen_t slot_of(void* handle) {
    return static_cast<R_xlen_t>(reinterpret_cast<std::uintptr_t>(handle) - 1);
  }

  // Doubles the pool, the vectors held moved to the new list.
  void grow_pool() {
    const R_xlen_t old_size = pool_ == nullptr ? 0 : XLENGTH(pool_);
    const R_xlen_t new_size = old_size < 64 ? 64 : old_size * 2;
    free_.reserve(static_cast<std::size_t>(new_size));
    SEXP old_pool = pool_;
    SEXP grown = unwind_protect([&] {
      SEXP out = PROTECT(Rf_allocVector(VECSXP, new_size));
      for (R_xlen_t i = 0; i < old_size; ++i) SET_VECTOR_ELT(out, i, VECTOR_ELT(old_pool, i));
      R_PreserveObject(out);
      UNPROTECT(1);
      return out;
    });
    if (old_pool != nullptr) R_ReleaseObject(old_pool);
    pool_ = grown;
    for (R_xlen_t i = new_size; i-- > old_size;) free_.push_back(i);
  }

  SEXP pool_ = nullptr;
  // Slots holding no vector.
  std::vector<R_xlen_t> free_;
};

RVectorStore& the_store() {
  static RVectorStore store;
  return store;
}

// The buffer's own R vector when the values fill it exactly; otherwise a new
// vector with the values copied in (protected by the caller's count).
template <typename T>
SEXP vector_of(const PodBuffer<T>& values, SEXPTYPE type, R_xlen_t n, int& protections) {
  SEXP own = values.handle() == nullptr ? R_NilValue : the_store().vector(values.handle());
  if (own != R_NilValue && TYPEOF(own) == static_cast<int>(type) && XLENGTH(own) == n) return own;
  SEXP out = PROTECT(Rf_allocVector(type, n));
  ++protections;
  void* dest = type == REALSXP ? static_cast<void*>(REAL(out))
               : type == LGLSXP ? static_cast<void*>(LOGICAL(out))
                                : static_cast<void*>(INTEGER(out));
  if (n > 0) std::memcpy(dest, values.data(), static_cast<std::size_t>(n) * sizeof(T));
  return out;
}

// Sets the elements of `out` from `first` on to the texts of `values`, NA
// where the column says so. Each distinct text becomes one CHARSXP, at the
// first row that needs it, and is kept alive by `out` from then on. R work
// that may jump; the table of strings made is R's transient memory.
void set_texts(SEXP out, R_xlen_t first, const StringValues& values, const ColBuilder& column) {
  if (values.size() == 0) return;
  const void* vmax = vmaxget();
  const std::size_t distinct = values.distinct();
  SEXP* made = reinterpret_cast<SEXP*>(R_alloc(distinct, sizeof(SEXP)));
  std::memset(made, 0, distinct * sizeof(SEXP));
  const R_xlen_t n = static_cast<R_xlen_t>(values.size());
  for (R_xlen_t i = 0; i < n; ++i) {
    const R_xlen_t row = first + i;
    if (column.is_na(static_cast<std::uint64_t>(row))) {
      SET_STRING_ELT(out, row, NA_STRING);
      continue;
    }
    const std::uint32_t id = values.id(static_cast<std::size_t>(i));
    if (made[id] == nullptr) {
      // An R string ends at its first NUL (a decoded \u0000).
      const std::string_view text = values.text(id);
      const std::size_t size = length_to_nul(text.data(), text.size());
      // NOPROTECT: stored into `out` just below, before any other allocation.
      made[id] = size == 0 ? R_BlankString : Rf_mkCharLenCE(text.data(), static_cast<int>(size), CE_UTF8);
    }
    SET_STRING_ELT(out, row, made[id]);
  }
  vmaxset(vmax);
}

}  // namespace

VectorStore* r_vector_store() { return &the_store(); }

// NA rows already hold R's own NA in the numeric buffers, so numeric values
// go to R as they are.
SEXP column_vector(ColBuilder& column) {
  const R_xlen_t n = static_cast<R_xlen_t>(column.size);
  int protections = 0;
  SEXP out = R_NilValue;
  switch (column.col_type) {
    // An Unset column holds only NA rows, kept as R's logical NA.
    case ColType::Unset:
    case ColType::Logical:
      out = vector_of(column.logical_values, LGLSXP, n, protections);
      break;
    case ColType::Integer:
      out = vector_of(column.integer_values, INTSXP, n, protections);
      break;
    case ColType::Double:
      out = vector_of(column.double_values, REALSXP, n, protections);
      break;
    case ColType::Character: {
      out = PROTECT(Rf_allocVector(STRSXP, n));
      ++protections;
      const std::uint64_t head = column.text_from();
      if (head > 0) set_texts(out, 0, *column.head_texts(), column);
      set_texts(out, static_cast<R_xlen_t>(head), column.string_values, column);
      break;
    }
  }
  UNPROTECT(protections);
  return out;
}

void check_frame_rows(std::uint64_t nrow) {
  if (nrow > static_cast<std::uint64_t>(INT_MAX)) {
    throw std::length_error("more than 2147483647 rows: an R data frame cannot hold them");
  }
}

void check_frame(std::vector<ColBuilder>& columns, std::uint64_t nrow) {
  check_frame_rows(nrow);
  for (ColBuilder& column : columns) {
    if (column.size != nrow) throw std::logic_error("build_dataframe: a column's length differs from the rows");
    if (!column.texts_complete()) throw std::logic_error("build_dataframe: a column's texts were not restored");
    if (column.col_type == ColType::Unset) column.col_type = ColType::Logical;
  }
}

SEXP make_dataframe(std::vector<ColBuilder>& columns, std::uint64_t nrow) {
  const R_xlen_t ncol = static_cast<R_xlen_t>(columns.size());
  SEXP frame = PROTECT(Rf_allocVector(VECSXP, ncol));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, ncol));
  bool any_class = false;
  for (R_xlen_t i = 0; i < ncol; ++i) {
    ColBuilder& column = columns[static_cast<std::size_t>(i)];
    SET_VECTOR_ELT(frame, i, column_vector(column));
    SET_STRING_ELT(names, i, Rf_mkCharCE(column.name.c_str(), CE_UTF8));
    any_class = any_class || column.col_class != ColClass::None;
    // The values now live in R; keep only one copy of a large column.
    column.release_storage();
  }
  Rf_setAttrib(frame, R_NamesSymbol, names);
  if (any_class) {
    mark_column_classes(frame, ncol, [&](R_xlen_t i) { return columns[static_cast<std::size_t>(i)].col_class; });
  }
  set_frame_attributes(frame, static_cast<R_xlen_t>(nrow));
  UNPROTECT(2);
  return frame;
}

void set_frame_attributes(SEXP list, R_xlen_t nrow) {
  SEXP row_names = PROTECT(Rf_allocVector(INTSXP, 2));
  INTEGER(row_names)[0] = NA_INTEGER;
  INTEGER(row_names)[1] = -static_cast<int>(nrow);
  Rf_setAttrib(list, R_RowNamesSymbol, row_names);
  SEXP klass = PROTECT(Rf_mkString("data.frame"));
  Rf_setAttrib(list, R_ClassSymbol, klass);
  UNPROTECT(2);
}

SEXP build_dataframe(std::vector<ColBuilder>& columns, std::uint64_t nrow) {
  check_frame(columns, nrow);
  return unwind_protect([&] { return make_dataframe(columns, nrow); });
}

}  // namespace wrenfold
