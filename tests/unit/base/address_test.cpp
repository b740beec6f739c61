#include "base/address.h"

#include <string>

#include <gtest/gtest.h>

namespace zuvek {
namespace {

TEST(Address, EmailSyntax) {
  const std::string local64(64, 'a');
  const std::string max_address = local64 + "@" + std::string(189, 'b');  // 254 bytes
  struct Case { std::string text; bool valid; };
  const Case cases[] = {
      {"a@b", true},
      {"alice@mail.example.com", true},
      {"Alice@Example.COM", true},
      {"a@-host-", true},
      {"a.b@c.d", true},
      {"!#$%&'*+-/=?^_`{|}~@x", true},
      {max_address, true},
      {max_address + "b", false},
      {std::string(65, 'a') + "@b", false},
      {"", false},
      {"ab", false},
      {"@b", false},
      {"a@", false},
      {"a@b@c", false},
      {"a@@b", false},
      {".a@b", false},
      {"a.@b", false},
      {"a..b@c", false},
      {"a@.b", false},
      {"a@b.", false},
      {"a@b..c", false},
      {"a b@c", false},
      {"\"a\"@b", false},
      {"a(b@c", false},
      {"\xC3\xA9@b", false},
      {"a@b_c", false},
      {"a@b+c", false},
      {"a\x7F@b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_email(c.text), c.valid) << c.text;
}

TEST(Address, MessageIdSyntax) {
  const std::string hex32 = "0123456789abcdef0123456789abcdef";
  struct Case { std::string text; bool valid; };
  const Case cases[] = {
      {"msg_" + hex32, true},
      {"msg_" + hex32.substr(0, 31) + "A", false},
      {"msg_" + hex32.substr(0, 31), false},
      {"msg_" + hex32 + "0", false},
      {"MSG_" + hex32, false},
      {"id__" + hex32, false},
      {"msg_" + hex32.substr(0, 31) + "g", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_message_id(c.text), c.valid) << c.text;
}

TEST(Address, LocalMailboxAddressNormalisesOrNamesTheFault) {
  constexpr std::string_view kMissing = "missing local mailbox email address in identity";
  constexpr std::string_view kInvalid = "invalid local mailbox email address in identity";
  struct Case { std::optional<std::string_view> recorded; std::string_view want; bool ok; };
  const Case cases[] = {
      {"bob@example.com", "bob@example.com", true},
      {"  <<Bob@Example.COM>>\t", "bob@example.com", true},
      {"\xE3\x80\x80<a@b>\xC2\xA0", "a@b", true},
      {"<a@b", "a@b", true},
      {std::nullopt, kMissing, false},
      {"", kMissing, false},
      {" \t\xE2\x80\xA8 ", kMissing, false},
      {"< a@b >", kInvalid, false},
      {"<<>>", kInvalid, false},
      {"<>", kInvalid, false},
      {"a>@b", kInvalid, false},
      {"no-at-sign", kInvalid, false},
  };
  for (const auto& c : cases) {
    auto got = local_mailbox_address(c.recorded);
    ASSERT_EQ(got.has_value(), c.ok) << c.recorded.value_or("(absent)");
    EXPECT_EQ(c.ok ? *got : got.error().message(), c.want);
  }
}

TEST(Address, MailBaseDomainDropsOnePrefixKeepingTwoLabels) {
  struct Case { std::string_view domain; std::string_view base; };
  const Case cases[] = {
      {"mail.example.com", "example.com"},
      {"mail.example", "mail.example"},
      {"pop.example.com", "example.com"},
      {"pop.mail.example.com", "mail.example.com"},
      {"mail.pop.example.com", "pop.example.com"},
      {" Mail.Example.COM.. ", "example.com"},
      {"example.com", "example.com"},
      {"mail.", "mail"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mail_base_domain(c.domain), c.base) << c.domain;
}

TEST(Address, MailHostOfDomain) {
  struct Case { std::string_view domain; std::string_view host; bool mail_host; };
  const Case cases[] = {
      {"example.com", "mail.example.com", true},
      {"example.com", "pop.example.com", true},
      {"mail.example.com", "pop.example.com", true},
      {"mail.example.com", "MAIL.Example.com.", true},
      {"mail.example.com", "mail.example.com", true},
      {"example.com", "example.com", false},
      {"mail.example.com", "example.com", false},
      {"example.com", "mail.mail.example.com", false},
      {"example.com", "", false},
      {"  ", "mail.", false},
      {"", "mail.", false},
      {"example.com", "smtp.example.com", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_mail_host_of_domain(c.domain, c.host), c.mail_host) << c.domain << " / " << c.host;
  }
}

}  // namespace
}  // namespace zuvek
