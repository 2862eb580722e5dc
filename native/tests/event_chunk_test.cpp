// Pending events leave for the page in bounded chunks of whole items, oldest first.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/gtk_runtime.hpp"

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
