// Files dragged onto the web view become "webview:drag-drop" events: enter (with the
// absolute paths), over (position changes), drop (paths) and leave. WebKit never sees a
// drag that carries files, so it never navigates to a dropped file; every other drag
// (text, links within the page) stays WebKit's.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core_window.hpp"
#include "gtk_runtime.hpp"
#include "utf8.hpp"

namespace varnosil::platform {

namespace {

constexpr const char* kUriList = "text/uri-list";

enum class Mode {
  Idle,     // no drag over the view
  Pending,  // the uri-list is asked for; the drag is held back from WebKit meanwhile
  Files,    // a drag of files: the page hears of it, WebKit does not
  WebKit,   // not ours: every signal goes to WebKit
};

struct DropState {
  Window::Impl* w = nullptr;
  Mode mode = Mode::Idle;
  GdkDragContext* context = nullptr;  // ref held while a drag is tracked
  std::vector<std::string> paths;
  double x = 0, y = 0;  // last position, CSS pixels
  bool dropped_early = false;  // released before the uri-list arrived
  guint drop_time = 0;
  guint leave_source = 0;  // pending leave (GTK sends drag-leave right before drag-drop)

  ~DropState() {
    if (leave_source) g_source_remove(leave_source);
    if (context) g_object_unref(context);
  }

  void reset() {
    if (leave_source) g_source_remove(leave_source);
    leave_source = 0;
    if (context) g_object_unref(context);
    context = nullptr;
    mode = Mode::Idle;
    paths.clear();
    dropped_early = false;
  }

  void track(GdkDragContext* ctx) {
    reset();
    context = GDK_DRAG_CONTEXT(g_object_ref(ctx));
  }
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string(kUriList); }

bool offers_uri_list(GdkDragContext* ctx) {
  GdkAtom want = uri_list_atom();
  for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == want) return true;
  }
  return false;
}

// Widget coordinates are logical pixels; the page's are divided by the zoom.
void set_position(DropState& s, int x, int y) {
  double zoom = webkit_web_view_get_zoom_level(s.w->view);
  if (!(zoom > 0)) zoom = 1;
  s.x = x / zoom;
  s.y = y / zoom;
}

Json position_json(const DropState& s) {
  Json p = Json::object();
  p["x"] = std::lround(s.x);
  p["y"] = std::lround(s.y);
  return p;
}

Json paths_json(const DropState& s) {
  Json a = Json::array();
  for (const auto& p : s.paths) a.push_back(p);
  return a;
}

void emit(DropState& s, const char* type, bool with_paths, bool with_position) {
  Json payload = Json::object();
  payload["type"] = type;
  if (with_paths) payload["paths"] = paths_json(s);
  if (with_position) payload["position"] = position_json(s);
  s.w->rt->hub->emit(kDragDropEvent, payload);
}

void answer_status(GdkDragContext* ctx, guint time) {
  GdkDragAction actions = gdk_drag_context_get_actions(ctx);
  GdkDragAction action = (actions & GDK_ACTION_COPY) ? GDK_ACTION_COPY : gdk_drag_context_get_suggested_action(ctx);
  gdk_drag_status(ctx, action, time);
}

// Absolute paths of the file:// URIs; anything else is skipped.
std::vector<std::string> file_paths(GtkSelectionData* data) {
  std::vector<std::string> out;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return out;
  for (gchar** u = uris; *u; ++u) {
    gchar* name = g_filename_from_uri(*u, nullptr, nullptr);
    if (!name) continue;
    if (g_path_is_absolute(name)) out.push_back(path_to_utf8(std::filesystem::path(name)));
    g_free(name);
  }
  g_strfreev(uris);
  return out;
}

void finish_drop(DropState& s, gboolean success, guint time) {
  if (s.context) gtk_drag_finish(s.context, success, FALSE, time);
  s.reset();
}

