#pragma once
// ISO 10303-21 string escapes decoded to UTF-8.

#include <string>
#include <string_view>

namespace ostrel_py {

// The text of a STEP string as the reader keeps it (between the quotes, doubled quotes still
// doubled) decoded to plain UTF-8: '' becomes ', \\ becomes \, \X\hh an ISO 8859-1 character,
// \X2\...\X0\ UTF-16 and \X4\...\X0\ UTF-32 code units, \S\c the character c + 128 of the code
// page chosen by the last \PA\ to \PI\ (ISO 8859-1 to -9; -1 until one is chosen). Malformed
// escapes stay as written; code units that name no character become U+FFFD.
std::string decode_step_text(std::string_view raw);

// True when the text holds nothing to decode, so that it can be used as it is.
bool is_plain_step_text(std::string_view raw) noexcept;

}  // namespace ostrel_py
