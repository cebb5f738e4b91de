#include "core/decimal.h"

#include <cfloat>
#include <charconv>
#include <cstring>
#include <system_error>

namespace wrenfold {

namespace {

// Powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

#if defined(__x86_64__) && LDBL_MANT_DIG == 64 && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define WRENFOLD_EXTENDED_DECIMALS 1
// Powers of ten that a 64-bit significand holds exactly (5^27 < 2^63).
constexpr long double kPow10Extended[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// Up to 19 digits (more than a double's 53 bits) scaled by at most 10^27:
// one operation on exact extended operands rounds once, to 64 bits; the
// second rounding, to the double's 53, is the correct one unless the first
// landed on a point the second cannot tell from the exact value: exactly
// half-way between two doubles, or on a double (which is also all a
// processor without extended precision, or an emulator, ever gives). Those
// are left to from_chars. Results stay far inside the normal range, where a
// double drops exactly the 11 low bits of the 64.
inline bool extended_value(std::uint64_t mantissa, long scale, double& out) {
  if (scale < -27 || scale > 27) return false;
  const long double m = static_cast<long double>(mantissa);
  const long double r = scale >= 0 ? m * kPow10Extended[scale] : m / kPow10Extended[-scale];
  std::uint64_t significand;
  std::memcpy(&significand, &r, sizeof significand);
  const std::uint64_t dropped = significand & 0x7FF;
  if (dropped == 0 || dropped == 0x400) return false;
  out = static_cast<double>(r);
  return true;
}
#endif

}  // namespace

bool decimal_value(const Decimal& number, const char* first, const char* last, double& out) {
  double value = 0.0;
  if (number.mantissa == 0 && !number.cut) {
    value = 0.0;
  } else if (!number.cut && number.mantissa <= (std::uint64_t{1} << 53) && number.scale >= -22 &&
             number.scale <= 22) {
    // The digits and the power are exact doubles: one operation rounds
    // correctly.
    value = static_cast<double>(number.mantissa);
    value = number.scale >= 0 ? value * kPow10[number.scale] : value / kPow10[-number.scale];
#if WRENFOLD_EXTENDED_DECIMALS
  } else if (!number.cut && extended_value(number.mantissa, number.scale, value)) {
#endif
  } else {
    const char* from = first;
    if (*from == '-') ++from;
    const auto parsed = std::from_chars(from, last, value, std::chars_format::general);
    if (parsed.ec != std::errc() || parsed.ptr != last) return false;
  }
  out = number.negative ? -value : value;
  return true;
}

}  // namespace wrenfold
