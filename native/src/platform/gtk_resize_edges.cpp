// The undecorated window has no frame to resize it by: a primary press within a few pixels
// of its edges or corners starts a window-manager resize, and the pointer shows the
// matching cursor there. The page never sees those presses (it still sees the pointer
// move); everywhere else the cursor is WebKit's.
#include <array>
#include <memory>
#include <optional>

#include "gtk_runtime.hpp"

namespace varnosil::platform {

namespace {

constexpr int kBorder = 5;   // logical pixels from an edge
constexpr int kCorner = 10;  // along an edge, this close to the next one counts as the corner

// The edge or corner under (x, y) in a window of width x height, if any.
std::optional<GdkWindowEdge> edge_at(double x, double y, int width, int height) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  bool left = x < kBorder, right = x >= width - kBorder;
  bool top = y < kBorder, bottom = y >= height - kBorder;
  if (!left && !right && !top && !bottom) return std::nullopt;
  // Near a corner along either edge counts as the corner.
  if (top || bottom) {
    left = left || x < kCorner;
    right = right || x >= width - kCorner;
  }
  if (left || right) {
    top = top || y < kCorner;
    bottom = bottom || y >= height - kCorner;
  }
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  return GDK_WINDOW_EDGE_EAST;
}

struct CursorSpec {
  const char* name;
  GdkCursorType fallback;
};

// Indexed by GdkWindowEdge.
constexpr std::array<CursorSpec, 8> kCursors{{
    {"nw-resize", GDK_TOP_LEFT_CORNER},
    {"n-resize", GDK_TOP_SIDE},
    {"ne-resize", GDK_TOP_RIGHT_CORNER},
    {"w-resize", GDK_LEFT_SIDE},
    {"e-resize", GDK_RIGHT_SIDE},
    {"sw-resize", GDK_BOTTOM_LEFT_CORNER},
    {"s-resize", GDK_BOTTOM_SIDE},
    {"se-resize", GDK_BOTTOM_RIGHT_CORNER},
}};

struct EdgeState {
  Window::Impl* w = nullptr;
  std::array<GdkCursor*, 8> cursors{};
  GdkCursor* shown = nullptr;   // ours, while the pointer is at an edge
  GdkCursor* webkit = nullptr;  // WebKit's cursor to give back (ref held; may be null)
  GdkWindow* hooked = nullptr;  // the view's GdkWindow whose cursor changes we watch
  gulong notify_id = 0;

  ~EdgeState() {
    unhook();
    if (webkit) g_object_unref(webkit);
    for (GdkCursor* c : cursors) {
      if (c) g_object_unref(c);
    }
  }

  void unhook() {
    if (hooked && notify_id) g_signal_handler_disconnect(hooked, notify_id);
    hooked = nullptr;
    notify_id = 0;
  }

  GdkCursor* cursor_for(GdkWindowEdge edge) {
    auto i = static_cast<size_t>(edge);
    if (i >= cursors.size()) return nullptr;
    if (!cursors[i]) {
      GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(w->view));
      cursors[i] = gdk_cursor_new_from_name(d, kCursors[i].name);
      if (!cursors[i]) cursors[i] = gdk_cursor_new_for_display(d, kCursors[i].fallback);
    }
    return cursors[i];
  }

  void keep_webkit_cursor(GdkCursor* c) {
    if (c == webkit) return;
    if (webkit) g_object_unref(webkit);
    webkit = c ? GDK_CURSOR(g_object_ref(c)) : nullptr;
  }

  void show(GdkWindowEdge edge) {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->view));
    GdkCursor* c = cursor_for(edge);
    if (!gw || !c) return;
    if (!shown) keep_webkit_cursor(gdk_window_get_cursor(gw));
    shown = c;
    if (gdk_window_get_cursor(gw) != c) gdk_window_set_cursor(gw, c);
  }

  void give_back() {
    if (!shown) return;
    shown = nullptr;
    if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->view))) gdk_window_set_cursor(gw, webkit);
    keep_webkit_cursor(nullptr);
  }
};

bool can_resize(const Window::Impl& w) {
  if (!w.window || !gtk_window_get_resizable(w.window)) return false;
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (!top) return false;
  GdkWindowState st = gdk_window_get_state(top);
  return !(st & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN));
}

