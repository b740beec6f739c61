// Mailbox address and message-id syntax, the normalised form of a recorded address and the
// test whether a host is the mail host of a domain. Pure functions; lengths count bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvek {

// 1..254 bytes; exactly one '@'; a local part of 1..64 bytes of letters, digits and
// !#$%&'*+-./=?^_`{|}~; a non-empty domain of letters, digits, '-' and '.'; neither part
// begins or ends with '.' or holds "..". No normalisation: callers trim and lowercase first.
bool is_valid_email(std::string_view text);

// "msg_" followed by 32 lowercase hexadecimal digits.
bool is_valid_message_id(std::string_view text);

// Drops every leading '<', then every trailing '>'; characters inside stay.
std::string_view strip_address_brackets(std::string_view text);

// Trimmed, brackets dropped, ASCII-lowercased: how a recipient or recorded address compares.
std::string normalized_address(std::string_view text);

// The address recorded in an identity, owner marker or pid record, trimmed, stripped of
// leading '<' and trailing '>', ASCII-lowercased and checked. Fails with
// "missing local mailbox email address in identity" when absent or blank, and with
// "invalid local mailbox email address in identity" when the result is no valid address.
Result<std::string> local_mailbox_address(std::optional<std::string_view> recorded);

// The domain without one leading "mail." or "pop." (kept when only one label would remain),
// after trimming, removing trailing dots and lowercasing.
std::string mail_base_domain(std::string_view domain);

// True when host is "mail." or "pop." followed by the base of domain (both normalised as in
// mail_base_domain); false when either is blank.
bool is_mail_host_of_domain(std::string_view domain, std::string_view host);

}  // namespace zuvek
