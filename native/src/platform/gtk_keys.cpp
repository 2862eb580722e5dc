// Shift+Tab reaches the view as the keysym ISO_Left_Tab, which the engine names
// "Unidentified": the page would see no Tab key at all. It is handed on as Tab with Shift
// held, as the page sees it on every other platform.
#include <gdk/gdkkeysyms.h>

#include "core_window.hpp"
#include "gtk_runtime.hpp"

namespace varnosil::platform {

namespace {

gboolean on_key(GtkWidget*, GdkEventKey* ev, gpointer) {
  if (ev->keyval == GDK_KEY_ISO_Left_Tab) ev->keyval = GDK_KEY_Tab;
  return FALSE;
}

}  // namespace

void install_key_names(Window::Impl& w) {
  g_signal_connect(w.view, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(w.view, "key-release-event", G_CALLBACK(on_key), nullptr);
}

}  // namespace varnosil::platform
