#include "client/reply_text.h"

#include <fmt/core.h>

#include "base/text.h"

namespace zuvek::client {
namespace {

struct Scan {
  std::size_t length = 0;        // of the valid character at the position, or 0
  std::size_t bad = 0;           // bytes of the invalid sequence (when length is 0 and not incomplete)
  bool incomplete = false;       // the input ends inside a character that was valid so far
};

bool in(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

Scan scan(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {1, 0, false};
  std::size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (in(b0, 0xC2, 0xDF)) {
    need = 1;
  } else if (in(b0, 0xE0, 0xEF)) {
    need = 2;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (in(b0, 0xF0, 0xF4)) {
    need = 3;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {0, 1, false};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return {0, 0, true};
    const auto b = static_cast<unsigned char>(s[i + k]);
    const bool ok = k == 1 ? in(b, low, high) : in(b, 0x80, 0xBF);
    if (!ok) return {0, k, false};
  }
  return {need + 1, 0, false};
}

char32_t decode(std::string_view s, std::size_t i, std::size_t length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (length == 1) return b0;
  char32_t code = b0 & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return code;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

template <class Text>
Text lossy(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Scan step = scan(bytes, i);
    if (step.length > 0) {
      out.append(bytes.substr(i, step.length));
      i += step.length;
      continue;
    }
    out.append("\xEF\xBF\xBD");
    i = step.incomplete ? bytes.size() : i + step.bad;
  }
  return out;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) { return lossy<std::string>(bytes); }

SecretString utf8_lossy_secret(std::string_view bytes) { return lossy<SecretString>(bytes); }

std::optional<Error> utf8_error(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Scan step = scan(bytes, i);
    if (step.length > 0) {
      i += step.length;
      continue;
    }
    if (step.incomplete) return Error::msg("incomplete utf-8 byte sequence from index {}", i);
    return Error::msg("invalid utf-8 sequence of {} bytes from index {}", step.bad, i);
  }
  return std::nullopt;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const Scan step = scan(text, i);
    const std::size_t length = step.length > 0 ? step.length : 1;
    const bool white = step.length > 0 && is_white_space(decode(text, i, step.length));
    if (white && start != std::string_view::npos) {
      words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!white && start == std::string_view::npos) {
      start = i;
    }
    i += length;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

Result<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
  if (text.empty()) return Error("cannot parse integer from empty string");
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return Error("invalid digit found in string");
  std::uint64_t value = 0;
  // Digit by digit, the first fault in reading order decides the message.
  for (char c : digits) {
    if (c < '0' || c > '9') return Error("invalid digit found in string");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (digit > max || value > (max - digit) / 10) return Error("number too large to fit in target type");
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace zuvek::client
