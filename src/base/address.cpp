/*
 * Checks address and message-id syntax byte by byte, and reduces recorded addresses and host names
 * to one comparable form. The validators change nothing, so local_mailbox_address normalises first
 * and validates the result. The host functions share normalize_host, so letter case, outer white
 * space and trailing dots do not affect a match.
 */
#include "base/address.h"

#include "base/text.h"

namespace zuvek {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool is_local_part_char(char c) {
  constexpr std::string_view kMarks = "!#$%&'*+-./=?^_`{|}~";
  return is_ascii_alnum(c) || kMarks.find(c) != std::string_view::npos;
}

bool is_domain_char(char c) { return is_ascii_alnum(c) || c == '-' || c == '.'; }

// An empty part passes here, so is_valid_email refuses empty parts before it calls this.
bool has_dot_fault(std::string_view part) {
  return part.starts_with('.') || part.ends_with('.') || part.find("..") != std::string_view::npos;
}

template <class Pred>
bool all_of(std::string_view part, Pred pred) {
  for (char c : part) {
    if (!pred(c)) return false;
  }
  return true;
}

// Trim, drop trailing dots, lowercase.
std::string normalize_host(std::string_view text) {
  std::string_view trimmed = trim_whitespace(text);
  while (trimmed.ends_with('.')) trimmed.remove_suffix(1);
  return ascii_lowercase(trimmed);
}

}  // namespace

bool is_valid_email(std::string_view text) {
  if (text.empty() || text.size() > 254) return false;
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos) return false;
  const std::string_view local = text.substr(0, at);
  const std::string_view domain = text.substr(at + 1);
  if (local.empty() || local.size() > 64 || domain.empty()) return false;
  // The split was at the first '@', so a second one can only be in the domain.
  if (domain.find('@') != std::string_view::npos) return false;
  if (has_dot_fault(local) || has_dot_fault(domain)) return false;
  return all_of(local, is_local_part_char) && all_of(domain, is_domain_char);
}

bool is_valid_message_id(std::string_view text) {
  if (text.size() != 36 || !text.starts_with("msg_")) return false;
  return all_of(text.substr(4), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string_view strip_address_brackets(std::string_view text) {
  while (text.starts_with('<')) text.remove_prefix(1);
  while (text.ends_with('>')) text.remove_suffix(1);
  return text;
}

std::string normalized_address(std::string_view text) {
  return ascii_lowercase(strip_address_brackets(trim_whitespace(text)));
}

Result<std::string> local_mailbox_address(std::optional<std::string_view> recorded) {
  // An absent address and a blank one both become an empty view and share the first error. "<>" is
  // not blank, but it normalises to nothing and gets the second.
  std::string_view text = recorded ? trim_whitespace(*recorded) : std::string_view();
  if (text.empty()) return Error::msg("missing local mailbox email address in identity");
  std::string address = normalized_address(text);
  if (!is_valid_email(address)) return Error::msg("invalid local mailbox email address in identity");
  return address;
}

std::string mail_base_domain(std::string_view domain) {
  std::string normalized = normalize_host(domain);
  for (std::string_view prefix : {std::string_view("mail."), std::string_view("pop.")}) {
    if (!std::string_view(normalized).starts_with(prefix)) continue;
    std::string rest = normalized.substr(prefix.size());
    // "mail.example.org" gives "example.org", while "mail.org" stays whole because "org" has no
    // dot. At most one prefix goes: "mail.pop.example.org" gives "pop.example.org".
    if (rest.find('.') != std::string::npos) return rest;
  }
  return normalized;
}

bool is_mail_host_of_domain(std::string_view domain, std::string_view host) {
  const std::string normal_domain = normalize_host(domain);
  const std::string normal_host = normalize_host(host);
  if (normal_domain.empty() || normal_host.empty()) return false;
  // Reducing the domain first lets "mail.example.org" accept the host "pop.example.org". The bare
  // host "example.org" matches neither form.
  const std::string base = mail_base_domain(normal_domain);
  return normal_host == "mail." + base || normal_host == "pop." + base;
}

}  // namespace zuvek
