#pragma once
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace varnosil {

// An unrecoverable error: the message goes to standard error and the process aborts.
[[noreturn]] inline void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace varnosil
