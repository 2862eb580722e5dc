#pragma once
// Minisign public keys and signatures, verified with libsodium.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace varnosil::platform::updater {

// Standard Base64 with padding; nullopt for anything else.
std::optional<std::string> decode_base64(std::string_view text);

using KeyId = std::array<uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature is over the BLAKE2b-512 hash of the file
  KeyId key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};  // over `signature` followed by the trusted comment
};

// The two-line text form: "untrusted comment: ..." and the Base64 key.
Result<PublicKey> parse_public_key(std::string_view text);
// The four-line text of a .minisig file.
Result<Signature> parse_signature(std::string_view text);

// Checks the key id, the signature of the file's contents and the global signature.
Status verify_file(const std::filesystem::path& file, const PublicKey& key, const Signature& sig);

// The key id as minisign prints it (hexadecimal, most significant byte first).
std::string key_id_text(const KeyId& id);

}  // namespace varnosil::platform::updater