// The edge under an event at (x, y) of `from`, in the coordinates of the whole window.
std::optional<GdkWindowEdge> edge_under(const Window::Impl& w, GdkWindow* from, double x, double y) {
  GtkWidget* view = GTK_WIDGET(w.view);
  GdkWindow* view_window = gtk_widget_get_window(view);
  for (GdkWindow* gw = from; gw != view_window; gw = gdk_window_get_parent(gw)) {
    if (!gw) return std::nullopt;
    gdk_window_coords_to_parent(gw, x, y, &x, &y);
  }
  int wx = 0, wy = 0;
  if (!gtk_widget_translate_coordinates(view, GTK_WIDGET(w.window), static_cast<int>(x), static_cast<int>(y), &wx,
                                        &wy)) {
    return std::nullopt;
  }
  int width = gtk_widget_get_allocated_width(GTK_WIDGET(w.window));
  int height = gtk_widget_get_allocated_height(GTK_WIDGET(w.window));
  return edge_at(wx, wy, width, height);
}

constexpr auto kButtons =
    static_cast<GdkModifierType>(GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK |
                                 GDK_BUTTON5_MASK);

gboolean on_press(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto* s = static_cast<EdgeState*>(data);
  if (ev->button != GDK_BUTTON_PRIMARY || !can_resize(*s->w)) return FALSE;
  auto edge = edge_under(*s->w, ev->window, ev->x, ev->y);
  if (!edge) return FALSE;
  // Double and triple presses at an edge are not the page's either.
  if (ev->type == GDK_BUTTON_PRESS) {
    gtk_window_begin_resize_drag(s->w->window, *edge, static_cast<int>(ev->button), static_cast<int>(ev->x_root),
                                 static_cast<int>(ev->y_root), ev->time);
  }
  return TRUE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
  auto* s = static_cast<EdgeState*>(data);
  // With a button held the pointer belongs to whatever the press started in the page.
  std::optional<GdkWindowEdge> edge;
  if (!(ev->state & kButtons) && can_resize(*s->w)) edge = edge_under(*s->w, ev->window, ev->x, ev->y);
  if (edge) {
    s->show(*edge);
  } else {
    s->give_back();
  }
  // The page still follows the pointer; WebKit's cursor changes meanwhile are answered
  // by on_cursor_changed.
  return FALSE;
}

gboolean on_leave(GtkWidget*, GdkEventCrossing*, gpointer data) {
  static_cast<EdgeState*>(data)->give_back();
  return FALSE;
}

// WebKit sets its cursor when the page's changes, also late; at an edge ours stays, and
// WebKit's newest is the one given back.
void on_cursor_changed(GObject* object, GParamSpec*, gpointer data) {
  auto* s = static_cast<EdgeState*>(data);
  if (!s->shown) return;
  GdkWindow* gw = GDK_WINDOW(object);
  GdkCursor* now = gdk_window_get_cursor(gw);
  if (now == s->shown) return;
  s->keep_webkit_cursor(now);
  gdk_window_set_cursor(gw, s->shown);
}

void on_realize(GtkWidget* view, gpointer data) {
  auto* s = static_cast<EdgeState*>(data);
  s->unhook();
  if (GdkWindow* gw = gtk_widget_get_window(view)) {
    s->hooked = gw;
    s->notify_id = g_signal_connect(gw, "notify::cursor", G_CALLBACK(on_cursor_changed), s);
  }
}

void on_unrealize(GtkWidget*, gpointer data) {
  auto* s = static_cast<EdgeState*>(data);
  s->shown = nullptr;
  s->keep_webkit_cursor(nullptr);
  s->unhook();
}

}  // namespace

void install_resize_edges(Window::Impl& w) {
  auto state = std::make_unique<EdgeState>();
  state->w = &w;
  EdgeState* s = state.get();
  // Owned by the view from here on.
  g_object_set_data_full(G_OBJECT(w.view), "varnosil-resize-edges", state.release(),
                         [](gpointer p) { std::unique_ptr<EdgeState>(static_cast<EdgeState*>(p)); });
  gtk_widget_add_events(GTK_WIDGET(w.view), GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
  // Before WebKit's own handlers, which are the class's.
  g_signal_connect(w.view, "button-press-event", G_CALLBACK(on_press), s);
  g_signal_connect(w.view, "motion-notify-event", G_CALLBACK(on_motion), s);
  g_signal_connect(w.view, "leave-notify-event", G_CALLBACK(on_leave), s);
  g_signal_connect_after(w.view, "realize", G_CALLBACK(on_realize), s);
  g_signal_connect(w.view, "unrealize", G_CALLBACK(on_unrealize), s);
  if (gtk_widget_get_realized(GTK_WIDGET(w.view))) on_realize(GTK_WIDGET(w.view), s);
}

}  // namespace varnosil::platform
