// "restart": the application exits the ordinary way (the exit request stops the agent,
// windows are destroyed, the loop ends) and then replaces itself with the executable
// recorded at start, with the same arguments and the current environment.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/gtk_runtime.hpp"
#include "plugins.hpp"

namespace varnosil::platform::plugins {

namespace {

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find('\0', pos);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, pos, end - pos);
    pos = end + 1;
  }
  return args;
}

// Libraries keep descriptors without close-on-exec (WebKit's /dev/urandom, for one);
// none of them may reach the new image.
void close_on_exec_above_stdio() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  const int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    int fd = std::atoi(e->d_name);
    if (fd > 2 && fd != own) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
  closedir(dir);
}

// Children a fresh process does not have: those of the image this one replaced.
std::vector<GPid> inherited_children() {
  std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
  std::vector<GPid> pids;
  for (GPid pid; in >> pid;) pids.push_back(pid);
  return pids;
}

// Returns only when the executable could not be started.
void exec_recorded(const std::vector<std::string>& args) {
  const std::filesystem::path& exe = executable_path();
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(exe.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  close_on_exec_above_stdio();
  execv(exe.c_str(), argv.data());
  std::fprintf(stderr, "failed to restart %s: %s\n", exe.c_str(), last_sys_error_text().c_str());
}

class ProcessPlugin final : public Plugin {
 public:
  ProcessPlugin() : args_(own_arguments()) {
    (void)executable_path();  // recorded now, before an update can replace the file
    // The old image's web helpers end once their connections closed with the exec; reap
    // them here, where they are children now.
    for (GPid pid : inherited_children()) {
      g_child_watch_add(
          pid, [](GPid p, gint, gpointer) { g_spawn_close_pid(p); }, nullptr);
    }
  }

  std::string_view name() const override { return "process"; }

  bool invoke(App& app, Invocation& inv) override {
    if (inv.cmd != "restart") return false;
    restart_ = true;
    inv.resolver.resolve(nullptr);
    app.request_exit(0);
    if (!app.runtime().exiting) restart_ = false;  // the exit was prevented
    return true;
  }

  void on_run_event(App&, const RunEvent& event) override {
    if (event.kind == RunEvent::Kind::Exit && restart_) exec_recorded(args_);
  }

 private:
  std::vector<std::string> args_;  // as the process was started
  bool restart_ = false;
};

}  // namespace

std::unique_ptr<Plugin> make_process() { return std::make_unique<ProcessPlugin>(); }

}  // namespace varnosil::platform::plugins
