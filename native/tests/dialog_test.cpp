/*
 * Tests how dialog options are read from command arguments, and how file filters built from
 * extension_pattern behave in GTK. Options may sit under an "options" key or be the arguments
 * object itself. A value of the wrong type yields an error that names both the key and the
 * command. The filter cases run a real GtkFileFilter against display names only, checking that
 * letter case does not matter and that glob characters are taken literally.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/plugins/dialog_options.hpp"

using namespace varnosil::platform::dialog;
using varnosil::Json;

namespace {

// Whether a filter made of the patterns of `extensions` shows a file of this name.
bool shows(const std::vector<std::string>& extensions, const char* name) {
  GtkFileFilter* filter = gtk_file_filter_new();
  // gtk_file_filter_new returns a floating reference; sinking it gives this function a full
  // reference, which the unref below releases.
  g_object_ref_sink(filter);
  for (const auto& e : extensions) gtk_file_filter_add_pattern(filter, extension_pattern(e).c_str());
  GtkFileFilterInfo info{};
  // Only the display name is filled in, so the filter is told to test that field alone.
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  bool shown = gtk_file_filter_filter(filter, &info);
  g_object_unref(filter);
  return shown;
}

}  // namespace

TEST(DialogOptions, ReadFromTheOptionsObjectOrTheArgumentsThemselves) {
  Json nested = Json::parse(R"({"options": {"multiple": true, "directory": false, "defaultPath": "/w",
    "title": "Switch workspace", "filters": [{"name": "Images", "extensions": ["png", "jpg"]}]}})");
  Json flat = nested["options"];
  // The nested and the flat shape must parse to the same fields.
  for (const Json& args : {nested, flat}) {
    auto o = parse_options("open", args);
    ASSERT_TRUE(o) << o.error();
    EXPECT_TRUE(o->multiple);
    EXPECT_FALSE(o->directory);
    EXPECT_EQ(o->default_path, "/w");
    EXPECT_EQ(o->title, "Switch workspace");
    ASSERT_EQ(o->filters.size(), 1u);
    EXPECT_EQ(o->filters[0].name, "Images");
    EXPECT_EQ(o->filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));
  }
  auto defaults = parse_options("save", Json::parse(R"({"options": {"defaultPath": null}})"));
  ASSERT_TRUE(defaults);
  // A null defaultPath counts as absent, and every field left out falls back to false or empty.
  EXPECT_FALSE(defaults->multiple || defaults->directory || defaults->default_path || defaults->title);

  const std::pair<const char*, const char*> bad[] = {
      {R"({"multiple": "yes"})", "invalid args `multiple` for command `open`: invalid type: expected a boolean"},
      {R"({"defaultPath": 3})", "invalid args `defaultPath` for command `open`: invalid type: expected a string"},
      {R"({"filters": [{"name": "x"}]})",
       "invalid args `filters` for command `open`: invalid type: expected a list of {name, extensions}"},
      {R"({"filters": [{"name": "x", "extensions": [1]}]})",
       "invalid args `filters` for command `open`: invalid type: expected extensions as strings"},
  };
  for (const auto& [args, error] : bad) {
    auto o = parse_options("open", Json::parse(args));
    ASSERT_FALSE(o) << args;
    EXPECT_EQ(o.error(), error);
  }
}

TEST(DialogFilters, ExtensionsMatchInAnyLetterCaseAndNothingElse) {
  const std::vector<std::string> images{"png", "jpg", "jpeg", "gif", "webp", "svg"};
  // archive.tar.webp is shown because only the final extension has to match.
  for (const char* name : {"a.png", "B.PNG", "c.Jpeg", "d.SvG", "archive.tar.webp"}) EXPECT_TRUE(shows(images, name));
  for (const char* name : {"png", "a.png.txt", "apng", "a.pn", "notes.md"}) EXPECT_FALSE(shows(images, name)) << name;
  EXPECT_TRUE(shows({"*.jsonl", ".json"}, "s.JSONL"));
  EXPECT_TRUE(shows({"*.jsonl", ".json"}, "s.json"));
  EXPECT_FALSE(shows({"*.jsonl", ".json"}, "s.jsonx"));
  EXPECT_TRUE(shows({"*"}, "anything"));
  EXPECT_TRUE(shows({"tar.gz"}, "x.TAR.GZ"));
  EXPECT_FALSE(shows({"tar.gz"}, "x.tgz"));
  // Pattern characters in an extension stand for themselves.
  EXPECT_TRUE(shows({"c++"}, "a.c++"));
  EXPECT_TRUE(shows({"[x]"}, "a.[x]"));
  // The brackets must match literally rather than as a character class, and a? must not act as a
  // one-character wildcard.
  EXPECT_FALSE(shows({"[x]"}, "a.x"));
  EXPECT_FALSE(shows({"a?"}, "f.ab"));
}
