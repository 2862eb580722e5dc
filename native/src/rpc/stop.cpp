// stop_rpc_child: ends the agent's input, waits a grace period, then kills and reaps it.
#include <signal.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "rpc/internal.hpp"

namespace varnosil::rpc {

namespace {

constexpr auto kGrace = std::chrono::seconds(3);
constexpr auto kPollInterval = std::chrono::milliseconds(50);

void run_ignoring_outcome(std::string program, std::vector<std::string> args) {
  SpawnOptions opts;
  opts.program = std::move(program);
  opts.args = std::move(args);
  opts.in = opts.out = opts.err = Stdio::Inherit;
  (void)run_and_wait(opts);
}

// What the agent started in its group goes with it.
void kill_group(pid_t pid) { (void)::kill(-pid, SIGKILL); }

}  // namespace

void stop_rpc_child(const RpcState& state) {
  std::optional<RpcProcess> record =
      state.locked([](std::optional<RpcProcess>& r) { return std::exchange(r, std::nullopt); });
  if (!record) return;
  // The lines already queued still go out; then the agent reads the end of its input.
  record->stdin_writer->finish();
  const std::shared_ptr<ChildHandle> child = std::move(record->child);

  const auto deadline = std::chrono::steady_clock::now() + kGrace;
  for (;;) {
    bool done = child->locked([](ChildHandle::Process& p) {
      p.stopping = true;
      if (p.state != ChildState::Running) {
        // Reaped by the exit waiter just before this stop began.
        kill_group(p.pid);
        p.take();
        return true;
      }
      auto ended = has_ended(p.pid);
      if (ended && !*ended) return false;  // still running
      // Ended but not yet reaped, so the group's id cannot pass to another process
      // before the rest of the group is killed.
      if (ended) kill_group(p.pid);
      p.take();  // ended, or the wait failed: either way nobody waits on it again
      if (ended) {
        if (auto st = wait_blocking(p.pid)) p.raw_status = *st;
      }
      return true;
    });
    if (done) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    sleep_full(kPollInterval);
  }

  // Killed and reaped under the handle's lock: the exit waiter leaves a stopping agent
  // alone, so its id (and its group's) cannot pass to another process meanwhile.
  child->locked([](ChildHandle::Process& p) {
    if (p.state != ChildState::Running) {
      p.take();
      return;
    }
    const std::string pid = std::to_string(p.pid);
    // The children first, while they are still the agent's; once the agent is dead they
    // belong to another parent. Then the whole group: the agent and what is left in it.
    run_ignoring_outcome("pkill", {"-KILL", "-P", pid});
    run_ignoring_outcome("kill", {"-KILL", "--", "-" + pid});
    p.take();
    if (auto st = wait_blocking(p.pid)) p.raw_status = *st;
  });
}

}  // namespace varnosil::rpc
