// rpc_spawn: starts the agent, its input writer and its three relay threads, once.
#include <string>
#include <utility>

#include "platform/process.hpp"
#include "rpc/internal.hpp"

namespace varnosil::rpc {

Status rpc_spawn(const platform::AppHandle& app, const RpcState& state) {
  struct Started {
    std::shared_ptr<ChildHandle> child;
    UniqueFd out, err;
  };
  // The resolution and the start run under the state lock, so two calls start one agent.
  Result<Started> started = state.locked([&](std::optional<RpcProcess>& record) -> Result<Started> {
    if (record) return Started{};

    auto command = resolve_agent_command(ResolveEnv::from_process(app));
    if (!command) return fail(command.error());

    SpawnOptions opts;
    opts.program = command->program;
    opts.args = command->args;
    opts.cwd = command->cwd;
    opts.in = opts.out = opts.err = Stdio::Pipe;
    // A group of its own lets a stop kill the agent together with its descendants.
    opts.own_process_group = true;
    auto spawned = spawn_process(opts);
    if (!spawned) return fail("spawn: " + sys_error_text(spawned.error()));

    const pid_t pid = spawned->pid;
    auto abandon = [pid](std::string error) -> Result<Started> {
      reap_in_background(pid);  // its pipes close when this scope ends
      return fail(std::move(error));
    };
    UniqueFd in = std::move(spawned->in);
    if (!in) return abandon("no stdin");
    UniqueFd out = std::move(spawned->out);
    if (!out) return abandon("no stdout");
    UniqueFd err = std::move(spawned->err);
    if (!err) return abandon("no stderr");

    ChildHandle::Process proc;
    proc.pid = pid;
    auto child = std::make_shared<ChildHandle>(std::move(proc));
    record = RpcProcess{child, std::make_unique<StdinWriter>(std::move(in)), static_cast<uint32_t>(pid)};
    return Started{std::move(child), std::move(out), std::move(err)};
  });
  if (!started) return fail(started.error());
  if (!started->child) return ok();  // already running

  start_detached("stdout reader", [app, fd = std::make_shared<UniqueFd>(std::move(started->out))] {
    pipe_rpc_stdout(app, std::move(*fd));
  });
  start_detached("stderr reader", [app, fd = std::make_shared<UniqueFd>(std::move(started->err))] {
    pipe_rpc_stderr(app, std::move(*fd));
  });
  start_detached("exit waiter", [app, child = std::move(started->child), state] {
    wait_rpc_child(app, child, state);
  });
  return ok();
}

}  // namespace varnosil::rpc
