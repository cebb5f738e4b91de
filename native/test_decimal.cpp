// Decimal scanning: runs of digits are read eight at a time where eight are
// there, a byte at a time otherwise, and both must give the same number.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>

#include "core/decimal.h"

using wrenfold::Decimal;
using wrenfold::decimal_value;
using wrenfold::scan_decimal;

namespace {

struct Scanned {
  std::size_t length;
  std::uint64_t mantissa;
  long scale;
  bool cut;
};

Scanned scan(const std::string& text) {
  Decimal d;
  const char* end = scan_decimal(text.data(), text.data() + text.size(), d);
  return {end == nullptr ? std::string::npos : static_cast<std::size_t>(end - text.data()), d.mantissa, d.scale,
          d.cut};
}

TEST(Decimal, DigitRunsOfEveryLengthAroundEight) {
  struct Case {
    const char* text;
    std::size_t length;
    std::uint64_t mantissa;
    long scale;
    bool cut;
  };
  const Case cases[] = {
      {"1234567", 7, 1234567, 0, false},
      {"12345678", 8, 12345678, 0, false},
      {"123456789", 9, 123456789, 0, false},
      {"1234567x9", 7, 1234567, 0, false},
      {"12345678,1", 8, 12345678, 0, false},
      {"1234567890123456789", 19, 1234567890123456789u, 0, false},
      // Past 19 digits the rest only scale the number.
      {"12345678901234567890123", 23, 1234567890123456789u, 4, true},
      {"0.12345678", 10, 12345678, -8, false},
      {"0.000000001234567890", 20, 1234567890, -18, false},
      {"-98765432.12345678", 18, 9876543212345678u, -8, false},
      {"0.8727462788985857", 18, 8727462788985857u, -16, false},
      {"721686.9229450822", 17, 7216869229450822u, -10, false},
      {"1.23456789012345678901", 22, 1234567890123456789u, -18, true},
      {"00000000123", 11, 123, 0, false},
      {"1.2345678e12", 12, 12345678, 5, false},
      {"12345678.", 8, 12345678, 0, false},
  };
  for (const Case& c : cases) {
    const Scanned s = scan(c.text);
    EXPECT_EQ(s.length, c.length) << c.text;
    EXPECT_EQ(s.mantissa, c.mantissa) << c.text;
    EXPECT_EQ(s.scale, c.scale) << c.text;
    EXPECT_EQ(s.cut, c.cut) << c.text;
  }
}

// Random numbers of up to 25 digits, with and without a point, each read as
// from_chars reads it.
TEST(Decimal, ValuesMatchFromChars) {
  std::mt19937_64 rng(20261218);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    if (rng() % 2) text += '-';
    const int before = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < before; ++k) {
      // No zero before other digits.
      text += static_cast<char>('0' + (k == 0 && before > 1 ? 1 + rng() % 9 : rng() % 10));
    }
    if (rng() % 4 != 0) {
      text += '.';
      const int after = 1 + static_cast<int>(rng() % 18);
      for (int k = 0; k < after; ++k) text += static_cast<char>('0' + rng() % 10);
    }
    Decimal d;
    const char* first = text.data();
    const char* last = first + text.size();
    ASSERT_EQ(scan_decimal(first, last, d), last) << text;
    double got = 0.0;
    ASSERT_TRUE(decimal_value(d, first, last, got)) << text;
    double want = 0.0;
    std::from_chars(first, last, want);
    ASSERT_EQ(got, want) << text;
  }
}

}  // namespace
