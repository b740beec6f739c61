#include "client/reply_text.h"

#include <cstring>

#include <fmt/core.h>

#include "base/text.h"
#include "base/utf8.h"

namespace zuvek::client {
namespace {

// The first fault of invalid text at i: an input that ends inside a character that was valid
// so far is incomplete, anything else is a bad sequence of step.length bytes.
bool is_incomplete(std::string_view s, std::size_t i, const Utf8Step& step) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  return i + step.length == s.size() && b0 >= 0xC2 && b0 <= 0xF4;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) { return to_utf8_lossy(bytes); }

SecretString utf8_lossy_secret(std::string_view bytes) { return to_utf8_lossy_as<SecretString>(bytes); }

void utf8_lossy_in_place(SecretString& text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const std::size_t raw_size = text.size();
  std::size_t decoded_size = 0;
  bool valid = true;
  for (std::size_t i = 0; i < raw_size;) {
    const Utf8Step step = utf8_step(text.view(), i);
    decoded_size += step.whole ? step.length : kReplacement.size();
    valid = valid && step.whole;
    i += step.length;
  }
  if (valid) return;
  // The raw bytes move to the end of the grown buffer and are decoded from there to its front.
  // A replacement is never shorter than what it replaces, so what is left to write never
  // outgrows what is left to read: the writing never overtakes the reading.
  text.resize(decoded_size);
  char* const data = text.data();
  const std::size_t raw_at = decoded_size - raw_size;
  std::memmove(data + raw_at, data, raw_size);
  const std::string_view raw(data + raw_at, raw_size);
  std::size_t out = 0;
  for (std::size_t i = 0; i < raw_size;) {
    const Utf8Step step = utf8_step(raw, i);
    if (step.whole) {
      std::memmove(data + out, raw.data() + i, step.length);
      out += step.length;
    } else {
      std::memcpy(data + out, kReplacement.data(), kReplacement.size());
      out += kReplacement.size();
    }
    i += step.length;
  }
}

std::optional<Error> utf8_error(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = utf8_step(bytes, i);
    if (step.whole) {
      i += step.length;
      continue;
    }
    if (is_incomplete(bytes, i, step)) return Error::msg("incomplete utf-8 byte sequence from index {}", i);
    return Error::msg("invalid utf-8 sequence of {} bytes from index {}", step.length, i);
  }
  return std::nullopt;
}

std::vector<std::string_view> split_whitespace(std::string_view text, std::size_t max_words) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size() && words.size() < max_words;) {
    const Utf8Step step = utf8_step(text, i);
    std::size_t next = i;
    const bool white = step.whole && is_white_space(next_code_point(text, next));
    if (white && start != std::string_view::npos) {
      words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!white && start == std::string_view::npos) {
      start = i;
    }
    i += step.length;
  }
  if (start != std::string_view::npos && words.size() < max_words) words.push_back(text.substr(start));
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
