// The native open and save panels ("plugin:dialog|open", "plugin:dialog|save"), modal to
// the window "main", and the page's alert and confirm (scripts/dialog.js).
#include <gtk/gtk.h>

#include <exception>
#include <memory>

#include "dialog_options.hpp"
#include "platform/app.hpp"
#include "platform/gtk_runtime.hpp"
#include "plugins.hpp"

namespace varnosil::platform {

namespace page_scripts {
extern const char dialog[];
}

namespace plugins {

namespace {

// A deleter that lets GStr free glib-allocated strings with g_free when it leaves scope.
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GStr = std::unique_ptr<char, GFree>;

// Handed to the response signal as user data; on_response takes ownership and deletes it.
struct PendingDialog {
  Resolver resolver;
  bool multiple = false;
};

void apply_filters(GtkFileChooser* chooser, const std::vector<dialog::FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser takes it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, dialog::extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Where the panel starts: a folder opens as it is; a file path selects the file (open) or
// proposes its name in its folder (save).
void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool save) {
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  // dirname and basename return new strings, freed by GStr; "/tmp/a.txt" gives "/tmp" and "a.txt".
  GStr folder(g_path_get_dirname(path.c_str()));
  GStr name(g_path_get_basename(path.c_str()));
  // A folder that does not exist is skipped, and the panel keeps its own start folder.
  if (g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder.get());
  if (save) {
    gtk_file_chooser_set_current_name(chooser, name.get());
  } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    // Open preselects the file only when it exists.
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
}

// A single choice gives one path. Multiple choices give a list of paths. No choice, or an empty
// list, gives null.
Json chosen(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    GStr file(gtk_file_chooser_get_filename(chooser));
    return file ? Json(file.get()) : Json(nullptr);
  }
  Json out = Json::array();
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* l = files; l; l = l->next) out.push_back(static_cast<const char*>(l->data));
  g_slist_free_full(files, g_free);
  return out.empty() ? Json(nullptr) : out;
}

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
  // Takes back the PendingDialog released in show_panel, so it is freed on every path out of this
  // handler.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  try {
    // Cancel, or closing the panel, answers null rather than an error.
    pending->resolver.resolve(response == GTK_RESPONSE_ACCEPT ? chosen(GTK_FILE_CHOOSER(native), pending->multiple)
                                                              : Json(nullptr));
  } catch (const std::exception& e) {
    // Any exception while building the answer rejects it, so the Promise does not stay open.
    pending->resolver.reject(e.what());
  }
  // Releases the reference taken by gtk_file_chooser_native_new.
  g_object_unref(native);
}

// Parses the options, builds and shows the panel, and returns at once; the answer arrives later
// through on_response.
void show_panel(App& app, Invocation& inv, bool save) {
  auto options = dialog::parse_options(inv.cmd, inv.args);
  if (!options) {
    inv.resolver.reject(options.error());
    return;
  }
  const dialog::DialogOptions& o = *options;
  // Save takes precedence over directory: a save with directory true is still a save panel.
  GtkFileChooserAction action = save          ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
  Window* main = app.get_window("main");
  // Without a window "main", or its native window, the panel has no parent.
  GtkWindow* parent = main && main->impl() ? main->impl()->window : nullptr;
  GtkFileChooserNative* native = gtk_file_chooser_native_new(o.title ? o.title->c_str() : nullptr, parent, action,
                                                             nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  } else {
    // Multiple selection is set only for open; a save panel ignores the option.
    gtk_file_chooser_set_select_multiple(chooser, o.multiple);
  }
  // Filters are added for open and save panels, not for folder selection.
  if (!o.directory || save) apply_filters(chooser, o.filters);
  // An empty default path counts as absent.
  if (o.default_path && !o.default_path->empty()) apply_default_path(chooser, *o.default_path, save);
  // multiple is kept only for open panels, so a save always answers with one path or null. Once
  // released, the pointer belongs to the signal connection.
  auto pending = std::make_unique<PendingDialog>(PendingDialog{inv.resolver, !save && o.multiple});
  g_signal_connect(native, "response", G_CALLBACK(on_response), pending.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  std::string page_script() const override { return page_scripts::dialog; }

  // Any other command returns false, to be reported as unknown. Open and save return true even
  // when they have rejected the options.
  bool invoke(App& app, Invocation& inv) override {
    if (inv.cmd == "open") {
      show_panel(app, inv, false);
    } else if (inv.cmd == "save") {
      show_panel(app, inv, true);
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_dialog() { return std::make_unique<DialogPlugin>(); }

}  // namespace plugins

}  // namespace varnosil::platform
