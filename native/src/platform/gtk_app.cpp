/*
 * The GTK side of App, Builder and EventHub. build initialises GTK, moves the context, plugins and
 * hooks into a Runtime, creates the random invoke key and the event hub, and rejects assets
 * without /index.html. run creates the configured windows, notifies plugins, runs setup, installs
 * signal handlers and sends Ready before gtk_main; afterwards it sends Exit and ends the process.
 * Events emitted on any thread are queued under a mutex and reach the page from an idle callback
 * on the main thread.
 */
#include <glib-unix.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>

#include "core_window.hpp"
#include "gtk_runtime.hpp"

namespace varnosil::platform {

namespace {

std::string random_key() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      fatal("getrandom failed: " + last_sys_error_text());
    }
    got += static_cast<size_t>(n);
  }
  // Each of the 32 random bytes becomes two lowercase hex digits, so the key is 64 characters
  // long.
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key.push_back(hex[b >> 4]);
    key.push_back(hex[b & 15]);
  }
  return key;
}

void show_windows(Runtime& rt, bool shown) {
  for (auto& w : rt.window_impls) {
    if (!w->window) continue;
    if (shown) {
      gtk_widget_show(GTK_WIDGET(w->window));
    } else {
      gtk_widget_hide(GTK_WIDGET(w->window));
    }
  }
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

// SIGTERM, SIGINT and SIGHUP take the ordinary exit path, from the main loop.
gboolean on_exit_signal(gpointer app) {
  static_cast<App*>(app)->request_exit(0);
  // The source stays installed: a request may be prevented, and a later signal must still reach
  // it.
  return G_SOURCE_CONTINUE;
}

}  // namespace

const std::filesystem::path& executable_path() {
  // Read once at start: after an update replaces the file, /proc/self/exe names the old one.
  static const std::filesystem::path exe = [] {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
  }();
  return exe;
}

std::optional<std::filesystem::path> resource_dir_for(const std::filesystem::path& exe) {
  if (exe.empty()) return std::nullopt;
  // For /usr/bin/app this gives /usr/lib/varnosil-desktop.
  return exe.parent_path().parent_path() / "lib" / "varnosil-desktop";
}

// The runtime points back at its App so main-loop callbacks, such as the hub's queued exit
// request, can reach it.
App::App(std::unique_ptr<Runtime> rt) : rt_(std::move(rt)) { rt_->app = this; }
App::~App() = default;

AppHandle App::handle() const { return AppHandle(rt_->hub); }

Window* App::get_window(std::string_view label) {
  for (auto& w : rt_->windows) {
    if (w->label() == label) return w.get();
  }
  return nullptr;
}

const Context& App::context() const { return rt_->ctx; }

void App::request_exit(int code) {
  // Once exiting, further requests, such as a second signal or a queued request, are ignored.
  if (rt_->exiting) return;
  bool prevented = false;
  RunEvent ev{RunEvent::Kind::ExitRequested, code, &prevented};
  // Plugins see the request before the run callback, and any of them may set prevented through
  // ev.prevent.
  for (auto& p : rt_->plugins) p->on_run_event(*this, ev);
  // The windows go at once (their state is saved by now): stopping the agent in the
  // callback may take its whole grace period.
  const bool hidden = !prevented;
  if (hidden) show_windows(*rt_, false);
  if (rt_->callback) rt_->callback(*this, ev);
  if (prevented) {
    // Windows are shown again only if they were hidden above, that is, when the plugins let the
    // request through but the callback prevented it.
    if (hidden) show_windows(*rt_, true);
    return;
  }
  rt_->exiting = true;
  rt_->exit_code = code;
  // The hub drops its view before the web views are destroyed, so a later flush sends nothing to
  // them and clears the queue instead.
  rt_->hub->detach();
  for (auto& w : rt_->window_impls) {
    if (w->window) gtk_widget_destroy(GTK_WIDGET(w->window));
    w->window = nullptr;
    w->view = nullptr;
  }
  gtk_main_quit();
}

Result<std::unique_ptr<App>> Builder::build(Context ctx) {
  if (!gtk_init_check(nullptr, nullptr)) return fail(std::string("cannot open display"));
  auto rt = std::make_unique<Runtime>();
  rt->ctx = std::move(ctx);
  rt->assets = AssetTable(rt->ctx.assets);
  rt->plugins = std::move(plugins_);
  // The window plugin is added apart from the builder's plugins, so every application has it.
  rt->core_plugins.push_back(make_core_window());
  rt->invoke = std::move(invoke_);
  rt->setup = std::move(setup_);
  rt->invoke_key = random_key();
  rt->automation = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  rt->hub = std::make_shared<EventHub>(rt.get(), delivery_);
  if (rt->assets.find("/index.html") == nullptr) return fail(std::string("embedded assets have no /index.html"));
  auto app = std::make_unique<App>(std::move(rt));
  app->states_ = std::move(states_);
  return app;
}

