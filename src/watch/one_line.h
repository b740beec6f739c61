// One-line forms of texts that reach standard error or a notice: control characters can
// neither start a new line (forging a "zuvek error:" line) nor move the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zuvek::watch {

// How much of a text from the server or a sender a notice line carries.
inline constexpr std::size_t kNoticeTextLimit = 512;

// Invalid UTF-8 becomes U+FFFD; TAB, LF and CR become a space; the other C0 controls, DEL and
// the C1 controls (U+0080..U+009F) are dropped; nothing else changes. No length cap.
std::string flatten_control_chars(std::string_view bytes);

// flatten_control_chars cut to at most kNoticeTextLimit bytes, at a character boundary.
std::string notice_text(std::string_view bytes);

}  // namespace zuvek::watch
