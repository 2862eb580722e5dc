/*
 * Finds embedded assets by binary search over the path-sorted table and decompresses the entry's
 * Brotli data into a buffer of its recorded size.
 */
#include "assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace varnosil::platform {

const AssetEntry* AssetTable::find(std::string_view path) const {
  // lower_bound gives the first entry not less than the path; a mismatch there means the path is
  // absent.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<Asset> AssetTable::load(std::string_view path) const {
  const AssetEntry* e = find(path);
  if (!e) return std::nullopt;
  Asset out{std::string(e->mime), std::string(e->size, '\0')};
  size_t decoded = e->size;
  auto rc = BrotliDecoderDecompress(e->brotli.size(), reinterpret_cast<const uint8_t*>(e->brotli.data()), &decoded,
                                    reinterpret_cast<uint8_t*>(out.data.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != e->size) return std::nullopt;
  return out;
}

}  // namespace varnosil::platform
