// The window-state file: what is read back, what is refused, where a window may be put.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/plugins/window_state_file.hpp"
#include "temp_dir.hpp"

namespace ws = varnosil::platform::window_state;
namespace fs = std::filesystem;
using varnosil::Json;
using varnosil::platform::Geometry;

namespace {

Geometry geometry(int x, int y, int width, int height) {
  Geometry g;
  g.x = x;
  g.y = y;
  g.width = width;
  g.height = height;
  return g;
}

bool same(const Geometry& a, const Geometry& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.maximized == b.maximized &&
         a.visible == b.visible && a.decorated == b.decorated && a.fullscreen == b.fullscreen;
}

Json good() {
  return Json::parse(R"({"width": 700, "height": 500, "x": -20, "y": 80, "maximized": true, "visible": true,
                         "decorated": false, "fullscreen": false})");
}

}  // namespace

TEST(WindowStateFile, WhatIsWrittenReadsBackPerLabel) {
  Geometry main = geometry(-20, 80, 700, 500);
  main.maximized = true;
  Geometry other = geometry(5, 6, 480, 320);
  other.fullscreen = true;
  other.decorated = true;
  other.visible = false;
  auto back = ws::parse(ws::serialize({{"main", main}, {"other \"quoted\"", other}}));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(same(back.at("main"), main));
  EXPECT_TRUE(same(back.at("other \"quoted\""), other));
}

TEST(WindowStateFile, AFileThatIsNotAnObjectGivesNoEntries) {
  for (const char* text :
       {"", "not json", "[]", "null", "42", "{\"main\": ", "\xff\xfe{}", "{\"main\": {}} trailing"}) {
    EXPECT_TRUE(ws::parse(text).empty()) << text;
  }
}

TEST(WindowStateFile, AnEntryWithAMissingKeyWrongTypeOrBadSizeIsLeftOutAlone) {
  // Each case: one key of a good entry replaced by the given JSON text, or removed.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"width", ""},   {"maximized", ""},  {"width", "\"700\""},     {"width", "700.5"},  {"width", "-700"},
      {"height", "0"}, {"width", "16385"}, {"height", "1e9"},        {"x", "2147483648"}, {"y", "-2147483649"},
      {"x", "null"},   {"visible", "1"},   {"fullscreen", "\"no\""}, {"decorated", "[]"}, {"x", "18446744073709551615"},
  };
  for (const auto& [key, value] : bad) {
    Json entry = good();
    if (value.empty()) {
      entry.erase(key);
    } else {
      entry[key] = Json::parse(value);
    }
    Json doc = {{"main", entry}, {"other", good()}};
    auto entries = ws::parse(doc.dump());
    EXPECT_EQ(entries.count("main"), 0u) << key << "=" << value;
    EXPECT_EQ(entries.count("other"), 1u) << key << "=" << value;
  }
  EXPECT_TRUE(ws::parse(R"({"main": [700, 500]})").empty());
  // The largest size restored, a negative position and unknown keys are fine.
  Json largest = good();
  largest["width"] = 16384;
  largest["later"] = "ignored";
  auto ok = ws::parse(Json{{"main", largest}}.dump());
  ASSERT_EQ(ok.count("main"), 1u);
  EXPECT_EQ(ok.at("main").width, 16384);
  EXPECT_EQ(ok.at("main").x, -20);
}

TEST(WindowStateFile, APositionCountsWhenTheWindowOverlapsAMonitor) {
  // Two monitors side by side, the second one to the left of the primary and lower.
  const std::vector<ws::Rect> monitors = {{0, 0, 1920, 1080}, {-1280, 200, 1280, 1024}};
  struct Case {
    Geometry g;
    bool shown;
  };
  const std::vector<Case> cases = {
      {geometry(100, 80, 700, 500), true},
      {geometry(-300, -50, 700, 500), true},   // partly above and left of the primary
      {geometry(1919, 1079, 700, 500), true},  // one pixel in the corner
      {geometry(1920, 0, 700, 500), false},    // touches the right edge only
      {geometry(0, -500, 700, 500), false},    // touches the top edge only
      {geometry(5000, 5000, 700, 500), false},
      {geometry(-1000, 600, 700, 500), true},    // on the second monitor
      {geometry(-1280, -300, 700, 500), false},  // above the second, left of the first
      {geometry(2147483000, 2147483000, 16384, 16384), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ws::on_some_monitor(c.g, monitors), c.shown) << c.g.x << "," << c.g.y;
  }
  EXPECT_FALSE(ws::on_some_monitor(geometry(0, 0, 700, 500), {}));
}

TEST(WindowStateFile, RestoreKeepsTheMinimumSizeAndDropsAnOffScreenPosition) {
  const std::vector<ws::Rect> screen = {{0, 0, 1600, 1200}};
  Geometry small = geometry(100, 80, 200, 100);
  small.maximized = true;
  auto r = ws::plan_restore(small, screen, 480, 320);
  EXPECT_TRUE(r.position);
  EXPECT_EQ(r.geometry.width, 480);
  EXPECT_EQ(r.geometry.height, 320);
  EXPECT_TRUE(r.geometry.maximized);

  auto away = ws::plan_restore(geometry(5000, 5000, 800, 600), screen, 480, 320);
  EXPECT_FALSE(away.position);
  EXPECT_EQ(away.geometry.width, 800);
  EXPECT_EQ(away.geometry.height, 600);

  // Grown to the minimum, a window just off the left edge reaches onto the screen.
  EXPECT_TRUE(ws::plan_restore(geometry(-400, 0, 300, 300), screen, 480, 320).position);
}

TEST(WindowStateFile, WritingReplacesTheFileWholeAndLeavesNothingBeside) {
  varnosil::testing::TempDir dir;
  fs::path file = dir / "new/folder/.window-state.json";
  ASSERT_TRUE(ws::write_state(file, "first"));
  ASSERT_TRUE(ws::write_state(file, "second"));
  auto text = ws::read_state(file);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "second");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(file.parent_path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{".window-state.json"});
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WindowStateFile, AMissingOversizedOrUnreadableFileIsAnError) {
  varnosil::testing::TempDir dir;
  EXPECT_FALSE(ws::read_state(dir / "missing.json"));
  EXPECT_FALSE(ws::read_state(dir.path()));
  EXPECT_FALSE(ws::read_state(dir.write("big.json", std::string(ws::kMaxFileBytes + 1, ' '))));
  EXPECT_TRUE(ws::read_state(dir.write("fits.json", std::string(ws::kMaxFileBytes, ' '))));
  // A folder where the file's folder should be: the write fails and says so.
  dir.write("blocked", "");
  EXPECT_FALSE(ws::write_state(dir / "blocked/.window-state.json", "{}"));
}
