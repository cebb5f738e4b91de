#pragma once
// Decimal numbers read in one pass: the digits of a token as an integer and
// a power of ten, and the double they name, correctly rounded. The common
// spellings (short decimals, and the 17 significant digits of "%.17g") are
// turned into their double by one exact multiplication or division; only
// the rest goes through std::from_chars. Pure functions over the caller's
// bytes; nothing is allocated.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wrenfold {

// What scan_decimal() learnt of a number.
struct Decimal {
  // The first 19 significant digits as an integer (leading zeros are not
  // significant), and the power of ten that scales it to the number.
  std::uint64_t mantissa = 0;
  long scale = 0;
  bool negative = false;
  // More than 19 significant digits: the mantissa is cut.
  bool cut = false;
  // No point and no exponent.
  bool whole = true;
  // Digits before the point, and whether they start with a zero.
  std::size_t int_digits = 0;
  bool zero_first = false;
};

// Whether the eight bytes at `p` are all decimal digits, and if so their
// value in `out`. Long numbers (the 16 or 17 digits a double needs) are
// read eight digits a step instead of one: a byte at a time, each digit's
// test and multiply wait on the one before.
inline bool eight_digits(const char* p, std::uint64_t& out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  // Every byte 0x30 to 0x39: its high nibble 3, and adding 6 keeps it 3.
  if (((word & 0xF0F0F0F0F0F0F0F0ull) | (((word + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) !=
      0x3333333333333333ull) {
    return false;
  }
  // The first digit is the lowest byte: pairs, then fours, then all eight.
  word = ((word & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  out = ((word & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
  return true;
#else
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    const unsigned digit = static_cast<unsigned>(p[i] - '0');
    if (digit > 9) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
#endif
}

// Appends to `mantissa` the digits at `p`, eight at a time while they are
// there and `kept` leaves room for all eight; the digits taken.
inline int take_eights(const char*& p, const char* end, std::uint64_t& mantissa, int& kept) {
  int taken = 0;
  std::uint64_t eight = 0;
  while (kept <= 11 && end - p >= 8 && eight_digits(p, eight)) {
    mantissa = mantissa * 100000000u + eight;
    kept += 8;
    taken += 8;
    p += 8;
  }
  return taken;
}

// The number -?D+(.D+)?([eE][+-]?D+)? (D a decimal digit) that starts at
// `p`: the end of the longest such match, or null when none starts there
// (a lone "-", ".5", "1." without its digits, "inf"...). Inline: the row
// loops call it for every numeric cell.
inline const char* scan_decimal(const char* p, const char* end, Decimal& out) {
  Decimal d;
  if (p < end && *p == '-') {
    d.negative = true;
    ++p;
  }
  const char* const int_begin = p;
  if (p == end || static_cast<unsigned>(*p - '0') > 9) return nullptr;
  d.zero_first = *p == '0';
  // Leading zeros are not significant; the rest go into the mantissa while
  // 19 fit, the others only scale it.
  while (p < end && *p == '0') ++p;
  int kept = 0;
  take_eights(p, end, d.mantissa, kept);
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    if (digit > 9) break;
    if (kept < 19) {
      d.mantissa = d.mantissa * 10 + digit;
      ++kept;
    } else {
      ++d.scale;
      d.cut = true;
    }
  }
  d.int_digits = static_cast<std::size_t>(p - int_begin);
  if (p + 1 < end && *p == '.' && static_cast<unsigned>(p[1] - '0') <= 9) {
    d.whole = false;
    ++p;
    if (kept == 0) {
      // The zeros after the point of a number below one only scale it.
      while (p < end && *p == '0') {
        --d.scale;
        ++p;
      }
    }
    d.scale -= take_eights(p, end, d.mantissa, kept);
    for (; p < end; ++p) {
      const unsigned digit = static_cast<unsigned>(*p - '0');
      if (digit > 9) break;
      if (kept < 19) {
        d.mantissa = d.mantissa * 10 + digit;
        ++kept;
        --d.scale;
      } else {
        d.cut = true;
      }
    }
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool minus = false;
    if (q < end && (*q == '+' || *q == '-')) minus = *q++ == '-';
    if (q < end && static_cast<unsigned>(*q - '0') <= 9) {
      d.whole = false;
      long exponent = 0;
      for (; q < end; ++q) {
        const unsigned digit = static_cast<unsigned>(*q - '0');
        if (digit > 9) break;
        if (exponent < 100000) exponent = exponent * 10 + static_cast<long>(digit);
      }
      d.scale += minus ? -exponent : exponent;
      p = q;
    }
  }
  out = d;
  return p;
}

// The double of `number`, scanned from the text [first, last): false when it
// is past the range of a double (an overflow, or a non-zero number that
// rounds to zero), as std::from_chars reports it. A negative zero keeps its
// sign.
bool decimal_value(const Decimal& number, const char* first, const char* last, double& out);

}  // namespace wrenfold
