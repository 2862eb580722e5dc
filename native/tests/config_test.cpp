/*
 * Checks that the generated configuration built from an empty argument carries the fixed product
 * identity, exactly one window with its sizes and flags, and bundle icons that exist on disk. It
 * also checks which version and dev-URL strings the validators accept and refuse.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "generated_config.hpp"

using namespace varnosil;

TEST(Config, WindowAndIdentityAreTheCompiledInValues) {
  const platform::Context c = config::build_generated_config({});
  EXPECT_EQ(c.product_name, "Varnosil");
  EXPECT_EQ(c.version, "0.53.0");
  EXPECT_EQ(c.identifier, "dev.varnosil.desktop");
  EXPECT_EQ(c.package_name, "varnosil-desktop");
  EXPECT_EQ(c.default_icon.rgba.size(), 4096u);
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Varnosil");
  EXPECT_EQ(w.width, 1024.0);
  EXPECT_EQ(w.height, 720.0);
  EXPECT_EQ(w.min_width, 480.0);
  EXPECT_EQ(w.min_height, 320.0);
  EXPECT_TRUE(w.center && w.transparent && w.resizable && w.drag_drop_enabled);
  EXPECT_FALSE(w.decorations || w.fullscreen || w.maximized || w.always_on_top);
  EXPECT_EQ(c.csp.size(), 193u);
  // Each bundle icon path is taken relative to native/config in the source tree, so a missing file
  // fails with that icon's name.
  for (const auto& icon : c.bundle.icons) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(VARNOSIL_SOURCE_DIR) / "native/config" / icon))
        << icon;
  }
}

TEST(Config, ParsedValuesAreChecked) {
  for (const char* v : {"0.53.0", "1.0.0", "10.20.30"}) EXPECT_TRUE(config::valid_version(v)) << v;
  // The refused versions cover an empty string, two or four parts, a leading zero, a non-digit, an
  // empty part and a sign.
  for (const char* v : {"", "1.0", "1.0.0.0", "01.0.0", "1.x.0", "1..0", "-1.0.0"}) {
    EXPECT_FALSE(config::valid_version(v)) << v;
  }
  for (const char* u : {"http://localhost:1420/", "http://127.0.0.1:1420/"}) EXPECT_TRUE(config::valid_dev_url(u));
  // The refused URLs differ from an accepted one in one thing each: the scheme, the host, no port,
  // port zero, a port too large, or no trailing slash.
  for (const char* u : {"https://localhost:1420/", "http://example.com:1420/", "http://localhost/",
                        "http://localhost:0/", "http://localhost:70000/", "http://localhost:1420"}) {
    EXPECT_FALSE(config::valid_dev_url(u)) << u;
  }
}
