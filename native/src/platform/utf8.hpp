#pragma once
// UTF-8 text rules shared by the native side: strict validation, lossy decoding of byte
// strings and paths (every invalid sequence becomes U+FFFD), and the Unicode White_Space
// property for trimming and splitting.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnosil {

// Strict UTF-8: no overlong forms, no surrogates (U+D800 to U+DFFF), nothing above U+10FFFF.
bool utf8_is_valid(std::string_view bytes);

// Decodes bytes as UTF-8, replacing every maximal invalid subpart by U+FFFD (the Unicode
// "substitution of maximal subparts" practice, as Rust's from_utf8_lossy and the WHATWG
// decoder do). Valid input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// A path's bytes as text, decoded with utf8_lossy(): what every path becomes in a native
// string (agent command, error text, JSON listing).
std::string path_to_utf8(const std::filesystem::path& p);

// JSON text with every \u escape of a lone surrogate (a high one not followed by an
// escaped low one, or a low one alone) replaced by \uFFFD, so that it parses; script
// strings may hold such halves, which have no UTF-8 form. Everything else is unchanged.
std::string json_replace_lone_surrogates(std::string_view json);

// The Unicode White_Space property: U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_white_space(char32_t c);

// Removes leading and trailing white space. An invalid sequence is not white space, so
// trimming stops at it.
std::string_view trim_unicode_white_space(std::string_view text);

// Splits at runs of white space; white space at either end gives no empty words.
// Meant for valid text; an invalid sequence stays inside its word.
std::vector<std::string> split_unicode_white_space(std::string_view text);

}  // namespace varnosil
