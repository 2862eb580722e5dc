/*
 * Downloads over HTTPS with libcurl, either into a size-capped string or streamed to a file
 * descriptor. fetch_text and fetch_to_fd each fill a Sink and pass it to perform. perform
 * configures one easy handle and routes every body chunk through on_write, which enforces the byte
 * limit and stores in the Sink why it stopped a transfer. In file mode, start checks the announced
 * length once, at the first chunk or after the transfer for an empty body.
 */
#include "updater_http.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/fatal.hpp"

namespace varnosil::platform::updater {

namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Per-transfer state that on_write reaches through CURLOPT_WRITEDATA; it lives on the fetch
// function's stack for the whole transfer.
struct Sink {
  // Exactly one of the two.
  std::string* text = nullptr;
  uint64_t max_bytes = 0;
  int fd = -1;
  const StartFn* on_start = nullptr;
  const ChunkFn* on_chunk = nullptr;
  CURL* curl = nullptr;
  bool started = false;
  uint64_t written = 0;  // to `fd`
  std::string error;  // why the callback stopped the transfer
};

std::string too_large(uint64_t max_bytes) { return "the answer is larger than " + std::to_string(max_bytes) + " bytes"; }

// False when the announced length is over the limit.
bool start(Sink& s) {
  // Repeated calls return at once, so on_start fires at most once even though on_write calls this
  // for every chunk and fetch_to_fd calls it again at the end.
  if (s.started) return true;
  s.started = true;
  curl_off_t len = -1;
  std::optional<uint64_t> announced;
  // libcurl reports -1 when no length was announced, so `announced` stays empty and only the
  // running count in on_write enforces the limit.
  if (curl_easy_getinfo(s.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0) {
    announced = static_cast<uint64_t>(len);
  }
  if (announced && *announced > s.max_bytes) {
    s.error = too_large(s.max_bytes);
    return false;
  }
  if (s.on_start && *s.on_start) (*s.on_start)(announced);
  return true;
}

// Any return value other than size*count makes libcurl abort the transfer, so returning 0 after
// setting s.error lets perform report the real reason. The catch keeps exceptions from crossing
// into libcurl's C code.
size_t on_write(char* data, size_t size, size_t count, void* p) noexcept {
  auto& s = *static_cast<Sink*>(p);
  const size_t n = size * count;
  try {
    if (s.text) {
      // Example: with a limit of 100 and 90 bytes stored, a 20-byte chunk gives 110, so the
      // transfer stops and the text is not truncated to fit.
      if (s.text->size() + n > s.max_bytes) {
        s.error = too_large(s.max_bytes);
        return 0;
      }
      s.text->append(data, n);
      return n;
    }
    if (!start(s)) return 0;
    if (s.written + n > s.max_bytes) {
      s.error = too_large(s.max_bytes);
      return 0;
    }
    s.written += n;
    size_t done = 0;
    // write may accept fewer bytes than asked, so this loops until the whole chunk is written and
    // retries on EINTR.
    while (done < n) {
      ssize_t w = ::write(s.fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        s.error = "cannot write the download: " + last_sys_error_text();
        return 0;
      }
      done += static_cast<size_t>(w);
    }
    if (s.on_chunk && *s.on_chunk) (*s.on_chunk)(n);
    return n;
  } catch (const std::exception& e) {
    s.error = e.what();
    return 0;
  }
}

Status perform(const std::string& url, const HttpOptions& opts, Sink& sink) {
  CurlPtr curl(curl_easy_init());
  if (!curl) return fail(std::string("cannot start a transfer"));
  sink.curl = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!opts.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, opts.ca_file.c_str());
  // Keeps libcurl from using signals for its timeouts, which matters when transfers run off the
  // main thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Answers of 400 and above end curl_easy_perform with an error instead of passing the error body
  // to on_write.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled transfer ends after a minute without progress.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  if (!opts.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, opts.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    // A callback abort surfaces from libcurl as a generic write error, so the Sink's own message
    // takes priority.
    if (!sink.error.empty()) return fail(sink.error);
    std::string msg = curl_easy_strerror(rc);
    if (errbuf[0]) {
      std::string detail = errbuf;
      while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
      if (detail != msg) msg += ": " + detail;
    }
    return fail(msg);
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Also rejects non-2xx answers that FAILONERROR lets through, such as a final 3xx.
  if (status < 200 || status > 299) return fail("unexpected HTTP status " + std::to_string(status));
  return ok();
}

}  // namespace

void init_http() {
  static std::once_flag once;
  // call_once runs the global setup a single time even when first calls race, and a failure ends
  // the process.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) fatal("libcurl could not be initialised");
  });
}

bool valid_https_url(const std::string& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  bool good = curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
              curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && std::string_view(scheme) == "https" &&
              host[0] != '\0' && url.starts_with("https://") && url.size() > 8 && url[8] != '/';
  curl_free(scheme);
  curl_free(host);
  return good;
}

Result<std::string> fetch_text(const std::string& url, const HttpOptions& opts, size_t max_bytes) {
  init_http();
  std::string body;
  Sink sink;
  sink.text = &body;
  sink.max_bytes = max_bytes;
  auto st = perform(url, opts, sink);
  if (!st) return fail(st.error());
  return body;
}

Status fetch_to_fd(const std::string& url, const HttpOptions& opts, int fd, uint64_t max_bytes,
                   const StartFn& on_start, const ChunkFn& on_chunk) {
  init_http();
  Sink sink;
  sink.fd = fd;
  sink.max_bytes = max_bytes;
  sink.on_start = &on_start;
  sink.on_chunk = &on_chunk;
  auto st = perform(url, opts, sink);
  if (!st) return st;
  if (!start(sink)) return fail(sink.error);  // an empty body still announces its start
  return ok();
}

}  // namespace varnosil::platform::updater