void App::run(RunCallback callback) {
  Runtime& rt = *rt_;
  rt.callback = std::move(callback);
  for (const auto& cfg : rt.ctx.windows) {
    auto impl = std::make_unique<Window::Impl>();
    impl->rt = &rt;
    impl->config = cfg;
    create_window(rt, *impl);
    // Window holds a raw pointer to its Impl, which window_impls owns; both vectors share one
    // index.
    rt.windows.push_back(std::make_unique<Window>(impl.get()));
    rt.window_impls.push_back(std::move(impl));
  }
  // Plugins see each window before it is shown, and only windows configured visible are shown.
  for (size_t i = 0; i < rt.windows.size(); ++i) {
    for (auto& p : rt.plugins) p->on_window_created(*this, *rt.windows[i]);
    if (rt.window_impls[i]->config.visible) gtk_widget_show_all(GTK_WIDGET(rt.window_impls[i]->window));
  }
  if (rt.setup) {
    auto st = rt.setup(*this);
    if (!st) fatal("setup failed: " + st.error());
  }
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, &on_exit_signal, this);
  RunEvent ready{RunEvent::Kind::Ready};
  for (auto& p : rt.plugins) p->on_run_event(*this, ready);
  if (rt.callback) rt.callback(*this, ready);
  gtk_main();
  RunEvent done{RunEvent::Kind::Exit, rt.exit_code};
  for (auto& p : rt.plugins) p->on_run_event(*this, done);
  // After gtk_main returns, once request_exit has quit it, plugins and then the callback see Exit
  // with the recorded code, and output is flushed before exit.
  if (rt.callback) rt.callback(*this, done);
  std::fflush(nullptr);
  std::exit(rt.exit_code);
}

bool EventHub::emit(std::string_view event, const Json& payload) {
  push(event_item(event, payload));
  return true;
}

// Checked here, on the emitting thread (the relay's), not on the main thread.
bool EventHub::emit_record_line(std::string_view event, std::string line) {
  push(line_event_item(event, std::move(line)));
  return true;
}

void EventHub::push(EventItem item) {
  std::lock_guard lock(mu_);
  pending_.push_back(std::move(item));
  // Scheduling happens under the lock, so scheduled_ and pending_ change together and at most one
  // idle flush is pending.
  schedule_locked();
}

void EventHub::schedule_locked() {
  if (scheduled_) return;
  scheduled_ = true;
  // Below input and redraw: a long backlog goes out between frames, never instead of them.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &EventHub::flush_cb, this, nullptr);
}

gboolean EventHub::flush_cb(gpointer self) {
  auto* hub = static_cast<EventHub*>(self);
  {
    std::lock_guard lock(hub->mu_);
    // Cleared before flushing, so an emit during or after the flush schedules a new pass.
    hub->scheduled_ = false;
  }
  hub->flush();
  return G_SOURCE_REMOVE;
}

void EventHub::flush() {
  if (delivery_ == EventDelivery::PerEvent) {
    std::deque<EventItem> items;
    {
      std::lock_guard lock(mu_);
      items.swap(pending_);
    }
    while (view_ && !items.empty()) call_page(take_event_chunk(items, 1, 0), false);
    return;
  }
  if (in_flight_) return;  // done_cb schedules what is queued meanwhile
  std::string chunk;
  {
    std::lock_guard lock(mu_);
    // Batched mode sends one chunk per pass, bounded by kChunkItems and kChunkBytes; the rest
    // waits until done_cb schedules another pass.
    chunk = take_event_chunk(pending_, kChunkItems, kChunkBytes);
  }
  if (chunk.empty()) return;
  if (view_) {
    call_page(chunk, true);
  } else {
    // No page: what waits is dropped, as it always was without a view.
    std::lock_guard lock(mu_);
    pending_.clear();
  }
}

void EventHub::call_page(const std::string& batch, bool track) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "b", g_variant_new_string(batch.c_str()));
  // Set before the call so no second batched chunk goes out until the page has answered.
  if (track) in_flight_ = true;
  webkit_web_view_call_async_javascript_function(
      view_, "window.__VARNOSIL_IPC__ && window.__VARNOSIL_IPC__.deliver(b); return 0;", -1,
      g_variant_builder_end(&args), nullptr, nullptr, nullptr, track ? &EventHub::done_cb : &EventHub::untracked_cb,
      this);
}

void EventHub::untracked_cb(GObject* source, GAsyncResult* res, gpointer) {
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &err);
  if (v) g_object_unref(v);
  if (err) g_error_free(err);
}

void EventHub::done_cb(GObject* source, GAsyncResult* res, gpointer self) {
  auto* hub = static_cast<EventHub*>(self);
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &err);
  if (v) g_object_unref(v);
  if (err) g_error_free(err);
  // Once the page has answered, even with an error, the next chunk may go; a pass is scheduled
  // only if items arrived meanwhile.
  hub->in_flight_ = false;
  std::lock_guard lock(hub->mu_);
  if (!hub->pending_.empty()) hub->schedule_locked();
}

void EventHub::attach(WebKitWebView* view) { view_ = view; }
void EventHub::detach() { view_ = nullptr; }

std::optional<std::filesystem::path> EventHub::resource_dir() const { return resource_dir_for(executable_path()); }

void EventHub::request_exit(int code) {
  struct Req {
    Runtime* rt;
    int code;
  };
  auto req = std::make_unique<Req>(Req{rt_, code});
  // Callable from any thread: the request is posted to the main loop, whose callback takes
  // ownership of the Req and frees it after calling App::request_exit.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        std::unique_ptr<Req> r(static_cast<Req*>(p));
        r->rt->app->request_exit(r->code);
        return G_SOURCE_REMOVE;
      },
      req.release(), nullptr);
}

}  // namespace varnosil::platform
