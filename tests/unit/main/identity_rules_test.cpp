#include "main/identity_rules.h"

#include <gtest/gtest.h>

namespace zuvek::cli {
namespace {

using store::ConfigSource;
using store::IdentityFileState;
using Kind = IdentitySelector::Kind;

constexpr std::string_view kPath = "/w/.zuvek/identity.json";

struct Case {
  std::string_view command;
  std::optional<IdentitySelector> selector;
  IdentityFileState state;
  bool force;
  std::string_view error;  // empty: passes
};

const IdentitySelector kMine{Kind::Address, "worker-t1@mail.zuvek.example"};
const IdentitySelector kMyLocal{Kind::LocalPart, "worker-t1"};
const IdentitySelector kOther{Kind::Address, "other-t2@mail.zuvek.example"};
const IdentityFileState kReady = IdentityFileState::ready("worker-t1@mail.zuvek.example", 1);
const IdentityFileState kDamaged = IdentityFileState::unreadable("invalid mailbox id=0 in identity");

const std::string kMismatch =
    "identity mismatch: requested 'other-t2@mail.zuvek.example', but '/w/.zuvek/identity.json' (source=env) belongs "
    "to 'worker-t1@mail.zuvek.example' (`--identity` strictly verifies the selected config and does not search the "
    "machine; pass `--config <path>` or set `ZUVEK_CONFIG`)";

void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const IdentityCheck check{c.command, c.selector, kPath, ConfigSource::Env, c.state, c.force};
    auto got = check_identity_rules(check);
    const std::string label = std::string(c.command) + " " + (c.selector ? c.selector->text : "-");
    if (c.error.empty()) {
      EXPECT_TRUE(got) << label << ": " << got.error().message();
    } else {
      ASSERT_FALSE(got) << label;
      EXPECT_EQ(got.error().message(), c.error) << label;
    }
  }
}

TEST(IdentityRules, Init) {
  expect_cases({
      {"init", std::nullopt, IdentityFileState::missing(), false, ""},
      {"init", std::nullopt, IdentityFileState::pending(), false, ""},
      {"init", std::nullopt, kReady, true, ""},
      {"init", std::nullopt, kDamaged, true, ""},
      {"init", std::nullopt, kDamaged, false,
       "refusing `zuvek init` without `--force`: '/w/.zuvek/identity.json' is unreadable/corrupted (invalid mailbox "
       "id=0 in identity); actual mailbox cannot be read"},
      {"init", kMyLocal, IdentityFileState::missing(), false,
       "cannot run `zuvek init` while identity 'worker-t1' is bound and '/w/.zuvek/identity.json' (source=env) does "
       "not exist (refusing to initialize a new identity under `--identity` / `ZUVEK_IDENTITY`)"},
      {"init", kMine, kDamaged, true,
       "cannot verify identity 'worker-t1@mail.zuvek.example': config '/w/.zuvek/identity.json' (source=env) is "
       "corrupted (invalid mailbox id=0 in identity); actual mailbox cannot be read"},
      {"init", kMine, IdentityFileState::pending(), false,
       "cannot verify identity 'worker-t1@mail.zuvek.example': '/w/.zuvek/identity.json' (source=env) is still "
       "pending/unclaimed; refusing `zuvek init` overwrite or mutation under active identity binding"},
      {"init", kOther, kReady, false, kMismatch},
      {"init", kMine, kReady, true,
       "refusing `zuvek init --force` on '/w/.zuvek/identity.json' while identity 'worker-t1@mail.zuvek.example' is "
       "bound (cannot replace bound identity)"},
      {"init", kMyLocal, kReady, false, ""},
  });
}

TEST(IdentityRules, OtherCommands) {
  const std::string_view missing =
      "identity not initialized at '/w/.zuvek/identity.json' (source=env; run `zuvek init` or pass `--config "
      "<path>`)";
  const std::string_view damaged =
      "cannot verify identity: config '/w/.zuvek/identity.json' (source=env) is unreadable/corrupted (invalid "
      "mailbox id=0 in identity); actual mailbox cannot be read";
  const std::string_view not_ready = "account not ready yet at '/w/.zuvek/identity.json' (run `zuvek init --wait`)";
  expect_cases({
      {"status", std::nullopt, IdentityFileState::missing(), false, missing},
      {"send", kMine, IdentityFileState::missing(), false, missing},
      {"pop", std::nullopt, kDamaged, false, damaged},
      {"wait", kMine, kDamaged, false, damaged},
      {"send", std::nullopt, IdentityFileState::pending(), false, ""},
      {"status", std::nullopt, IdentityFileState::pending(), false, ""},
      {"wait", std::nullopt, IdentityFileState::pending(), false, ""},
      {"pop", std::nullopt, IdentityFileState::pending(), false, ""},
      {"inbox", std::nullopt, IdentityFileState::pending(), false, not_ready},
      {"daemon", std::nullopt, IdentityFileState::pending(), false, not_ready},
      {"status", kMyLocal, IdentityFileState::pending(), false,
       "identity mismatch: requested 'worker-t1', but '/w/.zuvek/identity.json' (source=env) is still "
       "pending/unclaimed (run `zuvek init --wait` or pass `--config <path>`)"},
      {"team", kOther, kReady, false, kMismatch},
      {"allow", kMyLocal, kReady, false, ""},
      {"reply", std::nullopt, kReady, false, ""},
      {"status", IdentitySelector{Kind::LocalPart, "worker"}, kReady, false,
       "identity mismatch: requested 'worker', but '/w/.zuvek/identity.json' (source=env) belongs to "
       "'worker-t1@mail.zuvek.example' (`--identity` strictly verifies the selected config and does not search the "
       "machine; pass `--config <path>` or set `ZUVEK_CONFIG`)"},
  });
}

}  // namespace
}  // namespace zuvek::cli
