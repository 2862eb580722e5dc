#pragma once
// A cheap, copyable, thread-safe handle to the running application: what background
// threads and command bodies may ask of it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json.hpp"

namespace varnosil::platform {

// The payload of a line event: {"data": line}.
inline Json line_payload(std::string line) {
  Json payload = Json::object();
  payload["data"] = std::move(line);
  return payload;
}

class AppHandle {
 public:
  // What the application (or a test double) provides behind the handle.
  struct Backend {
    virtual ~Backend() = default;
    // Queues an event for every web view's listeners; callable from any thread.
    // Returns false when the event cannot be delivered.
    virtual bool emit(std::string_view event, const Json& payload) = 0;
    // Queues a line event, payload {"data": line}. Web views may get a line that is one
    // JSON record as that record instead, parsed once with the rest of what they receive.
    virtual bool emit_record_line(std::string_view event, std::string line) {
      return emit(event, line_payload(std::move(line)));
    }
    // The folder of the application's bundled resources, when there is one.
    virtual std::optional<std::filesystem::path> resource_dir() const = 0;
    // Asks the application to exit (the run-event callback sees the request first).
    virtual void request_exit(int code) = 0;
  };

  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

  bool emit(std::string_view event, const Json& payload) const { return backend_ && backend_->emit(event, payload); }
  bool emit_record_line(std::string_view event, std::string line) const {
    return backend_ && backend_->emit_record_line(event, std::move(line));
  }
  std::optional<std::filesystem::path> resource_dir() const {
    return backend_ ? backend_->resource_dir() : std::nullopt;
  }
  void request_exit(int code) const {
    if (backend_) backend_->request_exit(code);
  }

 private:
  std::shared_ptr<Backend> backend_;
};

}  // namespace varnosil::platform
