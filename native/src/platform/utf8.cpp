#include "utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace varnosil {

namespace {

// Zero can mark failure because every valid sequence is 1 to 4 bytes long.
constexpr std::size_t kInvalid = 0;

// Decodes one code point at `i`. Returns its length in bytes and stores the code point,
// or returns kInvalid and stores in `bad` the length of the maximal invalid subpart
// (always at least 1).
std::size_t decode(std::string_view s, std::size_t i, char32_t& out, std::size_t& bad) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t len;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  char32_t cp;
  // Lead bytes C0 and C1 are excluded, as is everything above F4.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlongs
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlongs
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    bad = 1;
    return kInvalid;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return kInvalid;
    }
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    const std::uint8_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    // A bad byte ends the subpart before it and is not consumed. For E0 80, 80 is below the A0
    // limit, so bad is 1 and 80 is then decoded as its own error. For E2 82 at the end of the
    // input, bad is 2 and both bytes form one subpart.
    if (b < min || b > max) {
      bad = k;
      return kInvalid;
    }
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  out = cp;
  return len;
}

// The last code point ending at `end` (exclusive), when the bytes before it decode to one.
std::size_t decode_back(std::string_view s, std::size_t end, char32_t& out) {
  // Skips up to three continuation bytes back to a lead byte and succeeds only when decode()
  // consumes exactly up to end. E2 82 AC A9 fails, because the lead byte four back decodes to
  // length 3, not 4.
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    const auto b = static_cast<std::uint8_t>(s[end - len]);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte: look further back
    std::size_t bad = 0;
    std::size_t got = decode(s, end - len, out, bad);
    return got == len ? len : kInvalid;
  }
  return kInvalid;
}

}  // namespace

bool utf8_is_valid(std::string_view bytes) {
  char32_t cp;
  std::size_t bad;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = decode(bytes, i, cp, bad);
    if (n == kInvalid) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t cp;
  std::size_t bad;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = decode(bytes, i, cp, bad);
    if (n == kInvalid) {
      // The UTF-8 form of U+FFFD. bad is at least 1, so the loop always advances.
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string path_to_utf8(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_unicode_white_space(std::string_view text) {
  char32_t cp;
  std::size_t bad;
  std::size_t begin = 0;
  // Stops at the first invalid sequence or non-space character, so leading invalid bytes are kept.
  while (begin < text.size()) {
    std::size_t n = decode(text, begin, cp, bad);
    if (n == kInvalid || !is_unicode_white_space(cp)) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // decode_back() fails on a truncated or malformed tail, and trimming stops there.
    std::size_t n = decode_back(text, end, cp);
    if (n == kInvalid || !is_unicode_white_space(cp)) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string> split_unicode_white_space(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char32_t cp;
  std::size_t bad;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = decode(text, i, cp, bad);
    // An invalid subpart advances by its bad length and counts as part of a word.
    std::size_t step = n == kInvalid ? bad : n;
    if (n != kInvalid && is_unicode_white_space(cp)) {
      // Only a word that has content is pushed, so runs of white space produce no empty words.
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word.append(text.substr(i, step));
      in_word = true;
    }
    i += step;
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

namespace {

// The code unit of a \u escape at `at` (which points at the backslash), if there is one.
std::optional<unsigned> escaped_unit(std::string_view s, std::size_t at) {
  // Requires the backslash, the u and four hexadecimal digits, in either case, all within the
  // text.
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return std::nullopt;
  unsigned v = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = s[i];
    v <<= 4;
    if (c >= '0' && c <= '9') {
      v |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      v |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return v;
}

bool is_high(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string json_replace_lone_surrogates(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  bool in_string = false;
  for (std::size_t i = 0; i < json.size();) {
    const char c = json[i];
    if (!in_string) {
      // Outside a string only a quote matters, and every byte is copied as is.
      in_string = c == '"';
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
    } else if (c == '\\') {
      auto unit = escaped_unit(json, i);
      if (!unit) {
        // Any other escape: copied whole, so an escaped backslash never starts one.
        out.append(json.substr(i, 2));
        i += 2;
        continue;
      }
      if (is_high(*unit)) {
        auto next = escaped_unit(json, i + 6);
        if (next && is_low(*next)) {
          out.append(json.substr(i, 12));
          i += 12;
          continue;
        }
      }
      out.append(is_high(*unit) || is_low(*unit) ? std::string_view("\\uFFFD") : json.substr(i, 6));
      i += 6;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace varnosil
