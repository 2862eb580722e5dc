#pragma once
// Internal: the GTK and WebKitGTK state behind App and Window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app.hpp"
#include "assets.hpp"
#include "event_item.hpp"

namespace varnosil::platform {

// The application's own origin.
inline constexpr const char* kScheme = "varnosil";
inline constexpr const char* kOrigin = "varnosil://localhost";

// Queues events from any thread and hands them to the page in chunks: a JSON array of
// whole items, in emission order, bounded by kChunkItems and kChunkBytes (one item over
// the byte bound goes alone). At most one call is in flight; the next chunk goes out from
// an idle callback once the page has taken the last, so input and drawing run in between.
class EventHub final : public AppHandle::Backend {
 public:
  static constexpr std::size_t kChunkItems = 4096;
  static constexpr std::size_t kChunkBytes = 512 * 1024;

  EventHub(Runtime* rt, EventDelivery delivery) : rt_(rt), delivery_(delivery) {}
  bool emit(std::string_view event, const Json& payload) override;
  bool emit_record_line(std::string_view event, std::string line) override;
  std::optional<std::filesystem::path> resource_dir() const override;
  void request_exit(int code) override;

  void attach(WebKitWebView* view);  // main thread
  void detach();                     // main thread

 private:
  static gboolean flush_cb(gpointer self);
  static void done_cb(GObject* source, GAsyncResult* res, gpointer self);
  static void untracked_cb(GObject* source, GAsyncResult* res, gpointer self);
  void flush();
  void schedule_locked();  // with mu_ held
  void push(EventItem item);
  void call_page(const std::string& batch, bool track);

  Runtime* rt_;
  EventDelivery delivery_;
  std::mutex mu_;
  std::deque<EventItem> pending_;  // oldest first
  bool scheduled_ = false;
  bool in_flight_ = false;  // main thread only
  WebKitWebView* view_ = nullptr;  // main thread only
};


struct Window::Impl {
  Runtime* rt = nullptr;
  WindowConfig config;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // The size last asked for, which GTK applies asynchronously.
  int requested_width = 0, requested_height = 0;
  GdkEvent* last_press = nullptr;
  Geometry normal;  // size and position while not maximised
  bool maximized = false, fullscreen = false;
};

struct Runtime {
  Context ctx;
  AssetTable assets{std::span<const AssetEntry>{}};
  std::vector<std::unique_ptr<Plugin>> plugins;
  std::vector<std::unique_ptr<Plugin>> core_plugins;  // built in: "window"
  InvokeHandler invoke;
  SetupHook setup;
  RunCallback callback;
  std::string invoke_key;
  std::shared_ptr<EventHub> hub;
  WebKitWebContext* web_context = nullptr;
  std::vector<std::unique_ptr<Window::Impl>> window_impls;
  std::vector<std::unique_ptr<Window>> windows;
  App* app = nullptr;
  bool exiting = false;
  int exit_code = 0;
  bool automation = false;
};

// Defined in the web view file.
void create_web_view(Runtime& rt, Window::Impl& w);
void handle_invocation(Runtime& rt, Window::Impl& w, Invocation inv);
// Defined in the window file.
void create_window(Runtime& rt, Window::Impl& w);
// The resized event (gtk_window_events.cpp).
void install_window_events(Window::Impl& w);
// Files dragged onto the view become drag-drop events (gtk_dragdrop.cpp).
void install_file_drops(Window::Impl& w);
// Presses at the window's edges resize the undecorated window (gtk_resize_edges.cpp).
void install_resize_edges(Window::Impl& w);
// Shift+Tab reaches the page as Tab with Shift held (gtk_keys.cpp).
void install_key_names(Window::Impl& w);

}  // namespace varnosil::platform
