#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.hpp"

using namespace varnosil;
using namespace std::string_literals;

TEST(WorkspaceUtf8Lossy, KeepsValidTextAndReplacesMaximalInvalidSubparts) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain/path.txt", "plain/path.txt"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
      {"a\0b"s, "a\0b"s},
      {"caf\xE9.txt", "caf" + R + ".txt"},
      {"\xFF\xFE", R + R},
      // A truncated sequence is one replacement, and the byte that cut it short starts afresh.
      {"\xE2\x82" "A", R + "A"},
      {"\xF0\x9F\x98" "x", R + "x"},
      {"\xE2\x82", R},
      {"\xE2\x82\xE2\x82\xAC", R + "\xE2\x82\xAC"},
      // Overlong forms, surrogates and code points above U+10FFFF.
      {"\xC0\xAF", R + R},
      {"\xE0\x80\x80", R + R + R},
      {"\xED\xA0\x80", R + R + R},
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"\x80" "a", R + "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}
