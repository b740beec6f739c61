#include "main/identity_selector.h"

#include <gtest/gtest.h>

namespace zuvek::cli {
namespace {

using Kind = IdentitySelector::Kind;

TEST(MailboxSelector, AcceptedForms) {
  struct Case { std::string_view value; bool env; Kind kind; std::string_view text; };
  const Case cases[] = {
      {"Worker.Name", false, Kind::LocalPart, "worker.name"},
      {" a+b_c-d ", false, Kind::LocalPart, "a+b_c-d"},
      {"Agent-T1@Mail.Zuvek.Example", false, Kind::Address, "agent-t1@mail.zuvek.example"},
      {"<a@b.example>", true, Kind::Address, "a@b.example"},
  };
  for (const auto& c : cases) {
    auto got = validate_mailbox_selector(c.value, c.env ? "ZUVEK_IDENTITY" : "--identity", c.env);
    ASSERT_TRUE(got) << c.value << ": " << got.error().message();
    EXPECT_EQ(got->kind, c.kind);
    EXPECT_EQ(got->text, c.text);
  }
}

TEST(MailboxSelector, RefusedFormsQuoteTheValueUntrimmed) {
  struct Case { std::string_view value; bool env; std::string_view error; };
  const Case cases[] = {
      {"   ", false, "--identity cannot be empty"},
      {" x.JSON", false,
       "invalid --identity ' x.JSON': looks like a file path; `--identity` selects a mailbox identity (email or "
       "local_part) \xE2\x80\x94 pass `--config <path>` or set `ZUVEK_CONFIG` for identity.json paths"},
      {"a/b", false,
       "invalid --identity 'a/b': looks like a file path; `--identity` selects a mailbox identity (email or "
       "local_part) \xE2\x80\x94 pass `--config <path>` or set `ZUVEK_CONFIG` for identity.json paths"},
      {"a\\b", true,
       "invalid ZUVEK_IDENTITY 'a\\b': looks like a file path; `ZUVEK_IDENTITY` selects a mailbox identity (email "
       "or local_part) \xE2\x80\x94 pass `--config <path>` or set `ZUVEK_CONFIG` for identity.json paths"},
      {"@x", false, "invalid --identity '@x': omit leading '@' (pass `<local_part>` or full `<local_part>@<domain>`)"},
      {"worker", true,
       "invalid ZUVEK_IDENTITY 'worker': ZUVEK_IDENTITY must bind a full email address (e.g. "
       "`worker-a1b2@mail.zuvek.example`), not a bare local_part"},
      {"wor ker", false,
       "invalid --identity 'wor ker': expected valid email or exact local_part (1..=64 chars of `[a-zA-Z0-9._+-]`)"},
      {"a@b@c", false, "invalid --identity 'a@b@c': expected valid email address"},
  };
  for (const auto& c : cases) {
    auto got = validate_mailbox_selector(c.value, c.env ? "ZUVEK_IDENTITY" : "--identity", c.env);
    ASSERT_FALSE(got) << c.value;
    EXPECT_EQ(got.error().message(), c.error);
  }
  EXPECT_TRUE(is_local_part(std::string(64, 'a')));
  EXPECT_FALSE(is_local_part(std::string(65, 'a')));
}

TEST(MailboxSelector, MatchingAndCombining) {
  const IdentitySelector local{Kind::LocalPart, "worker"};
  const IdentitySelector address{Kind::Address, "worker@mail.zuvek.example"};
  EXPECT_TRUE(selector_matches_address(local, "worker@mail.zuvek.example"));
  EXPECT_FALSE(selector_matches_address(local, "worker2@mail.zuvek.example"));
  EXPECT_FALSE(selector_matches_address(local, "worker"));
  EXPECT_TRUE(selector_matches_address(address, "worker@mail.zuvek.example"));
  EXPECT_FALSE(selector_matches_address(address, "worker@other.example"));

  auto same = combine_selectors(address, local);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->kind, Kind::Address);
  auto other = combine_selectors(address, IdentitySelector{Kind::Address, "x@mail.zuvek.example"});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message(),
            "identity conflict: environment ZUVEK_IDENTITY='worker@mail.zuvek.example' conflicts with CLI "
            "`--identity x@mail.zuvek.example` (cannot silently override bound identity)");
}

}  // namespace
}  // namespace zuvek::cli
