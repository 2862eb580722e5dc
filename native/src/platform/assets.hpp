#pragma once
// The web interface embedded in the executable: each file Brotli-compressed, in a table
// sorted by path and generated at build time.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varnosil::platform {

struct AssetEntry {
  std::string_view path;  // absolute, e.g. "/index.html"
  std::string_view mime;  // bare MIME type
  std::string_view brotli;
  std::size_t size;  // decompressed size
};

struct EmbeddedAssets {
  std::span<const AssetEntry> entries;  // sorted by path
  // 'sha256-...' sources for the inline scripts of "/index.html".
  std::span<const std::string_view> index_script_hashes;
};

// The generated table.
EmbeddedAssets embedded_assets();

struct Asset {
  std::string mime;
  std::string data;
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}
  const AssetEntry* find(std::string_view path) const;
  // Decompressed contents; nullopt for an unknown path or data that does not decompress.
  std::optional<Asset> load(std::string_view path) const;
  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

}  // namespace varnosil::platform
