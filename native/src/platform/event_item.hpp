#pragma once
// The text of one "[name,payload]" item of an event chunk, built on the emitting thread.
#include <string>
#include <string_view>

#include "json.hpp"

namespace varnosil::platform {

// An item of any event: the payload's JSON text, invalid UTF-8 replaced.
std::string event_item(std::string_view event, const Json& payload);

// True when `line` is one JSON object (RFC 8259, valid UTF-8, nested at most
// kMaxRecordDepth deep) whose last "type" member is a string: a record the page can take
// parsed. Conservative: a line it refuses may still be valid JSON (a key written with
// escapes, a BOM the page would refuse), and then travels as text.
inline constexpr int kMaxRecordDepth = 256;
bool is_record_text(std::string_view line);

// The item of a line event, payload {"data": line}: a record line goes in raw, so that the
// page's one parse of the chunk yields it as an object; any other line goes as a string.
std::string line_event_item(std::string_view event, std::string_view line);

}  // namespace varnosil::platform
