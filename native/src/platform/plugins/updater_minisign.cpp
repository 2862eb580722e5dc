/*
 * Decodes Base64 and checks minisign keys and signatures with libsodium. parse_public_key and
 * parse_signature split the text into lines and unpack fixed-size Base64 payloads. verify_file
 * then requires matching key ids and checks the Ed25519 signature over either the file's bytes or
 * their BLAKE2b-512 hash. Last, it checks the global signature that binds the trusted comment.
 * decode_base64 and verify_file call ensure_sodium before using libsodium.
 */
#include "updater_minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/fatal.hpp"
#include "platform/unique_fd.hpp"

namespace varnosil::platform::updater {

namespace {

void ensure_sodium() {
  // sodium_init returns 0 or 1 on success (1 when already initialised), so repeated calls are
  // harmless; only a negative result is fatal.
  if (sodium_init() < 0) fatal("libsodium could not be initialised");
}

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// Lines without their "\n" (or "\r\n"); a final newline ends the last line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  // Example: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps an empty middle line, which breaks
  // the exact line counts below.
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  ensure_sodium();
  // The buffer leaves slack beyond the decoded size: 88 characters give room for 69 bytes, and at
  // most 66 can come out.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::string key_id_text(const KeyId& id) {
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  // Bytes are printed from last to first as two uppercase hex digits each, so 8 bytes give 16
  // characters.
  for (size_t i = id.size(); i-- > 0;) {
    s.push_back(hex[id[i] >> 4]);
    s.push_back(hex[id[i] & 15]);
  }
  return s;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) {
    return fail(std::string("expected an untrusted comment line and a key line"));
  }
  auto raw = decode_base64(lines[1]);
  // The payload must be 42 bytes: the 2-byte algorithm, the 8-byte key id and the 32-byte Ed25519
  // key.
  if (!raw || raw->size() != 2 + 8 + 32) return fail(std::string("the key line is not a Base64 Ed25519 key"));
  if (raw->compare(0, 2, "Ed") != 0) return fail(std::string("the key's algorithm is not Ed25519"));
  PublicKey k;
  std::memcpy(k.key_id.data(), raw->data() + 2, 8);
  std::memcpy(k.key.data(), raw->data() + 10, 32);
  return k;
}

Result<Signature> parse_signature(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail(std::string("expected the four lines of a minisign signature"));
  }
  auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 2 + 8 + 64) return fail(std::string("the signature line is not a Base64 signature"));
  Signature s;
  // "ED" marks a signature over the file's BLAKE2b-512 hash and "Ed" a signature over the file
  // itself; any other algorithm fails.
  if (raw->compare(0, 2, "ED") == 0) {
    s.prehashed = true;
  } else if (raw->compare(0, 2, "Ed") != 0) {
    return fail(std::string("unknown signature algorithm"));
  }
  std::memcpy(s.key_id.data(), raw->data() + 2, 8);
  std::memcpy(s.signature.data(), raw->data() + 10, 64);
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return fail(std::string("the global signature is not Base64 of 64 bytes"));
  std::memcpy(s.global_signature.data(), global->data(), 64);
  return s;
}

Status verify_file(const std::filesystem::path& file, const PublicKey& key, const Signature& sig) {
  ensure_sodium();
  // Comparing key ids first gives a clear message, naming both ids, before the file is read.
  if (sig.key_id != key.key_id) {
    return fail("the signature was made with another key (" + key_id_text(sig.key_id) + ", expected " +
                key_id_text(key.key_id) + ")");
  }
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail("cannot read the download: " + last_sys_error_text());

  std::vector<unsigned char> message;
  crypto_generichash_state hash;
  crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> buf(1 << 16);
  while (true) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read the download: " + last_sys_error_text());
    if (n == 0) break;
    if (sig.prehashed) {
      crypto_generichash_update(&hash, buf.data(), static_cast<size_t>(n));
    } else {
      // Signatures over the file itself need the whole file in one buffer, since
      // crypto_sign_verify_detached takes a single message.
      message.insert(message.end(), buf.begin(), buf.begin() + n);
    }
  }
  if (sig.prehashed) {
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&hash, message.data(), message.size());
  }
  if (crypto_sign_verify_detached(sig.signature.data(), message.data(), message.size(), key.key.data()) != 0) {
    return fail(std::string("the signature does not match the downloaded file"));
  }
  // The global signature covers the 64 signature bytes followed by the trusted comment, so an
  // altered comment fails here even when the file verified.
  std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.key.data()) != 0) {
    return fail(std::string("the signature's trusted comment does not verify"));
  }
  return ok();
}

}  // namespace varnosil::platform::updater
