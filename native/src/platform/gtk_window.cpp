/*
 * Builds the top-level GTK window around the web view and implements Window's methods on it.
 * create_window applies the WindowConfig, connects handlers that keep the Impl's normal geometry
 * and its maximized and fullscreen flags current, then creates the view and adds it. Each Window
 * method works through impl_->window and does nothing, or returns false or null, when it is null.
 * geometry() reports the last normal size and position with the current flags, and
 * apply_geometry() restores such a record. Closing goes through the app's exit request rather than
 * destroying the window directly.
 */
#include <cmath>

#include "gtk_runtime.hpp"

namespace varnosil::platform {

namespace {

// The SOURCE operator replaces the pixels with fully transparent ones instead of blending onto
// them, so only what the children draw stays visible; returning FALSE lets them draw.
gboolean on_draw_clear(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Window::Impl*>(data);
  // Closing the window is an exit request; the exit path destroys it.
  w->rt->app->request_exit(0);
  // TRUE stops GTK's default handler, which would destroy the window.
  return TRUE;
}

// Position and size are recorded only while neither maximised nor fullscreen, so normal keeps the
// geometry to restore to; on_state keeps those two flags current.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* w = static_cast<Window::Impl*>(data);
  if (!w->maximized && !w->fullscreen) {
    gtk_window_get_position(GTK_WINDOW(widget), &w->normal.x, &w->normal.y);
    gtk_window_get_size(GTK_WINDOW(widget), &w->normal.width, &w->normal.height);
  }
  return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* ev, gpointer data) {
  auto* w = static_cast<Window::Impl*>(data);
  w->maximized = (ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  w->fullscreen = (ev->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

// Falls back to the primary monitor while the window has no GdkWindow or none matches; the result
// can still be null.
GdkMonitor* monitor_of(GtkWindow* win) {
  GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(win));
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win));
  GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(d, gw) : nullptr;
  return m ? m : gdk_display_get_primary_monitor(d);
}

}  // namespace

void create_window(Runtime& rt, Window::Impl& w) {
  const WindowConfig& c = w.config;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w.window = GTK_WINDOW(win);
  gtk_window_set_title(w.window, c.title.c_str());
  // Sizes are rounded to whole logical pixels, e.g. 800.6 becomes 801; the same values later serve
  // center().
  w.requested_width = static_cast<int>(std::lround(c.width));
  w.requested_height = static_cast<int>(std::lround(c.height));
  gtk_window_set_default_size(w.window, w.requested_width, w.requested_height);
  // A minimum given for only one side leaves the other hint at 0.
  if (c.min_width > 0 || c.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(c.min_width));
    hints.min_height = static_cast<int>(std::lround(c.min_height));
    gtk_window_set_geometry_hints(w.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(w.window, c.decorations);
  gtk_window_set_resizable(w.window, c.resizable);
  gtk_window_set_deletable(w.window, c.closable);
  gtk_window_set_keep_above(w.window, c.always_on_top);
  if (c.center) gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
  if (c.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(win);
    // Without an RGBA visual the default visual stays and the window cannot show transparency.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(win, visual);
    gtk_widget_set_app_paintable(win, TRUE);
    g_signal_connect(win, "draw", G_CALLBACK(on_draw_clear), nullptr);
  }
  if (!rt.ctx.default_icon.rgba.empty()) {
    const Icon& icon = rt.ctx.default_icon;
    // g_bytes_new_static does not copy, so default_icon.rgba must stay alive and unchanged while
    // the pixbuf uses it.
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    // Rows are width * 4 bytes of 8-bit RGBA with alpha, e.g. 128 bytes for a 32-pixel-wide icon.
    GdkPixbuf* pb = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                              static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(w.window, pb);
    g_object_unref(pb);
    g_bytes_unref(bytes);
  }
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), &w);
  g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), &w);
  g_signal_connect_after(win, "window-state-event", G_CALLBACK(on_state), &w);
  create_web_view(rt, w);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w.view));
  if (c.maximized) gtk_window_maximize(w.window);
  if (c.fullscreen) gtk_window_fullscreen(w.window);
  // Realised so a GdkWindow exists for monitor lookups, but not shown here.
  gtk_widget_realize(win);
}

const std::string& Window::label() const { return impl_->config.label; }

std::optional<Monitor> Window::current_monitor() const {
  if (!impl_->window) return std::nullopt;
  GdkMonitor* m = monitor_of(impl_->window);
  if (!m) return std::nullopt;
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  int scale = gdk_monitor_get_scale_factor(m);
  Monitor out;
  out.scale_factor = scale;
  // GDK geometry is in logical pixels; scaling gives device pixels, e.g. 1920x1080 at scale 2
  // becomes 3840x2160, with the origin scaled alike.
  out.width = static_cast<uint32_t>(g.width * scale);
  out.height = static_cast<uint32_t>(g.height * scale);
  out.x = g.x * scale;
  out.y = g.y * scale;
  return out;
}

