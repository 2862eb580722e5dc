// Owns the clipboard the way an application does: offers one file's bytes as exactly one
// type, refuses every other, and exits when another client takes the clipboard.
//   clipboard_owner TYPE FILE        (prints "ready" once it owns the clipboard)
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string bytes;

void get(GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>(bytes.data()),
                         static_cast<gint>(bytes.size()));
}

void cleared(GtkClipboard*, gpointer) { gtk_main_quit(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: clipboard_owner TYPE FILE\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "clipboard_owner: cannot open the display\n");
    return 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "clipboard_owner: cannot read %s\n", argv[2]);
    return 1;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  GtkTargetEntry target{argv[1], 0, 0};
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, &target, 1, &get, &cleared, nullptr)) {
    std::fprintf(stderr, "clipboard_owner: cannot own the clipboard\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