gboolean leave_later(gpointer data) {
  auto* s = static_cast<DropState*>(data);
  s->leave_source = 0;
  try {
    if (s->mode == Mode::Files) emit(*s, "leave", false, false);
  } catch (...) {
  }
  s->reset();
  return G_SOURCE_REMOVE;
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time, gpointer data) {
  auto* s = static_cast<DropState*>(data);
  try {
    if (ctx != s->context) {
      // A new drag; one of files still open (its leave not yet reported) ends first.
      if (s->mode == Mode::Files) emit(*s, "leave", false, false);
      s->track(ctx);
      s->mode = offers_uri_list(ctx) ? Mode::Pending : Mode::WebKit;
      if (s->mode == Mode::Pending) gtk_drag_get_data(widget, ctx, uri_list_atom(), time);
    }
    if (s->leave_source) {
      // Back over the view before the leave was reported: the drag goes on.
      g_source_remove(s->leave_source);
      s->leave_source = 0;
    }
    if (s->mode == Mode::WebKit) return FALSE;
    double old_x = s->x, old_y = s->y;
    set_position(*s, x, y);
    answer_status(ctx, time);
    // Enter carried the first position; over only reports a change.
    if (s->mode == Mode::Files && (std::lround(old_x) != std::lround(s->x) || std::lround(old_y) != std::lround(s->y))) {
      emit(*s, "over", false, true);
    }
  } catch (...) {
  }
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* ctx, guint, gpointer data) {
  auto* s = static_cast<DropState*>(data);
  if (ctx != s->context) return;
  // A drop follows the leave within the same event; decide once it has had its chance.
  if (!s->leave_source) s->leave_source = g_idle_add(&leave_later, s);
  if (s->mode != Mode::WebKit) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer data) {
  auto* s = static_cast<DropState*>(data);
  if (ctx != s->context || s->mode == Mode::WebKit) return FALSE;
  try {
    if (s->leave_source) {
      g_source_remove(s->leave_source);
      s->leave_source = 0;
    }
    set_position(*s, x, y);
    if (s->mode == Mode::Pending) {
      // The uri-list is still on its way; the drop completes when it arrives.
      s->dropped_early = true;
      s->drop_time = time;
      return TRUE;
    }
    emit(*s, "drop", true, true);
  } catch (...) {
  }
  finish_drop(*s, TRUE, time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                           guint, gpointer user) {
  auto* s = static_cast<DropState*>(user);
  if (ctx != s->context || s->mode != Mode::Pending) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  try {
    if (gtk_selection_data_get_target(data) == uri_list_atom() && gtk_selection_data_get_length(data) >= 0) {
      s->paths = file_paths(data);
    }
    if (s->paths.empty()) {
      // No files (links, other URIs): WebKit takes the drag from the next motion on.
      if (s->dropped_early) {
        finish_drop(*s, FALSE, s->drop_time);
      } else {
        s->mode = Mode::WebKit;
      }
      return;
    }
    s->mode = Mode::Files;
    emit(*s, "enter", true, true);
    if (s->dropped_early) {
      emit(*s, "drop", true, true);
      finish_drop(*s, TRUE, s->drop_time);
    }
  } catch (...) {
    if (s->dropped_early) finish_drop(*s, FALSE, s->drop_time);
  }
}

}  // namespace

void install_file_drops(Window::Impl& w) {
  auto state = std::make_unique<DropState>();
  state->w = &w;
  DropState* s = state.get();
  // Owned by the view from here on; handlers run before WebKit's own.
  g_object_set_data_full(G_OBJECT(w.view), "varnosil-file-drops", state.release(),
                         [](gpointer p) { std::unique_ptr<DropState>(static_cast<DropState*>(p)); });
  g_signal_connect(w.view, "drag-motion", G_CALLBACK(on_drag_motion), s);
  g_signal_connect(w.view, "drag-leave", G_CALLBACK(on_drag_leave), s);
  g_signal_connect(w.view, "drag-drop", G_CALLBACK(on_drag_drop), s);
  g_signal_connect(w.view, "drag-data-received", G_CALLBACK(on_drag_data_received), s);
}

}  // namespace varnosil::platform
