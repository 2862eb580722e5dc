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

namespace {

// The payloads of one chunk made of `lines` (all "rpc:event"), in order.
std::vector<Json> chunk_payloads(const std::vector<std::string>& lines) {
  std::deque<EventItem> items;
  for (const auto& l : lines) items.push_back(line_event_item("rpc:event", l));
  const Json runs = Json::parse(take_event_chunk(items, lines.size(), std::size_t{1} << 30));
  std::vector<Json> out;
  for (const auto& run : runs)
    for (std::size_t k = 1; k < run.size(); ++k) out.push_back(run[k]);
  return out;
}

std::string delta(const std::string& tab, const std::string& turn, const std::string& channel, const std::string& text) {
  return R"({"type":"model.delta","tabId":")" + tab + R"(","turn":)" + turn + R"(,"channel":")" + channel +
         R"(","text":")" + text + R"("})";
}

// What one tab sees of a list of payloads: its own records and every item that names no one
// tab, with the text of neighbouring deltas of one turn and channel joined.
std::vector<Json> seen_by(const std::string& tab, const std::vector<Json>& payloads) {
  std::vector<Json> out;
  for (const auto& p : payloads) {
    const bool own = p.contains("tabId") && p["tabId"].is_string() && p["tabId"] != "";
    if (own && p["tabId"] != tab) continue;
    const bool is_delta = own && p.value("type", "") == "model.delta";
    if (is_delta && !out.empty() && out.back().value("type", "") == "model.delta" && out.back()["tabId"] == tab &&
        out.back()["turn"] == p["turn"] && out.back()["channel"] == p["channel"]) {
      out.back()["text"] = out.back()["text"].get<std::string>() + p["text"].get<std::string>();
      continue;
    }
    Json kept = p;
    if (is_delta) kept = Json{{"type", "model.delta"}, {"tabId", p["tabId"]}, {"turn", p["turn"]}, {"channel", p["channel"]}, {"text", p["text"]}};
    out.push_back(kept);
  }
  return out;
}

}  // namespace

// A tab's streamed text joins across other tabs' lines, never across its own other lines or
// a line without a tab; lines that are not plain deltas are left as they are.
TEST(EventChunk, JoinsATabsStreamedTextRunsOnly) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::size_t payloads;
  };
  const std::string a1 = delta("a", "1", "content", "x");
  const Case cases[] = {
      {"one run", {a1, delta("a", "1", "content", "y\\n\\u00e9"), delta("a", "1", "content", " \\\"z\\\"")}, 1},
      {"across another tab's lines", {a1, delta("b", "1", "content", "q"), R"({"type":"tool.result","tabId":"b","callId":"c","output":"o","ok":true})", delta("a", "1", "content", "y")}, 3},
      {"another turn", {a1, delta("a", "2", "content", "y")}, 2},
      {"another channel", {a1, delta("a", "1", "reasoning", "y")}, 2},
      {"a line of the same tab between", {a1, R"({"type":"tool.intent","tabId":"a","turn":1,"callId":"c","name":"n","args":"{}"})", delta("a", "1", "content", "y")}, 3},
      {"a line without a tab between", {a1, R"({"type":"$jobs","items":[]})", delta("a", "1", "content", "y")}, 3},
      {"a line that is not a record between", {a1, "oops", delta("a", "1", "content", "y")}, 3},
      {"a tab written with escapes between", {a1, R"({"type":"status","tabId":"\u0061"})", delta("a", "1", "content", "y")}, 3},
      {"the same turn written otherwise", {a1, delta("a", "1.0", "content", "y"), delta("a", "1e0", "content", "y")}, 3},
      {"a turn too long to read exactly", {delta("a", "1234567890123456", "content", "x"), delta("a", "1234567890123456", "content", "y")}, 2},
      {"a channel other than text", {delta("a", "1", "tool", "x"), delta("a", "1", "tool", "y")}, 2},
      {"a key twice", {a1, R"({"type":"model.delta","tabId":"a","turn":1,"channel":"content","text":"y","text":"z"})"}, 2},
      {"an empty tab", {delta("", "1", "content", "x"), delta("", "1", "content", "y")}, 2},
      {"other members are ignored", {a1, R"({"type":"model.delta","tabId":"a","turn":1,"channel":"content","text":"y","extra":[1]})"}, 1},
  };
  for (const auto& c : cases) {
    const std::vector<Json> got = chunk_payloads(c.lines);
    EXPECT_EQ(got.size(), c.payloads) << c.what;
    std::vector<Json> given;
    for (const auto& l : c.lines) {
      auto item = line_event_item("rpc:event", l);
      given.push_back(Json::parse(item.payload));
    }
    for (const char* tab : {"a", "b", ""}) EXPECT_EQ(seen_by(tab, got), seen_by(tab, given)) << c.what << " / tab " << tab;
  }
  // Escapes are joined as written: a pair split over two lines is whole again.
  EXPECT_EQ(chunk_payloads({delta("a", "1", "content", "\\ud83d"), delta("a", "1", "content", "\\ude00")})[0]["text"],
            "\xf0\x9f\x98\x80");
  EXPECT_EQ(chunk_payloads({a1, delta("a", "1", "content", "y\\n")})[0].dump(),
            R"({"type":"model.delta","tabId":"a","turn":1,"channel":"content","text":"xy\n"})");
}

// Seeded lines of three tabs, drained in small chunks: every tab sees what it saw line by line.
TEST(EventChunk, JoiningKeepsWhatEveryTabSees) {
  std::uint32_t seed = 12345;
  const auto rand = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const char* tabs[] = {"a", "b", "c"};
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    const std::string tab = tabs[rand(3)];
    const std::uint32_t r = rand(100);
    if (r < 80) {
      lines.push_back(delta(tab, std::to_string(1 + rand(2)), rand(5) == 0 ? "reasoning" : "content", "t" + std::to_string(i) + (rand(9) == 0 ? "\\n" : " ")));
    } else if (r < 92) {
      lines.push_back(R"({"type":"tool.result","tabId":")" + tab + R"(","callId":"c)" + std::to_string(i) + R"(","output":"o","ok":true})");
    } else if (r < 96) {
      lines.push_back(R"({"type":"$jobs","items":[]})");
    } else {
      lines.push_back("line " + std::to_string(i));
    }
  }
  std::deque<EventItem> items;
  std::vector<Json> given;
  for (const auto& l : lines) {
    items.push_back(line_event_item("rpc:event", l));
    given.push_back(Json::parse(items.back().payload));
  }
  if (rand(2) == 0) items.push_back(varnosil::platform::event_item("rpc:exit", Json::parse(R"({"code":0})")));
  std::vector<Json> got;
  std::size_t chunks = 0;
  while (!items.empty()) {
    const Json runs = Json::parse(take_event_chunk(items, 1 + rand(200), 8192));
    ++chunks;
    for (const auto& run : runs) {
      if (run[0] != "rpc:event") continue;
      for (std::size_t k = 1; k < run.size(); ++k) got.push_back(run[k]);
    }
  }
  EXPECT_GT(chunks, 10u);
  EXPECT_LT(got.size(), given.size());
  for (const char* tab : {"a", "b", "c"}) EXPECT_EQ(seen_by(tab, got), seen_by(tab, given)) << tab;
}
