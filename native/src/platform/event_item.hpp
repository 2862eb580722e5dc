#pragma once
// Events on their way to the page: each item's text is built on the emitting thread, and
// the main thread joins the items into chunks, one script call each.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "json.hpp"

namespace varnosil::platform {

// One event: its name and its payload, each as JSON text.
struct EventItem {
  std::string name;
  std::string payload;
};

// An item of any event: the payload's JSON text, invalid UTF-8 replaced.
EventItem event_item(std::string_view event, const Json& payload);

// True when `line` is one JSON object (RFC 8259, valid UTF-8, nested at most
// kMaxRecordDepth deep) whose last "type" member is a string: a record the page can take
// parsed. Conservative: a line it refuses may still be valid JSON (a key written with
// escapes, a BOM the page would refuse), and then travels as text.
inline constexpr int kMaxRecordDepth = 256;
bool is_record_text(std::string_view line);

// The item of a line event. A record line is its own payload, raw, so that the page's one
// parse of the chunk reads it; any other line goes as the payload {"data": line}.
EventItem line_event_item(std::string_view event, std::string line);

// Takes the oldest items off `items` as one chunk's JSON text: at most `max_items` of them
// and, past the first, no more than `max_bytes` of payload text. A chunk is a list of runs,
// `[name, payload, payload, …]`, each of consecutive events of one name, in order. Empty when
// none waits.
std::string take_event_chunk(std::deque<EventItem>& items, std::size_t max_items, std::size_t max_bytes);

}  // namespace varnosil::platform
