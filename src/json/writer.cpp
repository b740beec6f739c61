#include "json/writer.h"

#include <cmath>

#include <fmt/format.h>

#include "json/float_text.h"
#include "json/plain_bytes.h"

namespace zuvek::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void Writer::newline_and_indent() {
  out_.push_back('\n');
  for (std::size_t level = 0; level < has_members_.size(); ++level) out_.append("  ");
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_members_.empty()) return;
  if (has_members_.back()) out_.push_back(',');
  has_members_.back() = true;
  if (style_ == Style::Pretty) newline_and_indent();
}

void Writer::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  has_members_.push_back(false);
}

void Writer::close(char bracket) {
  const bool had_members = has_members_.back();
  has_members_.pop_back();
  if (had_members && style_ == Style::Pretty) newline_and_indent();
  out_.push_back(bracket);
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view name) {
  before_value();
  write_string(name);
  out_.append(style_ == Style::Pretty ? ": " : ":");
  after_key_ = true;
}

void Writer::write_string(std::string_view text) {
  out_.push_back('"');
  std::size_t start = 0;
  for (std::size_t i = end_of_plain_bytes(text, 0); i < text.size(); i = end_of_plain_bytes(text, i + 1)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out_.append(text.substr(start, i - start));
    start = i + 1;
    switch (c) {
      case '"': out_.append("\\\""); break;
      case '\\': out_.append("\\\\"); break;
      case '\b': out_.append("\\b"); break;
      case '\f': out_.append("\\f"); break;
      case '\n': out_.append("\\n"); break;
      case '\r': out_.append("\\r"); break;
      case '\t': out_.append("\\t"); break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out_.append(std::string_view(escape, sizeof escape));
      }
    }
  }
  out_.append(text.substr(start));
  out_.push_back('"');
}

void Writer::string(std::string_view text) {
  before_value();
  write_string(text);
}

void Writer::u64(std::uint64_t n) {
  before_value();
  const fmt::format_int digits(n);
  out_.append(std::string_view(digits.data(), digits.size()));
}

void Writer::i64(std::int64_t n) {
  before_value();
  const fmt::format_int digits(n);
  out_.append(std::string_view(digits.data(), digits.size()));
}

void Writer::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
}

void Writer::null() {
  before_value();
  out_.append("null");
}

void Writer::number(const Number& n) {
  if (auto u = std::get_if<std::uint64_t>(&n.value)) return u64(*u);
  if (auto s = std::get_if<std::int64_t>(&n.value)) return i64(*s);
  const double d = std::get<double>(n.value);
  // JSON has no NaN or infinity; they are written as null.
  if (!std::isfinite(d)) return null();
  before_value();
  out_.append(float_text(d));
}

void Writer::value(const Value& v) {
  if (v.is_null()) return null();
  if (v.is_bool()) return boolean(v.as_bool());
  if (v.is_number()) return number(v.as_number());
  if (v.is_string()) return string(v.as_string());
  if (v.is_array()) {
    begin_array();
    for (const auto& item : v.as_array()) value(item);
    return end_array();
  }
  begin_object();
  for (const auto& [name, member] : v.as_object()) {
    key(name);
    value(member);
  }
  end_object();
}

std::string Writer::take() {
  std::string text(out_.view());
  out_.wipe();
  return text;
}

SecretString Writer::take_secret() { return std::move(out_); }

std::string to_compact(const Value& v) {
  Writer writer(Style::Compact);
  writer.value(v);
  return writer.take();
}

std::string to_pretty(const Value& v) {
  Writer writer(Style::Pretty);
  writer.value(v);
  return writer.take();
}

}  // namespace zuvek::json
