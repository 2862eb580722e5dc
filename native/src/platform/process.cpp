/*
 * Starts child processes with posix_spawnp and waits for them. spawn_process() adds file actions
 * for the three standard streams, closes every higher descriptor, resets signals and can create a
 * new process group before spawning. The parent's pipe ends come back in SpawnedChild, and the
 * child's ends are closed on return. The wait helpers wrap waitpid and waitid, retry on EINTR and
 * return errno values as errors; run_and_wait() chains a spawn with a blocking wait.
 */
#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace varnosil {

namespace {

// Frees posix_spawn's two attribute objects on every path.
struct SpawnAttrs {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  // Set only when both objects were initialised; the destructor relies on it to destroy exactly
  // what was created.
  bool ok = false;
  SpawnAttrs() {
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    if (posix_spawnattr_init(&attr) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return;
    }
    ok = true;
  }
  ~SpawnAttrs() {
    if (!ok) return;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnAttrs(const SpawnAttrs&) = delete;
  SpawnAttrs& operator=(const SpawnAttrs&) = delete;
};

}  // namespace

Result<std::pair<UniqueFd, UniqueFd>, int> make_pipe() {
  int fds[2];
  // Both ends are close-on-exec, so a pipe reaches a child only through the dup2 action in
  // spawn_process().
  if (pipe2(fds, O_CLOEXEC) != 0) return fail(errno);
  return std::pair<UniqueFd, UniqueFd>{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

Result<SpawnedChild, int> spawn_process(const SpawnOptions& opts) {
  SpawnAttrs sa;
  if (!sa.ok) return fail(ENOMEM);

  // Child ends are closed in the parent when these go out of scope.
  UniqueFd child_in, child_out, child_err;
  SpawnedChild result;

  // Returns 0 or an error number. The read end comes first in the pair: for stdout and stderr the
  // parent reads, and for stdin the child reads.
  auto setup = [&](Stdio kind, int target, bool parent_reads, UniqueFd& child_end, UniqueFd& parent_end) -> int {
    switch (kind) {
      case Stdio::Inherit:
        return 0;
      case Stdio::Null:
        // Standard input is opened read-only; output and error are opened write-only.
        return posix_spawn_file_actions_addopen(&sa.actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
      case Stdio::Pipe: {
        auto p = make_pipe();
        if (!p) return p.error();
        if (parent_reads) {
          parent_end = std::move(p->first);
          child_end = std::move(p->second);
        } else {
          child_end = std::move(p->first);
          parent_end = std::move(p->second);
        }
        // dup2 onto 0..2 clears close-on-exec for the child's copy only.
        return posix_spawn_file_actions_adddup2(&sa.actions, child_end.get(), target);
      }
    }
    return EINVAL;
  };

  // File actions run in the order they are added, so stdout is in place before stderr is
  // duplicated from it.
  if (int e = setup(opts.in, 0, false, child_in, result.in)) return fail(e);
  if (int e = setup(opts.out, 1, true, child_out, result.out)) return fail(e);
  if (opts.err_to_out) {
    // Descriptor 1 here is whatever the stdout action made it, so stderr shares the pipe,
    // /dev/null or inherited output.
    if (int e = posix_spawn_file_actions_adddup2(&sa.actions, 1, 2)) return fail(e);
  } else if (int e = setup(opts.err, 2, true, child_err, result.err)) {
    return fail(e);
  }
  // Nothing above descriptor 2 reaches the child, even a descriptor a library opened
  // without close-on-exec.
  if (int e = posix_spawn_file_actions_addclosefrom_np(&sa.actions, 3)) return fail(e);
  if (opts.cwd) {
    if (int e = posix_spawn_file_actions_addchdir_np(&sa.actions, opts.cwd->c_str())) return fail(e);
  }

  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Every signal is reset to its default and the mask is emptied, so signals the parent ignores or
  // blocks do not carry over.
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  posix_spawnattr_setsigdefault(&sa.attr, &all);
  posix_spawnattr_setsigmask(&sa.attr, &none);
  if (opts.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 makes the child's own pid the group id.
    posix_spawnattr_setpgroup(&sa.attr, 0);
  }
  posix_spawnattr_setflags(&sa.attr, flags);

  std::vector<char*> argv;
  // The two extra slots hold argv[0], which is the program string itself, and the terminating null
  // pointer.
  argv.reserve(opts.args.size() + 2);
  argv.push_back(const_cast<char*>(opts.program.c_str()));
  for (const auto& a : opts.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, opts.program.c_str(), &sa.actions, &sa.attr, argv.data(), environ);
  // posix_spawnp returns the error number directly instead of setting errno.
  if (rc != 0) return fail(rc);
  result.pid = pid;
  return result;
}

Result<int, int> wait_blocking(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, 0);
    if (r == pid) return status;
    if (r < 0 && errno == EINTR) continue;
    // Any result other than the pid is reported as ECHILD.
    return fail(r < 0 ? errno : ECHILD);
  }
}

Result<std::optional<int>, int> wait_nonblocking(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    // 0 means the child exists but has not changed state.
    if (r == 0) return std::optional<int>{};
    if (r == pid) return std::optional<int>{status};
    if (r < 0 && errno == EINTR) continue;
    return fail(r < 0 ? errno : ECHILD);
  }
}

Result<bool, int> has_ended(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the child waitable. The zeroed info keeps si_pid at 0 when WNOHANG finds
    // nothing to report.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid != 0;
    if (errno != EINTR) return fail(errno);
  }
}

void reap_in_background(pid_t pid) {
  // The status and any error are discarded; the thread exists only to reap the child once it ends.
  std::thread([pid] { (void)wait_blocking(pid); }).detach();
}

Result<int, int> run_and_wait(const SpawnOptions& opts) {
  auto child = spawn_process(opts);
  if (!child) return fail(child.error());
  return wait_blocking(child->pid);
}

void sleep_full(std::chrono::nanoseconds d) {
  // std::this_thread::sleep_for resumes after EINTR for the remaining time.
  std::this_thread::sleep_for(d);
}

}  // namespace varnosil
