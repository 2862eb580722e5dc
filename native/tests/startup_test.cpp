#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <limits>

#include "main/app_main.hpp"

using varnosil::fitted_window_size;

TEST(WindowFit, SmallScreensShrinkTheWindowAndLargeOnesKeepIt) {
  struct Case {
    uint32_t w, h;
    double scale;
    std::optional<std::pair<double, double>> expected;
  };
  const Case cases[] = {
      {2880, 1800, 2.0, std::nullopt},  // 1296 x 810 before the caps
      {1280, 800, 1.0, std::nullopt},   // the height equals its cap: comparisons are strict
      {1366, 768, 1.0, std::pair{1024.0, 691.2}},
      {1024, 768, 1.0, std::pair{921.6, 691.2}},
      {1136, 800, 1.0, std::pair{1022.4, 720.0}},
  };
  for (const auto& c : cases) {
    auto got = fitted_window_size(c.w, c.h, c.scale);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.w << "x" << c.h;
    if (got) {
      EXPECT_NEAR(got->first, c.expected->first, 1e-9);
      EXPECT_NEAR(got->second, c.expected->second, 1e-9);
    }
  }
}

TEST(WindowFit, ANotANumberOperandTakesTheCap) {
  // 0 / 0 is not a number: the caps stand, so nothing is changed.
  EXPECT_FALSE(fitted_window_size(0, 0, 0.0).has_value());
  auto got = fitted_window_size(0, 700, 0.0);  // width NaN -> cap; height 700 / 0 = inf -> cap
  EXPECT_FALSE(got.has_value());
  got = fitted_window_size(1000, 0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(got.has_value());
}

TEST(ProcessEntry, ClosedStandardDescriptorsAreReopenedOnDevNull) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(0);
    close(1);
    close(2);
    varnosil::prepare_process();
    char target[PATH_MAX] = {};
    for (int fd = 0; fd <= 2; ++fd) {
      std::string link = "/proc/self/fd/" + std::to_string(fd);
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n < 0 || std::string(target, static_cast<size_t>(n)) != "/dev/null") _exit(10 + fd);
    }
    if (write(1, "x", 1) != 1) _exit(20);
    // SIGPIPE is ignored: a write to a pipe without a reader fails instead of killing us.
    int p[2];
    if (pipe(p) != 0) _exit(21);
    close(p[0]);
    if (write(p[1], "x", 1) != -1 || errno != EPIPE) _exit(22);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
