// Helper of the window tests: a small window to drag from, or a probe of the cursor.
//   drag_source --files PATH...   offers the paths as text/uri-list (file:// URIs)
//   drag_source --uris URI...     offers the URIs as they are, as text/uri-list
//   drag_source --text TEXT       offers the text as plain text
//   drag_source --cursor          answers each line of standard input with
//                                 "cursor <serial>", the pointer's current cursor
// Prints "ready <x window id>" once shown (or "ready 0" for --cursor), then "drag-begin",
// "drag-end" and "drag-failed <reason>" as the drag goes; exits on end of standard input.
#include <X11/extensions/Xfixes.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Offer {
  std::vector<std::string> uris;
  std::string text;
  bool files = false;
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user) {
  auto* offer = static_cast<Offer*>(user);
  if (offer->files) {
    std::vector<gchar*> list;
    for (auto& u : offer->uris) list.push_back(u.data());
    list.push_back(nullptr);
    gtk_selection_data_set_uris(data, list.data());
  } else {
    gtk_selection_data_set_text(data, offer->text.c_str(), -1);
  }
}

void on_begin(GtkWidget*, GdkDragContext*, gpointer) { say("drag-begin"); }
void on_end(GtkWidget*, GdkDragContext*, gpointer) { say("drag-end"); }

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
  say("drag-failed " + std::to_string(static_cast<int>(result)));
  return FALSE;
}

gboolean on_mapped(GtkWidget* widget, GdkEvent*, gpointer) {
  GdkWindow* gw = gtk_widget_get_window(widget);
  say("ready " + std::to_string(static_cast<unsigned long>(gdk_x11_window_get_xid(gw))));
  return FALSE;
}

// The X server's serial of the cursor now shown; the same cursor keeps its serial.
void say_cursor() {
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XFixesCursorImage* img = XFixesGetCursorImage(dpy);
  say("cursor " + std::to_string(img ? img->cursor_serial : 0));
  if (img) XFree(img);
}

gboolean on_stdin(GIOChannel* ch, GIOCondition, gpointer cursor_mode) {
  gchar* line = nullptr;
  GIOStatus st = g_io_channel_read_line(ch, &line, nullptr, nullptr, nullptr);
  g_free(line);
  if (st == G_IO_STATUS_EOF || st == G_IO_STATUS_ERROR) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  if (cursor_mode) say_cursor();
  return G_SOURCE_CONTINUE;
}

int watch_cursor() {
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  int event_base = 0, error_base = 0, major = 4, minor = 0;
  if (!XFixesQueryExtension(dpy, &event_base, &error_base) || !XFixesQueryVersion(dpy, &major, &minor)) {
    std::fprintf(stderr, "drag_source: no XFIXES extension\n");
    return 2;
  }
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &on_stdin, GINT_TO_POINTER(1));
  g_io_channel_unref(in);
  say("ready 0");
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Offer offer;
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--files" && argc > 2) {
    offer.files = true;
    for (int i = 2; i < argc; ++i) {
      GError* err = nullptr;
      gchar* uri = g_filename_to_uri(argv[i], nullptr, &err);
      if (!uri) {
        std::fprintf(stderr, "drag_source: %s\n", err->message);
        return 2;
      }
      offer.uris.emplace_back(uri);
      g_free(uri);
    }
  } else if (mode == "--uris" && argc > 2) {
    offer.files = true;
    for (int i = 2; i < argc; ++i) offer.uris.emplace_back(argv[i]);
  } else if (mode == "--text" && argc == 3) {
    offer.text = argv[2];
  } else if (mode == "--cursor" && argc == 2) {
    return watch_cursor();
  } else {
    std::fprintf(stderr, "usage: drag_source --files PATH... | --uris URI... | --text TEXT | --cursor\n");
    return 2;
  }

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(win), 160, 120);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(offer.files ? "files" : "text"));
  gtk_container_add(GTK_CONTAINER(win), box);

  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  if (offer.files) {
    gtk_target_list_add_uri_targets(targets, 0);
  } else {
    gtk_target_list_add_text_targets(targets, 0);
  }
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_set_target_list(box, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), &offer);
  g_signal_connect(box, "drag-begin", G_CALLBACK(on_begin), nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_end), nullptr);
  g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(win, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &on_stdin, nullptr);
  g_io_channel_unref(in);

  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
