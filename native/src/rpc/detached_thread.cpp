/*
 * Starts threads that are never joined, ending the whole process when one cannot start.
 */
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "rpc/internal.hpp"

namespace varnosil::rpc {

void start_detached(const char* what, std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    // Names the thread in the message before aborting.
    std::fprintf(stderr, "failed to start the %s thread: %s\n", what, e.what());
    std::abort();
  }
}

}  // namespace varnosil::rpc
