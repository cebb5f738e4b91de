#pragma once
// PodBuffer is a growable array of plain values (ints, doubles, offsets,
// bytes). By default it lives in malloc'd memory, so that growing it is a
// realloc; given a VectorStore it lives in blocks of the store instead (R
// vectors, for the columns of a data frame), moved by copy when it grows. It
// owns its memory; pointers into it die at the next growth. Buffers that
// never live in a store (texts, NA flags) leave out the store's fields: a
// table may have a million columns, each with several buffers.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "tabular/vector_store.h"

namespace wrenfold {

namespace detail {

struct StoreBlock {
  VectorStore* store_ = nullptr;
  void* handle_ = nullptr;
  VectorKind kind_ = VectorKind::Integer;
};
struct NoStoreBlock {};

}  // namespace detail

template <typename T, bool kStorable = true>
class PodBuffer : private std::conditional_t<kStorable, detail::StoreBlock, detail::NoStoreBlock> {
  using Block = std::conditional_t<kStorable, detail::StoreBlock, detail::NoStoreBlock>;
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
    static_assert(kStorable, "this buffer never lives in a store");
    if (data_ == nullptr) {
      this->store_ = store;
      this->kind_ = kind;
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
  void* handle() const {
    if constexpr (kStorable) {
      return this->handle_;
    } else {
      return nullptr;
    }
  }

  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (stored()) {
      if constexpr (kStorable) {
        void* handle = nullptr;
        T* grown = static_cast<T*>(this->store_->allocate(this->kind_, n, handle));
        if (size_ > 0) std::memcpy(grown, data_, size_ * sizeof(T));
        drop_block();
        data_ = grown;
        this->handle_ = handle;
      }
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
    std::swap(static_cast<Block&>(*this), static_cast<Block&>(other));
  }
  // Frees the memory, not only the contents; the store stays.
  void release() noexcept {
    drop_block();
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

 private:
  bool stored() const {
    if constexpr (kStorable) {
      return this->store_ != nullptr;
    } else {
      return false;
    }
  }
  void drop_block() noexcept {
    if constexpr (kStorable) {
      if (this->handle_ != nullptr) {
        this->store_->release(this->handle_);
        this->handle_ = nullptr;
        return;
      }
    }
    std::free(data_);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace wrenfold
