// The two reader threads and the events they and the exit waiter send.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/json.hpp"
#include "platform/utf8.hpp"
#include "rpc/internal.hpp"

namespace varnosil::rpc {

namespace {

// Bytes asked for per read; a longer line is put together across several reads.
constexpr std::size_t kReadBuffer = 8192;

void pipe_lines(const platform::AppHandle& app, UniqueFd fd, std::string_view event) {
  // Each line becomes one emitted event; a failed emit is ignored and reading goes on.
  read_lines(fd.get(), [&](std::string line) { (void)emit_rpc_line(app, event, std::move(line)); });
}

}  // namespace

void read_lines(int fd, const std::function<void(std::string)>& on_line) {
  char buf[kReadBuffer];
  std::string line;
  // Checks the whole line, its LF included, before trimming; on invalid UTF-8 it returns false, so
  // the caller stops reading and that line is dropped.
  auto hand_on = [&](bool had_lf) -> bool {
    if (!utf8_is_valid(line)) return false;
    if (had_lf) {
      line.pop_back();
      // Only one CR is removed, so "a\r\r\n" is handed on as "a\r".
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    on_line(std::move(line));
    line.clear();
    return true;
  };
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a failed read drops the partial line
    }
    if (n == 0) {
      if (!line.empty()) (void)hand_on(false);  // a last line without LF
      return;
    }
    const char* p = buf;
    const char* end = buf + n;
    while (p < end) {
      // One read may hold several lines: each LF found hands one on, and the bytes after the last
      // LF wait in `line` for the next read.
      const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      if (!lf) {
        line.append(p, end);
        break;
      }
      const char* after = static_cast<const char*>(lf) + 1;
      line.append(p, after);
      p = after;
      if (!hand_on(true)) return;
    }
  }
}

void pipe_rpc_stdout(platform::AppHandle app, UniqueFd fd) { pipe_lines(app, std::move(fd), "rpc:event"); }

void pipe_rpc_stderr(platform::AppHandle app, UniqueFd fd) { pipe_lines(app, std::move(fd), "rpc:stderr"); }

bool emit_rpc_line(const platform::AppHandle& app, std::string_view event, std::string line) {
  // Agent output is JSON records, which the page takes parsed.
  if (event == "rpc:event") return app.emit_record_line(event, std::move(line));
  return app.emit(event, platform::line_payload(std::move(line)));
}

bool emit_rpc_exit(const platform::AppHandle& app, std::optional<int> code) {
  Json payload = Json::object();
  // A code is sent only when the agent exited normally; otherwise, as when a signal ended it, the
  // page gets {"code": null}.
  if (code) {
    payload["code"] = *code;
  } else {
    payload["code"] = nullptr;
  }
  return app.emit("rpc:exit", payload);
}

}  // namespace varnosil::rpc