bool Window::set_size(double width, double height) {
  // Written as !(x > 0) so NaN is rejected as well as zero and negatives.
  if (!impl_->window || !(width > 0) || !(height > 0)) return false;
  impl_->requested_width = static_cast<int>(std::lround(width));
  impl_->requested_height = static_cast<int>(std::lround(height));
  gtk_window_resize(impl_->window, impl_->requested_width, impl_->requested_height);
  return true;
}

bool Window::center() {
  if (!impl_->window) return false;
  GdkMonitor* m = monitor_of(impl_->window);
  if (!m) return false;
  GdkRectangle area;
  gdk_monitor_get_workarea(m, &area);
  // Uses the requested size because the actual one may lag; a 1920x1080 work area at 0,0 and an
  // 800x600 request give 560,240. A window larger than the area gets a negative offset.
  int x = area.x + (area.width - impl_->requested_width) / 2;
  int y = area.y + (area.height - impl_->requested_height) / 2;
  gtk_window_move(impl_->window, x, y);
  return true;
}

void Window::close() {
  if (impl_->window) impl_->rt->app->request_exit(0);
}

void Window::minimize() {
  if (impl_->window) gtk_window_iconify(impl_->window);
}

void Window::toggle_maximize() {
  if (!impl_->window) return;
  if (gtk_window_is_maximized(impl_->window)) {
    gtk_window_unmaximize(impl_->window);
  } else {
    gtk_window_maximize(impl_->window);
  }
}

bool Window::is_maximized() const { return impl_->window && gtk_window_is_maximized(impl_->window); }

bool Window::is_focused() const { return impl_->window && gtk_window_is_active(impl_->window); }

bool Window::start_dragging() {
  GdkEvent* ev = impl_->last_press;
  // Double and triple presses have other event types and are refused.
  if (!impl_->window || !ev || ev->type != GDK_BUTTON_PRESS) return false;
  // After a quick click the button is up again; a move drag then sticks to the pointer.
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(impl_->window));
  GdkDevice* dev = gdk_event_get_device(ev);
  if (gw && dev) {
    GdkModifierType mask;
    gdk_window_get_device_position(gw, dev, nullptr, nullptr, &mask);
    // When the window or device is missing the button check is skipped and the drag starts anyway.
    if (!(mask & GDK_BUTTON1_MASK)) return false;
  }
  gtk_window_begin_move_drag(impl_->window, static_cast<int>(ev->button.button), static_cast<int>(ev->button.x_root),
                             static_cast<int>(ev->button.y_root), ev->button.time);
  return true;
}

Geometry Window::geometry() const {
  // Size and position stay the normal ones even while maximised or fullscreen.
  Geometry g = impl_->normal;
  g.maximized = impl_->maximized;
  g.fullscreen = impl_->fullscreen;
  g.decorated = impl_->window && gtk_window_get_decorated(impl_->window);
  g.visible = impl_->window && gtk_widget_get_visible(GTK_WIDGET(impl_->window));
  return g;
}

void Window::apply_geometry(const Geometry& g, bool position) {
  if (!impl_->window) return;
  // The saved size and position also stand as the normal ones while the window starts
  // maximised or fullscreen, until it is configured otherwise.
  if (g.width > 0 && g.height > 0) {
    // set_size rounds, so normal stores the rounded values it requested.
    set_size(g.width, g.height);
    impl_->normal.width = impl_->requested_width;
    impl_->normal.height = impl_->requested_height;
  }
  if (position) {
    // Clears any centring placement so it cannot override the explicit move.
    gtk_window_set_position(impl_->window, GTK_WIN_POS_NONE);
    gtk_window_move(impl_->window, g.x, g.y);
    impl_->normal.x = g.x;
    impl_->normal.y = g.y;
  } else if (GdkMonitor* m = impl_->config.center ? monitor_of(impl_->window) : nullptr) {
    GdkRectangle area;
    gdk_monitor_get_workarea(m, &area);
    impl_->normal.x = area.x + (area.width - impl_->requested_width) / 2;
    impl_->normal.y = area.y + (area.height - impl_->requested_height) / 2;
  }
  gtk_window_set_decorated(impl_->window, g.decorated);
  // A window saved hidden is shown all the same: nothing could show it again.
  if (g.maximized) gtk_window_maximize(impl_->window);
  if (g.fullscreen) gtk_window_fullscreen(impl_->window);
}

}  // namespace varnosil::platform
