// stop_rpc_child: ends the agent's input, waits a grace period, then kills and reaps it.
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

}  // namespace

void stop_rpc_child(const RpcState& state) {
  std::optional<RpcProcess> record =
      state.locked([](std::optional<RpcProcess>& r) { return std::exchange(r, std::nullopt); });
  if (!record) return;
  record->stdin_fd.reset();  // the agent reads the end of its input
  const std::shared_ptr<ChildHandle> child = std::move(record->child);

  const auto deadline = std::chrono::steady_clock::now() + kGrace;
  for (;;) {
    bool done = child->locked([](ChildHandle::Process& p) {
      if (p.state == ChildState::Taken) return true;
      if (p.state == ChildState::Exited) {
        p.take();
        return true;
      }
      auto r = wait_nonblocking(p.pid);
      if (r && !r->has_value()) return false;  // still running
      if (r) p.raw_status = **r;
      p.take();  // ended, or the wait failed: either way nobody waits on it again
      return true;
    });
    if (done) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    sleep_full(kPollInterval);
  }

  // Killed and reaped under the handle's lock: the exit waiter cannot reap the agent in
  // between, so its id (and its group's) cannot pass to another process meanwhile.
  child->locked([](ChildHandle::Process& p) {
    if (p.state == ChildState::Taken) return;
    if (p.state == ChildState::Exited) {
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
