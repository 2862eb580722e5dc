/*
 * Lists a workspace folder for the page as a flat, pre-order list of entries, with folders before
 * files at each level. list_workspace_tree checks the root, caps the depth at kTreeMaxDepth and
 * calls walk_workspace_tree. That opens the folder and hands its descriptor to walk_open_folder,
 * which reads and sorts every entry, appends the ones it keeps and recurses into sub-folders
 * through openat on the parent's descriptor. It skips hidden names, a fixed set of build-output
 * names, links and special files, and the shared list stops growing at kTreeMaxEntries.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "platform/unique_fd.hpp"
#include "platform/utf8.hpp"
#include "workspace.hpp"
#include "workspace_paths.hpp"

namespace varnosil {

void to_json(Json& j, const TreeEntry& e) {
  j = Json::object();
  j["path"] = e.path;
  j["depth"] = e.depth;
  j["kind"] = e.kind;
  j["name"] = e.name;
}

bool compare_tree_entries(const DirEntry& a, const DirEntry& b) {
  const bool a_dir = a.type == DirEntryType::Dir;
  const bool b_dir = b.type == DirEntryType::Dir;
  // A folder sorts before any non-folder; Unknown and Other count as non-folders.
  if (a_dir != b_dir) return a_dir;
  // Bytes are compared unsigned, so names with bytes from 0x80 sort after ASCII names whatever the
  // signedness of char.
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [](char l, char r) { return static_cast<unsigned char>(l) < static_cast<unsigned char>(r); });
}

namespace {

constexpr std::array<std::string_view, 5> kSkippedNames = {"out", "dist", "build", "target", "node_modules"};

bool is_skipped(std::string_view name) {
  // Any name starting with a dot is skipped, so folders such as .git are neither listed nor
  // walked.
  return name.starts_with('.') || std::find(kSkippedNames.begin(), kSkippedNames.end(), name) != kSkippedNames.end();
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirEntryType type_of(int dir_fd, const dirent& e) {
  switch (e.d_type) {
    case DT_DIR:
      return DirEntryType::Dir;
    case DT_REG:
      return DirEntryType::File;
    // DT_UNKNOWN, from file systems that leave d_type unset, falls through to an fstatat that does
    // not follow links.
    case DT_UNKNOWN:
      break;
    default:
      return DirEntryType::Other;
  }
  struct stat st {};
  // A failed stat gives Unknown, and the walk later drops the entry.
  if (::fstatat(dir_fd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DirEntryType::Unknown;
  if (S_ISDIR(st.st_mode)) return DirEntryType::Dir;
  if (S_ISREG(st.st_mode)) return DirEntryType::File;
  return DirEntryType::Other;
}

// Walks the open folder `dir`, whose path (raw bytes) is `folder`.
void walk_open_folder(UniqueFd dir, const std::string& folder, uint32_t depth, uint32_t limit,
                      std::vector<TreeEntry>& list) {
  if (depth > limit || list.size() >= kTreeMaxEntries) return;
  DirHandle handle(::fdopendir(dir.get()));
  if (!handle) return;
  dir.release();  // now owned by the DIR stream
  const int dir_fd = ::dirfd(handle.get());

  std::vector<DirEntry> entries;
  while (const dirent* e = ::readdir(handle.get())) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    entries.push_back({e->d_name, type_of(dir_fd, *e)});
  }
  std::stable_sort(entries.begin(), entries.end(), compare_tree_entries);

  for (const auto& entry : entries) {
    // Checked before each entry, so a recursion that filled the list also stops the remaining
    // siblings.
    if (list.size() >= kTreeMaxEntries) return;
    std::string name = utf8_lossy(entry.name);
    if (is_skipped(name)) continue;
    if (entry.type != DirEntryType::File && entry.type != DirEntryType::Dir) continue;
    std::string raw_path = workspace_paths::join(folder, entry.name);
    const bool is_dir = entry.type == DirEntryType::Dir;
    // The path stays in raw bytes for the recursion; only the stored copy becomes lossy UTF-8.
    list.push_back({utf8_lossy(raw_path), depth, is_dir ? "dir" : "file", std::move(name)});
    // With limit 1, an entry at depth 1 is listed, but its folder is not opened because depth 2
    // would exceed the limit.
    if (!is_dir || depth + 1 > limit) continue;
    // Opened relative to its parent and never through a link, even one that replaced the
    // folder after it was listed.
    UniqueFd child(::openat(dir_fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child) walk_open_folder(std::move(child), raw_path, depth + 1, limit, list);
  }
}

}  // namespace

void walk_workspace_tree(const std::string& folder, uint32_t depth, uint32_t limit, std::vector<TreeEntry>& list) {
  if (depth > limit || list.size() >= kTreeMaxEntries) return;
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) walk_open_folder(std::move(dir), folder, depth, limit, list);
}

Result<Json> list_workspace_tree(const std::string& root, uint32_t max_depth) {
  if (!workspace_paths::is_directory(root)) return fail("not a directory: " + root);
  std::vector<TreeEntry> list;
  walk_workspace_tree(root, 0, std::min(max_depth, kTreeMaxDepth), list);
  return Json(list);
}

}  // namespace varnosil
