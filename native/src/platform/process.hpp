#pragma once
// Child processes: started with posix_spawn, never through a shell. Every child gets
// only descriptors 0 to 2, SIGPIPE and every other signal at its default disposition and
// an empty signal mask, whatever the parent has set.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "result.hpp"
#include "unique_fd.hpp"

namespace varnosil {

enum class Stdio {
  Null,     // the null device
  Pipe,     // a new pipe; the parent's end is returned in SpawnedChild
  Inherit,  // the parent's own descriptor
};

struct SpawnOptions {
  // Looked up on PATH when it holds no slash.
  std::string program;
  // Arguments after argv[0].
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
  Stdio in = Stdio::Null;
  Stdio out = Stdio::Null;
  Stdio err = Stdio::Null;
  // The child's standard error goes where its standard output goes.
  bool err_to_out = false;
  // The child leads a process group of its own (its id is the group's id).
  bool own_process_group = false;
};

struct SpawnedChild {
  pid_t pid = -1;
  UniqueFd in;   // write end, when SpawnOptions::in is Pipe
  UniqueFd out;  // read end, when SpawnOptions::out is Pipe
  UniqueFd err;  // read end, when SpawnOptions::err is Pipe
};

// Starts the child. The error is the errno of the failed step (exec included).
Result<SpawnedChild, int> spawn_process(const SpawnOptions& opts);

// waitpid with EINTR retried. Returns the raw status, or the errno.
Result<int, int> wait_blocking(pid_t pid);
// Non-blocking wait: nullopt while the child runs.
Result<std::optional<int>, int> wait_nonblocking(pid_t pid);

// Whether the child has ended, leaving it unreaped (its id stays taken until a wait).
Result<bool, int> has_ended(pid_t pid);

// Reaps `pid` on a detached thread once it ends.
void reap_in_background(pid_t pid);

// Runs a program to its end with the given standard streams and returns its raw status.
Result<int, int> run_and_wait(const SpawnOptions& opts);

// Sleeps for the whole duration, continuing after interruptions.
void sleep_full(std::chrono::nanoseconds d);

// Opens a pipe whose two ends are close-on-exec.
Result<std::pair<UniqueFd, UniqueFd>, int> make_pipe();

}  // namespace varnosil
