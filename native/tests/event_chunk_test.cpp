// Pending events leave for the page in bounded chunks of whole items, oldest first.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/event_item.hpp"
#include "platform/gtk_runtime.hpp"
#include "platform/json.hpp"

using varnosil::Json;
using varnosil::platform::kMaxRecordDepth;
using varnosil::platform::line_event_item;
using varnosil::platform::take_event_chunk;

namespace {

std::deque<std::string> items_of(std::initializer_list<std::string> list) { return {list}; }

}  // namespace

TEST(EventChunk, BoundsByCountAndBytesAndKeepsOrder) {
  struct Case {
    const char* what;
    std::deque<std::string> items;
    std::size_t max_items, max_bytes;
    std::string chunk;
    std::size_t left;
  };
  const std::string big(1000, 'x');
  Case cases[] = {
      {"nothing waits", {}, 4, 100, "", 0},
      {"all fit", items_of({"[1]", "[2]", "[3]"}), 4, 100, "[[1],[2],[3]]", 0},
      {"count bound", items_of({"[1]", "[2]", "[3]"}), 2, 100, "[[1],[2]]", 1},
      {"byte bound", items_of({"[1]", "[2]", "[3]"}), 10, 6, "[[1],[2]]", 1},
      {"an item over the bound goes alone", items_of({big, "[2]"}), 10, 6, "[" + big + "]", 1},
      {"and waits behind smaller ones", items_of({"[1]", big}), 10, 6, "[[1]]", 1},
  };
  for (auto& c : cases) {
    std::string got = take_event_chunk(c.items, c.max_items, c.max_bytes);
    EXPECT_EQ(got, c.chunk) << c.what;
    EXPECT_EQ(c.items.size(), c.left) << c.what;
  }
}

TEST(EventChunk, DrainingTakesEveryItemOnceInOrder) {
  std::deque<std::string> items;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    std::string item = "[" + std::to_string(i) + "," + std::string(static_cast<std::size_t>(i % 300), 'y') + "]";
    expected += (expected.empty() ? "" : ",") + item;
    items.push_back(std::move(item));
  }
  std::string joined;
  while (!items.empty()) {
    std::string chunk = take_event_chunk(items, 64, 4096);
    ASSERT_GE(chunk.size(), 2u);
    if (!joined.empty()) joined.push_back(',');
    joined += chunk.substr(1, chunk.size() - 2);
  }
  EXPECT_EQ(joined, expected);
}

// A record line goes into the chunk as it is, to be parsed once with the chunk; any other
// line goes as a string, for the page to report as it always did.
TEST(EventChunk, RecordLinesGoRawOtherLinesAsText) {
  const std::string nest_ok = std::string(kMaxRecordDepth - 1, '[') + std::string(kMaxRecordDepth - 1, ']');
  const std::string nest_deep = std::string(kMaxRecordDepth, '[') + std::string(kMaxRecordDepth, ']');
  struct Case {
    std::string line;
    bool raw;
  };
  const Case cases[] = {
      {R"({"type":"model.delta","tabId":"a","turn":1,"channel":"content","text":"hi \"x\" \u00e9 \n"})", true},
      {R"( {"z":1,"type":"status","a":[true,false,null,-0.5e+10,0,12,"",{}]} )", true},
      {"{\"type\":\"x\",\"t\":\"\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x98\x80\"}", true},
      {R"({"type":"x","k":"\ud83d"})", true},  // a lone surrogate escape is valid JSON text
      {R"({"type":"x","k":"\udc00\ud83d"})", true},
      {R"({"type":1,"type":"x"})", true},  // the last member counts, as in the page
      {R"({"type":"x","type":1})", false},
      {R"({"type":"x","nest":)" + nest_ok + "}", true},
      {R"({"type":"x","nest":)" + nest_deep + "}", false},
      {R"({"typ\u0065":"x"})", false},  // a key with escapes is not decoded
      {R"({"kind":"x"})", false},
      {R"({"type":{"a":1}})", false},
      {R"(["type","x"])", false},
      {R"("{\"type\":\"x\"}")", false},
      {"\xef\xbb\xbf{\"type\":\"x\"}", false},  // the page refuses a BOM
      {"", false},
      {"not json", false},
      {R"({"type":"x"} {})", false},
      {R"({"type":"x",})", false},
      {R"({"type":"x" "a":1})", false},
      {R"({"type":"x","a":01})", false},
      {R"({"type":"x","a":1.})", false},
      {R"({"type":"x","a":.5})", false},
      {R"({"type":"x","a":-})", false},
      {R"({"type":"x","a":1e})", false},
      {R"({"type":"x","a":tru})", false},
      {R"({"type":"x","a":"\x"})", false},
      {R"({"type":"x","a":"\u12g4"})", false},
      {"{\"type\":\"x\",\"a\":\"tab\there\"}", false},  // a raw control character
      {std::string("{\"type\":\"x\",\"a\":\"\0\"}", 20), false},
      {"{\"type\":\"x\",\"a\":\"\xc3\"}", false},  // invalid UTF-8
      {R"({"type":"x","a":"unterminated})", false},
      {R"({"type":"x")", false},
  };
  for (const auto& c : cases) {
    const std::string item = line_event_item("rpc:event", c.line);
    if (c.raw) {
      EXPECT_EQ(item, "[\"rpc:event\",{\"data\":" + c.line + "}]") << c.line;
    } else {
      // Text: the line itself, invalid UTF-8 replaced.
      const Json parsed = Json::parse(item);
      ASSERT_TRUE(parsed[1]["data"].is_string()) << c.line;
      const std::string back = parsed[1]["data"].get<std::string>();
      if (c.line.find('\xc3') == std::string::npos || c.line.find("\xc3\xa9") != std::string::npos) {
        EXPECT_EQ(back, c.line) << c.line;
      } else {
        EXPECT_EQ(back, "{\"type\":\"x\",\"a\":\"\xef\xbf\xbd\"}");
      }
    }
  }
}

TEST(EventChunk, ChunksOfMixedLinesParseWholeInOrder) {
  // A 1 MB record, bad lines and records between them: one chunk of valid JSON text,
  // each item where it was and with its payload intact.
  const std::string huge = R"({"type":"tool.result","output":")" + std::string(1 << 20, 'q') + R"("})";
  const std::string lines[] = {R"({"type":"a","n":1})", "oops", huge, R"({"type":"b","n":[2]})", "{\"type\":", ""};
  std::deque<std::string> items;
  for (const auto& l : lines) items.push_back(line_event_item("rpc:event", l));
  items.push_back(varnosil::platform::event_item("rpc:exit", Json::parse(R"({"code":null})")));
  const std::string chunk = take_event_chunk(items, 100, std::size_t{4} << 20);
  EXPECT_TRUE(items.empty());
  const Json got = Json::parse(chunk);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0][1]["data"], Json::parse(lines[0]));
  EXPECT_EQ(got[1][1]["data"], "oops");
  EXPECT_EQ(got[2][1]["data"]["output"].get<std::string>().size(), std::size_t{1} << 20);
  EXPECT_EQ(got[3][1]["data"].dump(), lines[3]);  // key order kept
  EXPECT_EQ(got[4][1]["data"], "{\"type\":");
  EXPECT_EQ(got[5][1]["data"], "");
  EXPECT_EQ(got[6].dump(), R"(["rpc:exit",{"code":null}])");
}
