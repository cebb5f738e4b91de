#pragma once
// PodBuffer is a growable array of plain values (ints, doubles, offsets,
// bytes). By default it lives in malloc'd memory, so that growing it is a
// realloc; given a VectorStore it lives in blocks of the store instead (R
// vectors, for the columns of a data frame), moved by copy when it grows. It
// owns its memory; pointers into it die at the next growth.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "tabular/vector_store.h"

namespace wrenfold {

template <typename T>
class PodBuffer {
  static_assert(std::is_trivially_copyable<T>::value, "PodBuffer holds plain values only");

 public:
  PodBuffer() = default;
  PodBuffer(const PodBuffer&) = delete;
  PodBuffer& operator=(const PodBuffer&) = delete;
  PodBuffer(PodBuffer&& other) noexcept { swap(other); }
  PodBuffer& operator=(PodBuffer&& other) noexcept {
    if (this != &other) {
      release();
      swap(other);
    }
    return *this;
  }
  ~PodBuffer() { release(); }

  // Takes later memory from `store` as blocks of `kind`; only while empty.
  void use_store(VectorStore* store, VectorKind kind) {
    if (data_ == nullptr) {
      store_ = store;
      kind_ = kind;
    }
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  // The store's name for the current block (null for malloc'd memory).
  void* handle() const { return handle_; }

  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (store_ != nullptr) {
      void* handle = nullptr;
      T* grown = static_cast<T*>(store_->allocate(kind_, n, handle));
      if (size_ > 0) std::memcpy(grown, data_, size_ * sizeof(T));
      drop_block();
      data_ = grown;
      handle_ = handle;
    } else {
      void* grown = std::realloc(data_, n * sizeof(T));
      if (grown == nullptr) throw std::bad_alloc();
      data_ = static_cast<T*>(grown);
    }
    capacity_ = n;
  }
  void push_back(T value) {
    if (size_ == capacity_) reserve(capacity_ < 8 ? 8 : capacity_ * 2);
    data_[size_++] = value;
  }
  void append(const T* values, std::size_t n) {
    if (n == 0) return;
    if (capacity_ - size_ < n) reserve(capacity_ * 2 > size_ + n ? capacity_ * 2 : size_ + n);
    std::memcpy(data_ + size_, values, n * sizeof(T));
    size_ += n;
  }
  void resize(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  void swap(PodBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(store_, other.store_);
    std::swap(handle_, other.handle_);
    std::swap(kind_, other.kind_);
  }
  // Frees the memory, not only the contents; the store stays.
  void release() noexcept {
    drop_block();
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

 private:
  void drop_block() noexcept {
    if (handle_ != nullptr) {
      store_->release(handle_);
      handle_ = nullptr;
    } else {
      std::free(data_);
    }
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  VectorStore* store_ = nullptr;
  void* handle_ = nullptr;
  VectorKind kind_ = VectorKind::Integer;
};

}  // namespace wrenfold
