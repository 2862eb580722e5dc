// The text rules under the relay (strict UTF-8), path strings (lossy decoding) and the
// splitting and trimming of commands (Unicode white space), and the invocations' JSON.
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/json.hpp"

using namespace std::string_literals;
using varnosil::Json;
using varnosil::json_replace_lone_surrogates;

TEST(Utf8, StrictValidation) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\u00e9\u2028\U0001F600\U0010FFFF", true},
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong, three bytes
      {"\xf0\x80\x80\xaf", false},  // overlong, four bytes
      {"\xed\xa0\x80", false},      // surrogate U+D800
      {"\xed\xbf\xbf", false},      // surrogate U+DFFF
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\x80", false},      // lone continuation
      {"\xe2\x82", false},  // truncated
      {"a\xffz", false},
      {"\0"s, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(varnosil::utf8_is_valid(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidPart) {
  EXPECT_EQ(varnosil::utf8_lossy("ok \u00e9"), "ok \u00e9");
  EXPECT_EQ(varnosil::utf8_lossy("a\xffz"), "a\uFFFDz");
  EXPECT_EQ(varnosil::utf8_lossy("\xe2\x82z"), "\uFFFDz");             // one truncated sequence
  EXPECT_EQ(varnosil::utf8_lossy("\xc0\xaf"), "\uFFFD\uFFFD");          // C0 never starts a sequence
  EXPECT_EQ(varnosil::utf8_lossy("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate bytes one by one
  EXPECT_EQ(varnosil::utf8_lossy("\xf0\x9f\x98"), "\uFFFD");
  EXPECT_EQ(varnosil::path_to_utf8(std::filesystem::path("/a/\xfe")), "/a/\uFFFD");
}

TEST(Utf8, WhiteSpaceTrimAndSplit) {
  EXPECT_EQ(varnosil::trim_unicode_white_space(" \t\u00a0code\u3000\u2029\n"), "code");
  EXPECT_EQ(varnosil::trim_unicode_white_space("\u2003"), "");
  EXPECT_EQ(varnosil::trim_unicode_white_space("a b"), "a b");
  EXPECT_EQ(varnosil::trim_unicode_white_space("\xff "), "\xff");
  // Not white space: zero-width space, next to the white-space block.
  EXPECT_EQ(varnosil::trim_unicode_white_space("\u200b"), "\u200b");
  EXPECT_EQ(varnosil::split_unicode_white_space("  node \u1680 a.js\u202f\u205fdesktop\x0b"),
            (std::vector<std::string>{"node", "a.js", "desktop"}));
  EXPECT_TRUE(varnosil::split_unicode_white_space(" \x0c\r\u0085").empty());
}

TEST(Utf8, LoneSurrogateEscapesInJsonBecomeReplacementCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"t":"a\ud83db"})", R"({"t":"a\uFFFDb"})"},                   // a high half alone
      {R"({"t":"\ude00x"})", R"({"t":"\uFFFDx"})"},                     // a low half alone
      {R"({"t":"\ud83d\ude00"})", R"({"t":"\ud83d\ude00"})"},           // a pair stays
      {R"({"t":"\ud83d\ud83d\ude00"})", R"({"t":"\uFFFD\ud83d\ude00"})"},  // two highs, then the pair
      {R"({"t":"\ud83d"})", R"({"t":"\uFFFD"})"},                       // at the end of the string
      {R"({"t":"\\ud83d"})", R"({"t":"\\ud83d"})"},                     // an escaped backslash, then text
      {R"({"\ud800":1})", R"({"\uFFFD":1})"},                           // keys too
      {R"({"t":"\u00e9\"\ud83d"})", R"({"t":"\u00e9\"\uFFFD"})"},
      {R"(["\ud83d", 1])", R"(["\uFFFD", 1])"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(json_replace_lone_surrogates(in), out) << in;
    EXPECT_FALSE(Json::parse(json_replace_lone_surrogates(in), nullptr, false).is_discarded()) << in;
  }
  // Decoded, the text keeps everything else.
  EXPECT_EQ(Json::parse(json_replace_lone_surrogates(R"({"t":"half \ud83d of it"})"))["t"], "half \xEF\xBF\xBD of it");
}
