#pragma once
// Which addresses and paths the opener's scopes admit.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/permission.hpp"

namespace varnosil::platform::opener {

// The scheme of an absolute address, in lower case: a letter, then letters, digits, "+",
// "-" or ".", up to the first ":". None for anything else.
std::optional<std::string> url_scheme(std::string_view url);

// True when one of the "url" entries matches the address. "*" matches any run of
// characters (path and query included); the scheme is compared without regard to case.
bool url_in_scope(const std::vector<ScopeEntry>& scope, std::string_view url);

// True when one of the "path" entries matches the path. "**" matches any run of
// characters, "*" any run without "/".
bool path_in_scope(const std::vector<ScopeEntry>& scope, std::string_view path);

}  // namespace varnosil::platform::opener
