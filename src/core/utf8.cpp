#include "core/utf8.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace wrenfold {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

inline bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed sequence starting at p[0] (a byte of 0x80 or
// more), or 0 when it is ill-formed. The second byte's range depends on the
// lead byte: that is what rules out overlong forms (E0, F0), surrogates (ED)
// and values past U+10FFFF (F4).
inline std::size_t sequence_length(const unsigned char* p, std::size_t left) {
  unsigned char lead = p[0];
  if (lead < 0xC2) return 0;  // a continuation byte, or an overlong C0/C1 lead
  if (lead < 0xE0) return left >= 2 && continuation(p[1]) ? 2 : 0;
  if (lead < 0xF0) {
    if (left < 3) return 0;
    unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    if (p[1] < low || p[1] > high || !continuation(p[2])) return 0;
    return 3;
  }
  if (lead < 0xF5) {
    if (left < 4) return 0;
    unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < low || p[1] > high || !continuation(p[2]) || !continuation(p[3])) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

std::size_t find_invalid_utf8(std::string_view text) {
  const unsigned char* base = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs, the bulk of most documents, go eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, base + i, sizeof word);
      if ((word & kHighBits) != 0) break;
      i += 8;
    }
    while (i < n && base[i] < 0x80) ++i;
    if (i >= n) break;
    std::size_t length = sequence_length(base + i, n - i);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

std::size_t find_nul_or_high(const char* data, std::size_t size) {
  const unsigned char* base = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time: the high bits of the bytes, and of the bytes
  // equal to zero.
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= size) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    const int mask = _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, zero)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
  while (i + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, base + i, sizeof word);
    // A zero byte sets its high bit in (word - 0x01..) & ~word; a byte of
    // 0x80 or more has its own.
    if (((word - kLowBits) | word) & kHighBits) break;
    i += 8;
  }
  for (; i < size; ++i) {
    if (base[i] == 0 || base[i] >= 0x80) return i;
  }
  return std::string_view::npos;
}

std::size_t find_nul_or_invalid(std::string_view text) {
  const unsigned char* base = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // One pass: plain ASCII goes eight bytes at a time, stopping at a NUL
    // or a high byte.
    const std::size_t run = find_nul_or_high(text.data() + i, n - i);
    if (run == std::string_view::npos) break;
    i += run;
    if (base[i] == 0) return i;
    const std::size_t length = sequence_length(base + i, n - i);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

void append_repaired_utf8(std::string_view text, std::string& out) {
  const unsigned char* base = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run_start = i;
    while (i < n && base[i] != 0 && base[i] < 0x80) ++i;
    out.append(text.data() + run_start, i - run_start);
    if (i >= n) break;
    if (base[i] == 0) {
      ++i;
      continue;
    }
    const std::size_t length = sequence_length(base + i, n - i);
    if (length == 0) {
      out.append("\xEF\xBF\xBD");
      ++i;
    } else {
      out.append(text.data() + i, length);
      i += length;
    }
  }
}

}  // namespace wrenfold
