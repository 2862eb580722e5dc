/*
 * Prepares the process, then assembles and runs the application. Plugins, the agent state, the
 * command handler and the setup hook are registered on the builder. The configuration is built on
 * a helper thread with a large stack, and the app runs until exit. Setup starts a detached purge
 * of old pasted images and fits the main window to a small monitor; an exit request stops the
 * agent child.
 */
#include "app_main.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <thread>

#include "dispatcher.hpp"
#include "generated_config.hpp"
#include "rpc/rpc.hpp"
#include "workspace.hpp"

namespace varnosil {

namespace {

constexpr double kScreenShare = 0.9;
constexpr double kWidthCap = 1024.0;
constexpr double kHeightCap = 720.0;
constexpr size_t kConfigStack = 8 * 1024 * 1024;

// The smaller of the two; a first operand that is not a number gives the cap.
double capped(double value, double cap) { return std::isnan(value) ? cap : std::min(value, cap); }

// Shared with the configuration thread and kept on the caller's stack. It stays valid because the
// caller joins the thread before reading result.
struct ConfigJob {
  platform::EmbeddedAssets assets;
  std::optional<platform::Context> result;
};

void* config_thread_main(void* p) {
  auto* job = static_cast<ConfigJob*>(p);
  job->result = config::generated_config_thread(job->assets);
  return nullptr;
}

platform::Context build_config_on_big_stack() {
  ConfigJob job{platform::embedded_assets(), std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kConfigStack) != 0 ||
      pthread_create(&thread, &attr, &config_thread_main, &job) != 0) {
    fatal("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  pthread_setname_np(thread, "gen-context");
  if (pthread_join(thread, nullptr) != 0 || !job.result) fatal("building the generated configuration failed");
  return std::move(*job.result);
}

}  // namespace

void prepare_process() {
  int opened = -1;
  for (int fd = 0; fd <= 2; ++fd) {
    // Only descriptors 0 to 2 that are closed (EBADF) are filled. The first is opened on
    // /dev/null; open takes the lowest free number, so it lands on fd. Later closed ones are
    // dup2'd from it.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (opened < 0) {
      opened = open("/dev/null", O_RDWR);
      if (opened < 0) std::abort();
      if (opened != fd && dup2(opened, fd) < 0) std::abort();
      if (opened != fd) close(opened);
      opened = fd;
    } else if (dup2(opened, fd) < 0) {
      std::abort();
    }
  }
  // With SIGPIPE ignored, writing to a pipe whose reader is gone fails with EPIPE instead of
  // ending the process.
  if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) fatal("failed to ignore SIGPIPE");
  // The main thread keeps the process's own name: on Linux naming it would rename the
  // process as ps and pkill see it.
}

// Takes 90% of the monitor's logical size, capped at 1024 by 720. A 1366x768 screen at scale 1
// gives (1024, 691.2); 1920x1080 gives exactly 1024 by 720, so nullopt. A zero size over a zero
// scale gives NaN, which capped turns into the cap.
std::optional<std::pair<double, double>> fitted_window_size(uint32_t physical_width, uint32_t physical_height,
                                                            double scale_factor) {
  double width = capped((physical_width / scale_factor) * kScreenShare, kWidthCap);
  double height = capped((physical_height / scale_factor) * kScreenShare, kHeightCap);
  if (width < kWidthCap || height < kHeightCap) return std::pair{width, height};
  return std::nullopt;
}

Status setup_app(platform::App& app) {
  try {
    std::thread(&purge_pasted_images).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
  platform::Window* window = app.get_window("main");
  if (!window) return ok();
  auto monitor = window->current_monitor();
  if (!monitor) return ok();
  if (auto size = fitted_window_size(monitor->width, monitor->height, monitor->scale_factor)) {
    (void)window->set_size(size->first, size->second);
    (void)window->center();
  }
  return ok();
}

void on_run_event(platform::App& app, const platform::RunEvent& event) {
  if (event.kind != platform::RunEvent::Kind::ExitRequested) return;
  rpc::stop_rpc_child(app.state<rpc::RpcState>());
}

void app_main(platform::EventDelivery delivery) {
  platform::Builder builder;
  builder.event_delivery(delivery);
  register_plugins(builder);
  builder.manage(rpc::RpcState{});
  builder.invoke_handler(&invoke_handler);
  builder.setup(&setup_app);
  platform::Context context = build_config_on_big_stack();
  auto app = builder.build(std::move(context));
  if (!app) fatal("error while building the application: " + app.error());
  (*app)->run(&on_run_event);
}

}  // namespace varnosil
