// The exit waiter: notices the agent's end, empties the state and sends "rpc:exit".
#include <sys/wait.h>

#include <chrono>
#include <utility>

#include "platform/process.hpp"
#include "rpc/internal.hpp"

namespace varnosil::rpc {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(500);

// Takes the record out of the state only when it is this agent's: after a stop, a new
// agent's record may already be there.
void take_own_record(const RpcState& state, const std::shared_ptr<ChildHandle>& child) {
  std::optional<RpcProcess> taken;
  state.locked([&](std::optional<RpcProcess>& record) {
    if (record && record->child == child) taken = std::exchange(record, std::nullopt);
  });
  // `taken` closes the agent's stdin here, outside the lock.
}

}  // namespace

void wait_rpc_child(platform::AppHandle app, std::shared_ptr<ChildHandle> child, RpcState state) {
  enum class Seen { Taken, Running, Ended, WaitFailed };
  int status = 0;
  for (;;) {
    Seen seen = child->locked([&](ChildHandle::Process& p) {
      // A stop in progress reaps the agent itself, after its group.
      if (p.state == ChildState::Taken || p.stopping) return Seen::Taken;
      if (p.state == ChildState::Exited) {
        status = *p.raw_status;
        return Seen::Ended;
      }
      auto r = wait_nonblocking(p.pid);
      if (!r) return Seen::WaitFailed;
      if (!r->has_value()) return Seen::Running;
      status = **r;
      p.raw_status = status;
      p.state = ChildState::Exited;
      return Seen::Ended;
    });
    switch (seen) {
      case Seen::Taken:
        return;  // a stop has dealt with the agent
      case Seen::WaitFailed:
        take_own_record(state, child);
        return;
      case Seen::Running:
        sleep_full(kPollInterval);
        continue;
      case Seen::Ended:
        break;
    }
    break;
  }
  child->locked([](ChildHandle::Process& p) { p.take(); });
  take_own_record(state, child);
  (void)emit_rpc_exit(app, WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt);
}

}  // namespace varnosil::rpc
