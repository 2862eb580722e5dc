#include "main/commands.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/process.hpp"
#include "platform/unique_fd.hpp"
#include "platform/utf8.hpp"

namespace varnosil {

namespace {

// Writes every byte, resuming after partial writes and interruptions. Returns 0 or errno.
int write_all(int fd, std::string_view bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    off += static_cast<std::size_t>(n);
  }
  return 0;
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

}  // namespace

Status rpc_send(const rpc::RpcState& state, std::string_view line) {
  // Only queued here: the agent's writer thread writes it, so a full pipe holds up nobody.
  return state.locked([&](std::optional<rpc::RpcProcess>& record) -> Status {
    if (!record) return fail(std::string("rpc not spawned"));
    if (int err = record->stdin_writer->send(line)) return fail("write: " + sys_error_text(err));
    return ok();
  });
}

void rpc_kill(const rpc::RpcState& state) { rpc::stop_rpc_child(state); }

Status open_in_editor(std::string_view command, const std::string& path, std::optional<uint32_t> line) {
  const std::string program(trim_unicode_white_space(command));
  if (program.empty()) return fail(std::string("editor command is empty"));

  // A path that looks like an option is made unmistakably a path.
  const std::string target = path.rfind('-', 0) == 0 ? "./" + path : path;
  SpawnOptions opts;
  opts.program = program;
  if (line) {
    opts.args = {"-g", target + ":" + std::to_string(*line)};
  } else {
    opts.args = {target};
  }
  opts.in = opts.out = opts.err = Stdio::Null;
  if (has_nul(program) || has_nul(path)) return fail("spawn " + program + ": " + sys_error_text(EINVAL));
  auto child = spawn_process(opts);
  if (!child) return fail("spawn " + program + ": " + sys_error_text(child.error()));
  // Reaped by its own id, never by waiting on any child.
  reap_in_background(child->pid);
  return ok();
}

Status write_text_file(const std::string& path, std::string_view content) {
  if (has_nul(path)) return fail("write failed: " + sys_error_text(EINVAL));
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) return fail("write failed: " + last_sys_error_text());
  if (int err = write_all(fd.get(), content)) return fail("write failed: " + sys_error_text(err));
  return ok();
}

}  // namespace varnosil
