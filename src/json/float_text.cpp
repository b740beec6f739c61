#include "json/float_text.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace zuvek::json {
namespace {

struct ShortestDigits {
  bool negative;
  std::string digits;  // the significant digits, without a point
  int kk;              // 10^(kk-1) <= |value| < 10^kk
};

ShortestDigits shortest_digits(double value) {
  // to_chars without a precision gives the shortest round-trip digits; only the layout is ours.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const auto e_at = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e_at))
    if (c != '.') digits.push_back(c);
  const int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());
  return {negative, digits, exponent + 1};
}

// Digits laid out without an exponent, with ".0" when there is no fraction.
void append_plain(std::string& out, const std::string& digits, int kk) {
  const int length = static_cast<int>(digits.size());
  if (kk >= length) {
    out += digits;
    out.append(static_cast<std::size_t>(kk - length), '0');
    out += ".0";
  } else if (kk > 0) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(kk));
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  }
}

}  // namespace

std::string float_text(double value) {
  const auto [negative, digits, kk] = shortest_digits(value);
  std::string out = negative ? "-" : "";
  if (kk > -5 && kk <= 16) {
    append_plain(out, digits, kk);
  } else {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string float_plain_text(double value) {
  const auto [negative, digits, kk] = shortest_digits(value);
  std::string out = negative ? "-" : "";
  append_plain(out, digits, kk);
  return out;
}

}  // namespace zuvek::json
