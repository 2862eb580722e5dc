#pragma once
// HTTPS transfers of the updater (libcurl): https only, also after redirects; the
// system's certificate store and host-name checks; the environment's proxies.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace varnosil::platform::updater {

struct HttpOptions {
  std::string user_agent;
  // Certificate authorities to trust instead of the system's store (tests only).
  std::filesystem::path ca_file;
};

// Called once before the first byte of the body, with the announced length if any.
using StartFn = std::function<void(std::optional<uint64_t> content_length)>;
// Called for every chunk of the body, after it was written.
using ChunkFn = std::function<void(size_t length)>;

// The body of a 2xx answer, at most `max_bytes` long.
Result<std::string> fetch_text(const std::string& url, const HttpOptions& opts, size_t max_bytes);

// Streams the body of a 2xx answer into `fd`; a body that is announced or turns out to be
// larger than `max_bytes` stops the transfer with an error, before `on_start` when announced.
Status fetch_to_fd(const std::string& url, const HttpOptions& opts, int fd, uint64_t max_bytes,
                   const StartFn& on_start, const ChunkFn& on_chunk);

// Sets up libcurl for the whole process; call once, before any thread transfers.
void init_http();

// True for an absolute https address with a host that libcurl can parse.
bool valid_https_url(const std::string& url);

}  // namespace varnosil::platform::updater
