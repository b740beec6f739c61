// The one-line, bounded forms of message texts that events carry: header fields as one line
// and the body as an excerpt that keeps its tabs and line feeds. Inputs are valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/secret.h"

namespace zuvek::watch {

struct SanitizedLine {
  std::string text;
  std::uint64_t input_bytes = 0;
  std::uint64_t output_bytes = 0;
  bool truncated = false;  // the input was longer than the cap, or the output was cut
};

// TAB, LF and CR become spaces; other C0 controls, DEL and C1 controls are dropped; the
// result is cut to at most cap bytes at a character boundary.
SanitizedLine sanitize_line(std::string_view text, std::size_t cap);

inline constexpr std::size_t kExcerptCap = 512;

struct BodyExcerpt {
  SecretString text;
  bool truncated = false;  // cut, or the body had 513 bytes or more
};

// TAB and LF stay; other C0 controls (CR included), DEL and C1 controls are dropped; cut to
// 512 bytes at a character boundary.
BodyExcerpt body_excerpt(std::string_view body);

// The length of the longest prefix of text of at most cap bytes that ends on a character boundary.
std::size_t boundary_at_most(std::string_view text, std::size_t cap);

}  // namespace zuvek::watch
