// The UTF-8 check: every class of ill-formed sequence found at its first
// byte, well-formed text of every length passed, at every alignment of the
// eight-byte ASCII scan.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf8.h"

using wrenfold::find_invalid_utf8;

TEST(Utf8, Sequences) {
  // npos is the answer for well-formed text; each bad case expects the index where its broken
  // sequence starts, not the byte that breaks it, so E4 41 96 gives 0 although 41 is at fault.
  const std::size_t ok = std::string_view::npos;
  struct Case {
    const char* name;
    // Held with its length, so the NUL case keeps all three bytes instead of ending at the first.
    std::string bytes;
    std::size_t offset;
  };
  const std::vector<Case> cases = {
      {"empty", "", ok},
      {"ascii", "plain text, 0123456789", ok},
      {"nul is ASCII", std::string("a\0b", 3), ok},
      {"two bytes", "\xC3\xA9", ok},
      {"three bytes", "\xE4\xB8\x96", ok},
      {"four bytes", "\xF0\x9F\x8E\x89", ok},
      {"first of each length", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", ok},
      {"last of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", ok},
      {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", ok},
      {"stray continuation", "ab\x80", 2},
      {"C0 lead", "\xC0\x80", 0},
      {"C1 lead", "\xC1\xBF", 0},
      {"lead without continuation", "\xC3(", 0},
      {"truncated two", "x\xC3", 1},
      {"truncated three", "xy\xE4\xB8", 2},
      {"truncated four", "\xF0\x9F\x8E", 0},
      {"overlong three", "\xE0\x9F\xBF", 0},
      {"overlong four", "\xF0\x8F\xBF\xBF", 0},
      {"surrogate low end", "\xED\xA0\x80", 0},
      {"surrogate high end", "\xED\xBF\xBF", 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"F5 lead", "\xF5\x80\x80\x80", 0},
      {"FF byte", "abc\xFF", 3},
      {"bad third byte", "\xE4\x41\x96", 0},
      {"bad fourth byte", "\xF0\x9F\x8E\x41", 0},
      {"after a long ASCII run", "0123456789abcdef0123\x80", 20},
      {"after multibyte text", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xFE", 10},
  };
  for (const Case& c : cases) EXPECT_EQ(find_invalid_utf8(c.bytes), c.offset) << c.name;
}

TEST(Utf8, EveryAlignment) {
  // Twenty leads put the sequence at each offset modulo eight at least twice, before and after a
  // full word of ASCII.
  for (std::size_t lead = 0; lead < 20; ++lead) {
    std::string text(lead, 'a');
    EXPECT_TRUE(wrenfold::is_valid_utf8(text + "\xE2\x82\xAC" + std::string(9, 'b'))) << lead;
    // The first b stands where the third byte belongs, so the error is reported back at lead, not
    // at lead + 2.
    EXPECT_EQ(find_invalid_utf8(text + "\xE2\x82" + std::string(9, 'b')), lead) << lead;
    // A view that stops inside a sequence is truncated there, whatever
    // bytes lie beyond it.
    std::string full = text + "\xE2\x82\xAC";
    // The buffer still holds the AC that completes the character, so a check reading past the
    // view's end would wrongly accept it.
    EXPECT_EQ(find_invalid_utf8(std::string_view(full.data(), lead + 2)), lead) << lead;
  }
}
