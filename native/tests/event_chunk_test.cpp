// Pending events leave for the page in bounded chunks of whole items, oldest first.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_item.hpp"
#include "platform/gtk_runtime.hpp"
#include "platform/json.hpp"

using varnosil::Json;
using varnosil::platform::kMaxRecordDepth;
using varnosil::platform::line_event_item;
using varnosil::platform::take_event_chunk;

using varnosil::platform::EventItem;

namespace {

// Items of event "e" with the given payload texts.
std::deque<EventItem> items_of(std::initializer_list<std::string> payloads) {
  std::deque<EventItem> items;
  for (const auto& p : payloads) items.push_back({"\"e\"", p});
  return items;
}

}  // namespace

TEST(EventChunk, BoundsByCountAndBytesAndKeepsOrder) {
  struct Case {
    const char* what;
    std::deque<EventItem> items;
    std::size_t max_items, max_bytes;
    std::string chunk;
    std::size_t left;
  };
  const std::string big(1000, 'x');
  Case cases[] = {
      {"nothing waits", {}, 4, 100, "", 0},
      {"all fit, one run", items_of({"1", "2", "3"}), 4, 100, R"([["e",1,2,3]])", 0},
      {"count bound", items_of({"1", "2", "3"}), 2, 100, R"([["e",1,2]])", 1},
      {"byte bound", items_of({"1", "2", "3"}), 10, 2, R"([["e",1,2]])", 1},
      {"an item over the bound goes alone", items_of({big, "2"}), 10, 6, R"([["e",)" + big + "]]", 1},
      {"and waits behind smaller ones", items_of({"1", big}), 10, 6, R"([["e",1]])", 1},
      {"a run per name, in order",
       {{"\"a\"", "1"}, {"\"a\"", "2"}, {"\"b\"", "3"}, {"\"a\"", "4"}},
       10,
       100,
       R"([["a",1,2],["b",3],["a",4]])",
       0},
  };
  for (auto& c : cases) {
    std::string got = take_event_chunk(c.items, c.max_items, c.max_bytes);
    EXPECT_EQ(got, c.chunk) << c.what;
    EXPECT_EQ(c.items.size(), c.left) << c.what;
  }
}

TEST(EventChunk, DrainingTakesEveryItemOnceInOrder) {
  std::deque<EventItem> items;
  std::vector<std::pair<std::string, int>> expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string name = (i / 7) % 3 == 0 ? "\"x\"" : "\"y\"";
    items.push_back({name, "[" + std::to_string(i) + ",\"" + std::string(static_cast<std::size_t>(i % 300), 'y') + "\"]"});
    expected.emplace_back(Json::parse(name).get<std::string>(), i);
  }
  std::vector<std::pair<std::string, int>> got;
  while (!items.empty()) {
    const Json chunk = Json::parse(take_event_chunk(items, 64, 4096));
    std::size_t n = 0;
    for (const auto& run : chunk) {
      ASSERT_GE(run.size(), 2u);
      for (std::size_t k = 1; k < run.size(); ++k) got.emplace_back(run[0].get<std::string>(), run[k][0].get<int>());
      n += run.size() - 1;
    }
    ASSERT_LE(n, 64u);
  }
  EXPECT_EQ(got, expected);
}

// A record line is its own payload, as it is, to be parsed once with the chunk; any other
// line goes as {"data": line}, for the page to report as it always did.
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
    const EventItem item = line_event_item("rpc:event", c.line);
    EXPECT_EQ(item.name, "\"rpc:event\"");
    if (c.raw) {
      EXPECT_EQ(item.payload, c.line) << c.line;
    } else {
      // Text: the line itself, invalid UTF-8 replaced.
      const Json parsed = Json::parse(item.payload);
      ASSERT_TRUE(parsed["data"].is_string()) << c.line;
      const std::string back = parsed["data"].get<std::string>();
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
  std::deque<EventItem> items;
  for (const auto& l : lines) items.push_back(line_event_item("rpc:event", l));
  items.push_back(varnosil::platform::event_item("rpc:exit", Json::parse(R"({"code":null})")));
  const std::string chunk = take_event_chunk(items, 100, std::size_t{4} << 20);
  EXPECT_TRUE(items.empty());
  const Json runs = Json::parse(chunk);
  ASSERT_EQ(runs.size(), 2u);
  const Json& got = runs[0];
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0], "rpc:event");
  EXPECT_EQ(got[1], Json::parse(lines[0]));
  EXPECT_EQ(got[2]["data"], "oops");
  EXPECT_EQ(got[3]["output"].get<std::string>().size(), std::size_t{1} << 20);
  EXPECT_EQ(got[4].dump(), lines[3]);  // key order kept
  EXPECT_EQ(got[5]["data"], "{\"type\":");
  EXPECT_EQ(got[6]["data"], "");
  EXPECT_EQ(runs[1].dump(), R"(["rpc:exit",{"code":null}])");
}
