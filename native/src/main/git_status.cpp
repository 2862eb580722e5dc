#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.hpp"
#include "platform/utf8.hpp"
#include "workspace.hpp"
#include "workspace_paths.hpp"

namespace varnosil {

void to_json(Json& j, const GitFileStatus& s) {
  j = Json::object();
  j["path"] = s.path;
  j["kind"] = s.kind;
}

namespace {

const char* status_kind(char x, char y) {
  auto either = [&](char c) { return x == c || y == c; };
  if (x == '?' && y == '?') return "untracked";
  if (either('A')) return "added";
  if (either('D')) return "deleted";
  if (either('M')) return "modified";
  if (either('R')) return "renamed";
  return nullptr;
}

// Everything the descriptor yields until end of file; nullopt on a read error.
std::optional<std::string> read_to_end(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return out;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
}

}  // namespace

std::vector<GitFileStatus> parse_git_status(std::string_view porcelain) {
  std::vector<GitFileStatus> list;
  bool skip_next = false;
  size_t pos = 0;
  while (pos < porcelain.size()) {
    size_t end = porcelain.find('\0', pos);
    if (end == std::string_view::npos) end = porcelain.size();
    std::string_view field = porcelain.substr(pos, end - pos);
    pos = end + 1;

    if (skip_next) {
      skip_next = false;
      continue;
    }
    if (field.size() < 4) continue;
    const char x = field[0], y = field[1];
    // Renames and copies are followed by a field with the former path.
    skip_next = x == 'R' || y == 'R' || x == 'C' || y == 'C';
    if (const char* kind = status_kind(x, y)) list.push_back({utf8_lossy(field.substr(3)), kind});
  }
  return list;
}

Result<Json> git_status(const std::string& root) {
  if (!workspace_paths::is_directory(root)) return fail("not a directory: " + root);

  SpawnOptions opts;
  opts.program = "git";
  opts.args = {"status", "--porcelain", "-z"};
  opts.cwd = root;
  opts.in = Stdio::Null;
  opts.out = Stdio::Pipe;
  // Never read, so it goes nowhere and a chatty git cannot fill a pipe.
  opts.err = Stdio::Null;

  auto child = spawn_process(opts);
  if (!child) return Json::array();
  auto output = read_to_end(child->out.get());
  child->out.reset();  // a git still writing gets a broken pipe instead of blocking
  auto status = wait_blocking(child->pid);
  if (!output || !status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return Json::array();
  return Json(parse_git_status(*output));
}

}  // namespace varnosil
