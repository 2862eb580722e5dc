// The window's resized event: the page hears of every size change and of every change of
// the maximised or fullscreen state.
#include "core_window.hpp"
#include "gtk_runtime.hpp"

namespace varnosil::platform {

namespace {

struct LastSize {
  int width = -1, height = -1;
};

void emit_resized(Window::Impl& w, int width, int height) {
  Json payload = Json::object();
  payload["width"] = width;
  payload["height"] = height;
  w.rt->hub->emit(kResizedEvent, payload);
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* ev, gpointer data) {
  auto* w = static_cast<Window::Impl*>(data);
  auto* last = static_cast<LastSize*>(g_object_get_data(G_OBJECT(w->window), "varnosil-last-size"));
  if (last && (last->width != ev->width || last->height != ev->height)) {
    last->width = ev->width;
    last->height = ev->height;
    emit_resized(*w, ev->width, ev->height);
  }
  return FALSE;
}

gboolean on_state(GtkWidget* widget, GdkEventWindowState* ev, gpointer data) {
  auto* w = static_cast<Window::Impl*>(data);
  if (ev->changed_mask & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    emit_resized(*w, width, height);
  }
  return FALSE;
}

}  // namespace

void install_window_events(Window::Impl& w) {
  auto last = std::make_unique<LastSize>();  // owned by the window object from here on
  g_object_set_data_full(G_OBJECT(w.window), "varnosil-last-size", last.release(),
                         [](gpointer p) { std::unique_ptr<LastSize>(static_cast<LastSize*>(p)); });
  g_signal_connect(w.window, "configure-event", G_CALLBACK(on_configure), &w);
  g_signal_connect_after(w.window, "window-state-event", G_CALLBACK(on_state), &w);
}

}  // namespace varnosil::platform
