// Invocations that the page posts as a request body: a JSON line, then the buffers.
#include <gtest/gtest.h>

#include <string>

#include "platform/invoke.hpp"

using varnosil::Json;
using varnosil::platform::unpack_invocation_body;

namespace {

// Builds a body as the header JSON on one line, then a newline, then all buffers concatenated in
// order.
std::string body(const Json& head, std::string_view buffers) { return head.dump() + "\n" + std::string(buffers); }

Json bin(std::string_view s) { return Json::binary(std::vector<uint8_t>(s.begin(), s.end())); }

}  // namespace

TEST(InvokeBody, PlaceholdersBecomeTheirBytesWhereverTheyStand) {
  const std::string raw("\x89PNG\0\xff\n", 7);
  // sizes [7, 2] splits the 9 trailing bytes: {"body": 0} takes the first 7 and {"body": 1} the
  // next 2, and index 0 is used twice.
  Json head = {{"key", "k"},
               {"cmd", "c"},
               {"args", {{"bytes", {{"body", 0}}}, {"list", {{{"body", 1}}, {{"body", 0}}}}, {"n", 3}}},
               {"sizes", {7, 2}}};
  auto msg = unpack_invocation_body(body(head, raw + "ab"));
  ASSERT_TRUE(msg);
  // sizes is consumed by unpacking and does not appear in the result.
  EXPECT_FALSE(msg->contains("sizes"));
  EXPECT_EQ((*msg)["key"], "k");
  EXPECT_EQ((*msg)["args"]["bytes"], bin(raw));
  EXPECT_EQ((*msg)["args"]["list"], Json::array({bin("ab"), bin(raw)}));
  EXPECT_EQ((*msg)["args"]["n"], 3);
}

TEST(InvokeBody, LeavesLookalikesAndKeepsEmptyBuffers) {
  // Index 5 lies past the single buffer, and b has an extra key, so only c is replaced, by the
  // empty buffer.
  Json head = {{"args", {{"a", {{"body", 5}}}, {"b", {{"body", 0}, {"x", 1}}}, {"c", {{"body", 0}}}}},
               {"sizes", {0}}};
  auto msg = unpack_invocation_body(body(head, ""));
  ASSERT_TRUE(msg);
  EXPECT_EQ((*msg)["args"]["a"], Json({{"body", 5}}));
  EXPECT_EQ((*msg)["args"]["b"], Json({{"body", 0}, {"x", 1}}));
  EXPECT_EQ((*msg)["args"]["c"], bin(""));
}

TEST(InvokeBody, MalformedBodiesAreRefused) {
  // Each case must fail: no newline, a head that is not JSON or not an object, missing or
  // non-array sizes, byte counts that disagree with the sizes, and negative or string sizes.
  const std::string cases[] = {
      "",
      "{\"sizes\":[]}",                   // no line end
      "not json\n",
      "[1]\n",                            // not an object
      "{\"args\":{}}\n",                  // no sizes
      "{\"sizes\":{}}\n",
      "{\"sizes\":[3]}\nab",              // shorter than its sizes
      "{\"sizes\":[1]}\nab",              // longer
      "{\"sizes\":[-1]}\n",
      "{\"sizes\":[\"1\"]}\na",
  };
  for (const auto& c : cases) EXPECT_FALSE(unpack_invocation_body(c)) << c;
}
