/*
 * Asks the kernel to back the whole 2 MiB blocks inside a buffer with huge pages, and does nothing
 * where MADV_HUGEPAGE is undefined.
 */
#include "core/large_pages.h"

#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace wrenfold {

void advise_large_pages(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLarge = std::uintptr_t{1} << 21;
  if (bytes < 2 * kLarge) return;
  // Rounds inward: 5 MiB starting at address 3 MiB gives 4 to 8 MiB, leaving neighbouring memory
  // unadvised.
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLarge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace wrenfold
