// Which type a clipboard image is read as.
#include <gtest/gtest.h>

#include "platform/clipboard.hpp"

using varnosil::platform::pick_image_target;

TEST(ClipboardTarget, PngFirstThenTheFirstImageTypeElseNothing) {
  using T = std::vector<std::string>;
  // A png anywhere wins over earlier image types; otherwise the first listed "image/" type wins;
  // "image/" alone and "imagery/png" show that a bare prefix or a near miss does not count.
  const std::vector<std::pair<T, std::optional<std::string>>> cases = {
      {{"TARGETS", "image/bmp", "image/png", "text/plain"}, "image/png"},
      {{"TARGETS", "UTF8_STRING", "image/jpeg", "image/bmp"}, "image/jpeg"},
      {{"TARGETS", "UTF8_STRING", "text/html"}, std::nullopt},
      {{"image/", "imagery/png"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [targets, want] : cases) EXPECT_EQ(pick_image_target(targets), want) << testing::PrintToString(targets);
}
