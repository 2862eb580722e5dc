/*
 * Opens addresses and files with GIO's default handlers once the scope functions admit them, and
 * asks a file manager over the session D-Bus to show items. open_path sends a file that is_program
 * flags to reveal instead of to a handler. reveal tries the FileManager1 ShowItems call and, when
 * that fails, opens the first item's folder. The small deleters wrap GObject, GError and g_free
 * results in unique_ptr, so each early return frees them.
 */
#include "opener_system.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string_view>

#include "opener_scope.hpp"

namespace varnosil::platform::opener {

namespace {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GObj = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using GErr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GStr = std::unique_ptr<char, GFree>;

// A file manager that is slow to start still gets a few seconds to answer.
constexpr int kShowItemsTimeoutMs = 5000;

// Content types whose handler would run the file as a program (or install and run it).
constexpr const char* kProgramTypes[] = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-java-archive",
    "application/java-archive",
    "application/x-java-jnlp-file",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/vnd.microsoft.portable-executable",
};

bool has_program_name(const std::filesystem::path& p) {
  std::string name = p.filename().string();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.ends_with(".desktop") || name.ends_with(".jar");
}

bool has_program_type(const std::string& path) {
  GObj<GFile> file(g_file_new_for_path(path.c_str()));
  GObj<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                         nullptr, nullptr));
  // If the query fails, info is null. A missing file or an unknown type counts as not a program.
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (!type) return false;
  for (const char* t : kProgramTypes) {
    // g_content_type_is_a also accepts subtypes, so a type derived from a listed one counts too.
    if (g_content_type_is_a(type, t)) return true;
  }
  return false;
}

std::string file_uri(const std::filesystem::path& path) {
  GObj<GFile> file(g_file_new_for_path(path.c_str()));
  GStr uri(g_file_get_uri(file.get()));
  return uri ? uri.get() : "";
}

Status launch_default(const std::string& uri, std::string_view failed) {
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) {
    GErr err(raw);
    // The GIO message follows the caller's prefix; "no handler" is used when no error was set.
    return fail(std::string(failed) + (err ? err->message : "no handler"));
  }
  return ok();
}

// The path made absolute, without "." and ".." parts or a trailing separator.
std::filesystem::path clean_absolute(const std::string& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  // If no absolute form can be made, the path as given is normalised instead.
  if (ec) abs = path;
  abs = abs.lexically_normal();
  // lexically_normal keeps a trailing separator as an empty file name: "/a/b/" becomes "/a/b",
  // while the root "/" stays as it is.
  if (abs.filename().empty() && abs.has_parent_path() && abs != abs.root_path()) abs = abs.parent_path();
  return abs;
}

bool show_items(const std::vector<std::string>& uris) {
  GError* raw = nullptr;
  // Any failure, of the bus or of the call, returns false, which makes reveal fall back to opening
  // a folder.
  GObj<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErr bus_err(raw);
  if (!bus) return false;
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& u : uris) g_variant_builder_add(&list, "s", u.c_str());
  raw = nullptr;
  // ShowItems takes the URI list and an empty startup id; the call waits at most
  // kShowItemsTimeoutMs.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &list, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr,
      &raw);
  GErr call_err(raw);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

Status reveal(const std::vector<std::filesystem::path>& items) {
  std::vector<std::string> uris;
  for (const auto& p : items) uris.push_back(file_uri(p));
  if (show_items(uris)) return ok();
  // Callers pass at least one item; the fallback opens only the first item's folder.
  return launch_default(file_uri(items.front().parent_path()), "failed to reveal path: ");
}

}  // namespace

bool is_program(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a folder is not a program, and neither is a file that stat
  // cannot read.
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  // The link's own name is checked first, then the canonical target's, so a link named "x" that
  // points to "app.desktop" is still caught.
  if (has_program_name(path)) return true;
  std::error_code ec;
  auto target = std::filesystem::canonical(path, ec);
  if (!ec && has_program_name(target)) return true;
  return has_program_type(path);
}

Status open_url(const std::vector<ScopeEntry>& scope, const std::string& url) {
  if (!url_in_scope(scope, url)) return fail("not allowed to open url " + url);
  return launch_default(url, "failed to open url: ");
}

Result<PathOpening> open_path(const std::vector<ScopeEntry>& scope, const std::string& path) {
  // The scope is checked on the path as given and before stat, so an unadmitted path is refused
  // whether or not it exists.
  if (!path_in_scope(scope, path)) return fail("not allowed to open path " + path);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return fail("failed to open path: " + last_sys_error_text());
  auto item = clean_absolute(path);
  if (is_program(path)) {
    auto s = reveal({item});
    if (!s) return fail(s.error());
    return PathOpening::Revealed;
  }
  auto s = launch_default(file_uri(item), "failed to open path: ");
  if (!s) return fail(s.error());
  return PathOpening::Opened;
}

Status reveal_items(const std::vector<ScopeEntry>& scope, const std::vector<std::string>& paths) {
  if (paths.empty()) return fail(std::string("failed to reveal path: no path given"));
  std::vector<std::filesystem::path> items;
  for (const auto& p : paths) {
    // The first path that is out of scope or missing aborts the whole request, and nothing is
    // revealed.
    if (!path_in_scope(scope, p)) return fail("not allowed to reveal path " + p);
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) return fail("failed to reveal path: " + last_sys_error_text());
    items.push_back(clean_absolute(p));
  }
  return reveal(items);
}

}  // namespace varnosil::platform::opener
