#include "core/text.h"

#include <cstdint>
#include <cstring>

namespace wrenfold {

namespace {

// What a byte means to the row splitter: nothing, the delimiter, a double
// quote, a '#' (a comment when cutting), or a backslash (inside quotes).
enum : std::uint8_t { kPlain = 0, kDelimiter = 1, kQuote = 2, kHash = 3, kBackslash = 4 };

struct SplitTable {
  std::uint8_t outside[256];
  std::uint8_t inside[256];
  explicit SplitTable(char delimiter) : outside(), inside() {
    outside['"'] = kQuote;
    outside['#'] = kHash;
    // The delimiter wins over the other meanings, as in a byte-by-byte scan
    // that tests it first.
    outside[static_cast<std::uint8_t>(delimiter)] = kDelimiter;
    inside['"'] = kQuote;
    inside['\\'] = kBackslash;
  }
};

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

const SplitTable& comma_table() {
  static const SplitTable table(',');
  return table;
}

// Stored as its two words: a view pushed whole is spilled as two 8-byte
// stores and reloaded as one 16-byte load, which cannot be forwarded and
// stalls on every field.
inline void add_field(std::vector<std::string_view>& fields, std::string_view field) {
  fields.emplace_back(field.data(), field.size());
}

// The hot loop of every tabular read: one pass, no allocation. Plain bytes
// are skipped through a class table, so most bytes cost one load and one
// test.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// A mask with the high bit set in the lowest byte of `word` equal to the
// byte repeated in `pattern` (higher bits may be set spuriously; only the
// lowest one is used).
inline std::uint64_t bytes_equal(std::uint64_t word, std::uint64_t pattern) {
  std::uint64_t x = word ^ pattern;
  return (x - kOnes) & ~x & kHighs;
}

inline std::uint64_t load8(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The first byte at or after `i` whose class in `cls` is not plain, eight
// bytes at a time while they last (little-endian byte order assumed, as on
// every platform R runs on; a big-endian one takes the bytewise loop).
inline std::size_t skip_plain(const unsigned char* base, std::size_t i, std::size_t n,
                              const std::uint8_t* cls, std::uint64_t a, std::uint64_t b,
                              std::uint64_t c) {
  if (kLittleEndian) {
    while (i + 8 <= n) {
      std::uint64_t word = load8(base + i);
      std::uint64_t hit = bytes_equal(word, a) | bytes_equal(word, b) | bytes_equal(word, c);
      if (hit != 0) return i + (static_cast<std::size_t>(__builtin_ctzll(hit)) >> 3);
      i += 8;
    }
  }
  while (i < n && cls[base[i]] == kPlain) ++i;
  return i;
}

// The high bit of every byte of `word` that equals the byte repeated in
// `pattern`, and of no other byte.
inline std::uint64_t matching_bytes(std::uint64_t word, std::uint64_t pattern) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t x = word ^ pattern;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// A field of the row, trimmed; white space at its ends is rare, so both ends
// are looked at before any trimming loop runs.
inline void close_field(std::vector<std::string_view>& fields, const char* data, std::size_t begin,
                        std::size_t stop) {
  if (begin < stop && (is_white(data[begin]) || is_white(data[stop - 1]))) {
    while (begin < stop && is_white(data[begin])) ++begin;
    while (stop > begin && is_white(data[stop - 1])) --stop;
  }
  add_field(fields, std::string_view(data + begin, stop - begin));
}

// The hot loop of every native tabular read: one pass, no allocation. Eight
// bytes are taken at a time, every delimiter of a word handled from one mask
// of its special bytes; a quote or a comment mark leaves the word loop.
void split_with(const SplitTable& table, char delimiter, std::string_view line,
                std::vector<std::string_view>& fields, bool cut_comment) {
  fields.clear();
  const unsigned char* const base = reinterpret_cast<const unsigned char*>(line.data());
  const char* const data = line.data();
  const std::size_t n = line.size();
  const std::uint64_t delims = kOnes * static_cast<std::uint8_t>(delimiter);
  const std::uint64_t quotes = kOnes * static_cast<std::uint8_t>('"');
  const std::uint64_t hashes = kOnes * static_cast<std::uint8_t>('#');
  const std::uint64_t backslashes = kOnes * static_cast<std::uint8_t>('\\');
  std::size_t start = 0;
  std::size_t i = 0;
  for (;;) {
    if (kLittleEndian) {
      // Delimiters handled word by word until a quote or a comment mark.
      while (i + 8 <= n) {
        const std::uint64_t word = load8(base + i);
        std::uint64_t hits = matching_bytes(word, delims) | matching_bytes(word, quotes);
        if (cut_comment) hits |= matching_bytes(word, hashes);
        std::size_t other = n;
        for (; hits != 0; hits &= hits - 1) {
          const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(hits) >> 3);
          if (data[at] != delimiter) {
            other = at;
            break;
          }
          close_field(fields, data, start, at);
          start = at + 1;
        }
        if (other != n) {
          i = other;
          break;
        }
        i += 8;
      }
    }
    i = skip_plain(base, i, n, table.outside, delims, quotes, cut_comment ? hashes : delims);
    if (i >= n) break;
    const std::uint8_t cls = table.outside[base[i]];
    if (cls == kDelimiter) {
      close_field(fields, data, start, i);
      start = ++i;
    } else if (cls == kQuote) {
      // Inside quotes only a closing quote or a backslash matters.
      for (++i;;) {
        i = skip_plain(base, i, n, table.inside, quotes, backslashes, quotes);
        if (i >= n || base[i] == '"') break;
        i += 2;  // a backslash hides the byte after it
      }
      ++i;
    } else if (cut_comment) {  // kHash
      break;
    } else {
      ++i;
    }
  }
  if (i > n) i = n;  // an unclosed quote or a final backslash ran to the end
  close_field(fields, data, start, i);
}

}  // namespace

void split_row(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
               bool cut_comment) {
  if (delimiter == ',') {
    split_with(comma_table(), delimiter, line, fields, cut_comment);
  } else {
    split_with(SplitTable(delimiter), delimiter, line, fields, cut_comment);
  }
}

bool key_of_line(std::string_view text, std::string& key, std::string_view& rest) {
  const std::size_t colon = find_unquoted(text, [&](std::size_t i) { return text[i] == ':'; });
  if (colon == std::string_view::npos) return false;
  std::string_view raw = trim(text.substr(0, colon));
  key.clear();
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    decode_escapes(raw.substr(1, raw.size() - 2), key, false);
  } else {
    key.assign(raw.data(), raw.size());
  }
  rest = trim(text.substr(colon + 1));
  return true;
}

bool is_key_like(std::string_view text, char delimiter) {
  bool colon = false;
  find_unquoted(text, [&](std::size_t i) {
    if (text[i] == ':') colon = true;
    return colon || text[i] == delimiter;
  });
  return colon;
}

}  // namespace wrenfold
