#include <gtk/gtk.h>

#include <memory>

#include "clipboard.hpp"

namespace varnosil::platform {

std::optional<std::string> pick_image_target(const std::vector<std::string>& targets) {
  const std::string* first = nullptr;
  for (const auto& t : targets) {
    if (t == "image/png") return t;
    if (!first && t.starts_with("image/") && t.size() > 6) first = &t;
  }
  if (first) return *first;
  return std::nullopt;
}

namespace {

using Done = std::function<void(std::optional<ClipboardImage>)>;

// One read on a hidden widget of its own: the clipboard object that GTK shares per display
// takes one transfer at a time and silently drops a request made while the engine is
// reading through it.
struct ImageRead {
  Done done;
  GtkWidget* widget;
  std::string type;  // empty while the targets are asked for
};

gboolean destroy_widget(gpointer widget) {
  gtk_widget_destroy(GTK_WIDGET(widget));
  return G_SOURCE_REMOVE;
}

// Nothing thrown crosses back into GTK. The widget goes once its signal has returned.
void finish(ImageRead* r, std::optional<ClipboardImage> image) {
  std::unique_ptr<ImageRead> owned(r);
  g_signal_handlers_disconnect_matched(r->widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, r);
  g_idle_add(&destroy_widget, r->widget);
  try {
    r->done(std::move(image));
  } catch (...) {
  }
}

std::optional<std::string> image_target_of(GtkSelectionData* data) {
  GdkAtom* atoms = nullptr;
  gint n = 0;
  if (!gtk_selection_data_get_targets(data, &atoms, &n)) return std::nullopt;
  std::optional<std::string> target;
  try {
    std::vector<std::string> names;
    for (gint i = 0; i < n; i++) {
      gchar* name = gdk_atom_name(atoms[i]);
      if (name) names.emplace_back(name);
      g_free(name);
    }
    target = pick_image_target(names);
  } catch (...) {
  }
  g_free(atoms);
  return target;
}

void on_received(GtkWidget* widget, GtkSelectionData* data, guint, gpointer p) {
  auto* r = static_cast<ImageRead*>(p);
  if (r->type.empty()) {
    std::optional<std::string> target = image_target_of(data);
    if (!target) return finish(r, std::nullopt);
    r->type = std::move(*target);
    if (!gtk_selection_convert(widget, GDK_SELECTION_CLIPBOARD, gdk_atom_intern(r->type.c_str(), FALSE),
                               GDK_CURRENT_TIME))
      finish(r, std::nullopt);
    return;
  }
  gint length = gtk_selection_data_get_length(data);
  const guchar* bytes = gtk_selection_data_get_data(data);
  if (length < 0 || !bytes) return finish(r, std::nullopt);
  std::optional<ClipboardImage> image;
  try {
    image = ClipboardImage{r->type, std::string(reinterpret_cast<const char*>(bytes), length)};
  } catch (...) {
  }
  finish(r, std::move(image));
}

}  // namespace

void read_clipboard_image(GtkWidget* near, Done done) {
  GtkWidget* widget = gtk_invisible_new_for_screen(gtk_widget_get_screen(near));
  auto* r = std::make_unique<ImageRead>(ImageRead{std::move(done), widget, {}}).release();
  g_signal_connect(widget, "selection-received", G_CALLBACK(&on_received), r);
  if (!gtk_selection_convert(widget, GDK_SELECTION_CLIPBOARD, gdk_atom_intern_static_string("TARGETS"),
                             GDK_CURRENT_TIME))
    finish(r, std::nullopt);
}

}  // namespace varnosil::platform
