#pragma once
// Commands on the user's files: git status, the workspace tree, pasted images and their purge.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace varnosil {

// ---- git status ----

struct GitFileStatus {
  std::string path;
  std::string kind;  // "untracked", "added", "deleted", "modified" or "renamed"
};

void to_json(Json& j, const GitFileStatus& s);

// Parses the output of `git status --porcelain -z`.
std::vector<GitFileStatus> parse_git_status(std::string_view porcelain);

// The changed files of the working tree at `root`; empty when git fails or `root` is in no
// working tree. Error: "not a directory: " and `root`.
Result<Json> git_status(const std::string& root);

// ---- workspace tree ----

inline constexpr uint32_t kTreeMaxDepth = 4;
inline constexpr size_t kTreeMaxEntries = 800;

struct TreeEntry {
  std::string path;
  uint32_t depth = 0;
  std::string kind;  // "file" or "dir"
  std::string name;
};

void to_json(Json& j, const TreeEntry& e);

enum class DirEntryType { Dir, File, Other, Unknown };

// One entry of a folder listing: its raw name and its own type (links not followed).
struct DirEntry {
  std::string name;
  DirEntryType type = DirEntryType::Unknown;
};

// Folders first, then by the raw bytes of the name.
bool compare_tree_entries(const DirEntry& a, const DirEntry& b);

// Appends the entries of `folder` (at `depth`) and, pre-order, of its sub-folders down to
// `limit`, until the list holds kTreeMaxEntries.
void walk_workspace_tree(const std::string& folder, uint32_t depth, uint32_t limit, std::vector<TreeEntry>& list);

// Error: "not a directory: " and `root`.
Result<Json> list_workspace_tree(const std::string& root, uint32_t max_depth);

// ---- pasted images ----

inline constexpr std::string_view kPastedImagesFolderName = "varnosil-pasted-images";
inline constexpr std::chrono::seconds kPastedImageLifetime{86'400};

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// TMPDIR when set and non-empty, else XDG_RUNTIME_DIR when set and non-empty, else "/tmp".
std::string system_temp_folder();
std::string pasted_images_folder();

// The extension an image is stored with: lower-case ASCII letters and digits, at most
// 8 bytes, else "png".
std::string pasted_image_extension(const std::optional<std::string>& extension);

// Stores the bytes in the pasted-image folder and returns the file's path.
// Errors: "mkdir failed: ", "clock error: " or "write failed: " and the details.
Result<std::string> save_clipboard_image(std::span<const uint8_t> bytes, const std::optional<std::string>& extension);
Result<std::string> save_clipboard_image(std::span<const uint8_t> bytes, const std::optional<std::string>& extension,
                                         const WallClock& clock);

// Deletes the regular files of the pasted-image folder older than kPastedImageLifetime.
// Never throws; every failure is ignored.
void purge_pasted_images() noexcept;
void purge_pasted_images_in(const std::string& folder, const WallClock& clock) noexcept;

}  // namespace varnosil
