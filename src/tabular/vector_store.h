#pragma once
// VectorStore decides where the values of a numeric column live. Without one
// they are kept in malloc'd memory; the R layer supplies a store that hands
// out the data of R vectors, so that a column filled to its exact length is
// already the R vector of the finished data frame and its values are written
// to fresh memory once, not twice.

#include <cstddef>
#include <cstdint>

namespace wrenfold {

enum class VectorKind : std::uint8_t { Logical, Integer, Double };

class VectorStore {
 public:
  // Memory for `n` values of `kind`; `handle` names the block for release().
  // Throws when it cannot be had.
  virtual void* allocate(VectorKind kind, std::size_t n, void*& handle) = 0;
  virtual void release(void* handle) noexcept = 0;

 protected:
  ~VectorStore() = default;
};

}  // namespace wrenfold
