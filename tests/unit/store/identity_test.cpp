/*
 * Covers the life of an identity record: rendering to JSON, strict parsing, saving, loading with
 * derived key fields, and the default allow list. Two fixed texts, one full and one minimal, are
 * the expected bytes for rendering and serve again as input for parsing and as file content on
 * disk. The file tests share a fixture whose config path lies in a directory that does not exist
 * at first. Saves are made to fail in several ways, and the file already there has to survive each
 * time.
 */
#include "store/identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/server_host.h"
#include "json/writer.h"
#include "store_fixture.h"

namespace zuvek::store {
namespace {

// RFC 8032, test 1.
constexpr std::string_view kSeedHex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
// The public key that belongs to the seed; its first 16 hex digits are the expected key_id.
constexpr std::string_view kEd25519Hex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

// Six of the ten keys are null but still written. The registration mode and the pending team
// members are left out when they are absent.
const char* const kPendingFile =
    "{\n"
    "  \"prefix\": \"agent\",\n"
    "  \"privkey_hex\": \"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60\",\n"
    "  \"pubkey_hex\": \"aa\",\n"
    "  \"key_id\": null,\n"
    "  \"ed25519_pubkey_hex\": null,\n"
    "  \"ticket\": \"t-1\",\n"
    "  \"id\": null,\n"
    "  \"email\": null,\n"
    "  \"token\": null,\n"
    "  \"allow_list\": null\n"
    "}";

// Sets each of the record's 14 fields, with values that are awkward to render: quotes, the largest
// id, an empty list and a false flag. It has to stay in step with kFullFile.
LocalIdentity full_identity() {
  LocalIdentity identity;
  identity.prefix = "agent";
  identity.privkey_hex = SecretString(kSeedHex);
  identity.pubkey_hex = "aa";
  identity.key_id = "d75a980182b10ab7";
  identity.ed25519_pubkey_hex = std::string(kEd25519Hex);
  identity.ticket = "t-\"1\"";
  identity.reg_auth_mode = "api_key";
  identity.pending_team_only = true;
  identity.pending_team_role = "reviewer";
  TeamCardPatch card;
  card.role = "reviewer";
  // The map sorts by byte value, so "B" is rendered before "a".
  card.set_attrs = std::map<std::string, std::string>{{"a", "1"}, {"B", "2"}};
  // An empty list is not an absent one: it renders as [], whereas the card's unset runtime is left
  // out altogether.
  card.unset_attrs = std::vector<std::string>{};
  card.clear_attrs = false;
  identity.pending_team_card = card;
  // The largest 64-bit value; a detour through a double would round it.
  identity.id = 18446744073709551615u;
  identity.email = "agent@mail.zuvek.example";
  identity.token = SecretString("tok");
  identity.allow_list = std::vector<std::string>{"@mail.zuvek.example", "@team"};
  return identity;
}

const char* const kFullFile =
    "{\n"
    "  \"prefix\": \"agent\",\n"
    "  \"privkey_hex\": \"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60\",\n"
    "  \"pubkey_hex\": \"aa\",\n"
    "  \"key_id\": \"d75a980182b10ab7\",\n"
    "  \"ed25519_pubkey_hex\": \"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a\",\n"
    "  \"ticket\": \"t-\\\"1\\\"\",\n"
    "  \"reg_auth_mode\": \"api_key\",\n"
    "  \"pending_team_only\": true,\n"
    "  \"pending_team_role\": \"reviewer\",\n"
    "  \"pending_team_card\": {\n"
    "    \"role\": \"reviewer\",\n"
    "    \"set_attrs\": {\n"
    "      \"B\": \"2\",\n"
    "      \"a\": \"1\"\n"
    "    },\n"
    "    \"unset_attrs\": [],\n"
    "    \"clear_attrs\": false\n"
    "  },\n"
    "  \"id\": 18446744073709551615,\n"
    "  \"email\": \"agent@mail.zuvek.example\",\n"
    "  \"token\": \"tok\",\n"
    "  \"allow_list\": [\n"
    "    \"@mail.zuvek.example\",\n"
    "    \"@team\"\n"
    "  ]\n"
    "}";

// Compares the rendered texts, which covers the nested card and the lists in one step and shows a
// readable difference on failure.
void expect_same(const LocalIdentity& a, const LocalIdentity& b) {
  EXPECT_EQ(render_identity(a).view(), render_identity(b).view());
}

TEST(IdentityRenderTest, FullAndMinimalRecordsInFixedKeyOrder) {
  EXPECT_EQ(render_identity(full_identity()).view(), kFullFile);

  LocalIdentity pending;
  pending.prefix = "agent";
  pending.privkey_hex = SecretString(kSeedHex);
  pending.pubkey_hex = "aa";
  pending.ticket = "t-1";
  EXPECT_EQ(render_identity(pending).view(), kPendingFile);  // 10 keys, absent ones null

  pending.pending_team_card = TeamCardPatch{};
  // A card with nothing set is still a card: it renders as {} and sits just before "id", where it
  // was absent above.
  EXPECT_NE(render_identity(pending).view().find("  \"pending_team_card\": {},\n  \"id\": null"), std::string::npos);
}

TEST(IdentityParseTest, AcceptedForms) {
  auto full = parse_identity_text(kFullFile);
  ASSERT_TRUE(full) << full.error().message();
  expect_same(*full, full_identity());

  // Key names are case-sensitive, so "Prefix" with a number is skipped as unknown. A record may
  // also be an array with the fields by position: the card is element 9, and the allow list,
  // element 13, may be left off the end. Duplicate keys in set_attrs are allowed and the last one
  // wins, giving "2" for k.
  struct Case {
    const char* text;
    const char* rendered_pending_card;  // nullptr: no card
    bool has_allow_list;
  } cases[] = {
      // keys in any order, unknown keys skipped whatever their value, a card with nothing set
      {"{\"pubkey_hex\":\"p\",\"x\":{\"a\":[1,{\"b\":null}]},\"Prefix\":7,\"privkey_hex\":\"k\",\"prefix\":\"a\","
       "\"pending_team_card\":{}}",
       "{}", false},
      {"[\"a\",\"k\",\"p\",null,null,null,null,null,null,[\"r\",null,\"rt\"],7,\"e@x\",\"t\"]", "{\"role\":\"r\",\"runtime\":\"rt\"}", false},
      {"[\"a\",\"k\",\"p\",null,null,null,null,null,null,null,7,\"e@x\",\"t\",[]]", nullptr, true},
      {" \t\r\n{\"prefix\":\"a\",\"privkey_hex\":\"k\",\"pubkey_hex\":\"p\",\"id\":0,"
       "\"pending_team_card\":{\"set_attrs\":{\"k\":\"1\",\"k\":\"2\"},\"other\":[]}} \n",
       "{\"set_attrs\":{\"k\":\"2\"}}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto identity = parse_identity_text(c.text);
    ASSERT_TRUE(identity) << identity.error().message();
    EXPECT_EQ(identity->prefix, "a");
    EXPECT_EQ(identity->privkey_hex, "k");
    EXPECT_EQ(identity->allow_list.has_value(), c.has_allow_list);
    if (c.rendered_pending_card == nullptr) {
      EXPECT_FALSE(identity->pending_team_card);
    } else {
      ASSERT_TRUE(identity->pending_team_card);
      // The card is rendered by itself, without the indentation used for the whole record.
      json::Writer writer;
      write_team_card_patch(writer, *identity->pending_team_card);
      EXPECT_EQ(writer.take(), c.rendered_pending_card);
    }
  }
}

TEST(IdentityParseTest, RefusalsCarryTheReadersTextAndPosition) {
  // These 47 bytes and the opening brace put the next character at column 49. With ,"id":-1 added,
  // the value ends at 48 + 1 + 4 + 1 + 2 = column 56, which is the column reported.
  const std::string base = "\"prefix\":\"a\",\"privkey_hex\":\"k\",\"pubkey_hex\":\"p\"";
  // Errors are raised as soon as they are met: a repeated "ticket" is reported at column 23,
  // though "prefix" is missing as well, and it counts even when the first value was null. For
  // arrays the length named is the position of the missing element: 12 elements lack number 12,
  // the token. Four elements give 5, since element 4 may be absent but element 5, the ticket, may
  // not.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"{}", "missing field `prefix` at line 1 column 2"},
      {"{\"prefix\":\"a\",\"privkey_hex\":\"b\"}", "missing field `pubkey_hex` at line 1 column 32"},
      {"{\"ticket\":null,\"ticket\":\"t\"}", "duplicate field `ticket` at line 1 column 23"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n", "EOF while parsing a value at line 2 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{" + base + "} x", "trailing characters at line 1 column 51"},
      {"null", "invalid type: null, expected struct LocalIdentity at line 1 column 4"},
      {"\"x\"", "invalid type: string \"x\", expected struct LocalIdentity at line 1 column 3"},
      {"{\"prefix\":null}", "invalid type: null, expected a string at line 1 column 14"},
      {"{" + base + ",\"id\":-1}", "invalid value: integer `-1`, expected u64 at line 1 column 56"},
      {"{" + base + ",\"id\":1.0}", "invalid type: floating point `1.0`, expected u64 at line 1 column 57"},
      {"{" + base + ",\"id\":\"7\"}", "invalid type: string \"7\", expected u64 at line 1 column 57"},
      {"{" + base + ",\"pending_team_only\":\"yes\"}",
       "invalid type: string \"yes\", expected a boolean at line 1 column 74"},
      {"{" + base + ",\"allow_list\":\"@x\"}", "invalid type: string \"@x\", expected a sequence at line 1 column 66"},
      {"{" + base + ",\"pending_team_card\":7}",
       "invalid type: integer `7`, expected struct TeamCardPatch at line 1 column 70"},
      {"{" + base + ",\"pending_team_card\":{\"set_attrs\":[]}}",
       "invalid type: sequence, expected a map at line 1 column 82"},
      {"{" + base + ",\"pending_team_card\":{\"role\":null,\"role\":null}}",
       "duplicate field `role` at line 1 column 88"},
      {"[\"a\",\"k\",\"p\",null,null,null,null,null,null,null,7,\"e@x\"]",
       "invalid length 12, expected struct LocalIdentity with 14 elements at line 1 column 56"},
      {"[\"a\",\"k\",\"p\",null]", "invalid length 5, expected struct LocalIdentity with 14 elements at line 1 column 18"},
      {"[\"a\",\"k\",\"p\",null,null,null,null,null,null,null,7,\"e@x\",\"t\",null,1]",
       "trailing characters at line 1 column 66"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto identity = parse_identity_text(c.text);
    ASSERT_FALSE(identity);
    EXPECT_EQ(identity.error().message(), c.message);
  }
}

TEST(IdentityParseTest, IdTakesTheWholeUnsignedRange) {
  const std::string base = "{\"prefix\":\"a\",\"privkey_hex\":\"k\",\"pubkey_hex\":\"p\",\"id\":";
  EXPECT_EQ(parse_identity_text(base + "0}").value().id, 0u);
  EXPECT_EQ(parse_identity_text(base + "18446744073709551615}").value().id, 18446744073709551615u);
  // One above the maximum has to be refused, not wrapped to 0 or rounded.
  EXPECT_FALSE(parse_identity_text(base + "18446744073709551616}"));
}

class IdentityFileTest : public testing::StoreTest {
 protected:
  std::string config() const { return at("cfg/identity.json"); }
  // Creates the directory as well, so a test that needs it absent must not call this first.
  void write_config(std::string_view text) {
    ASSERT_TRUE(platform::create_directories(at("cfg")));
    make_file(config(), text);
  }
};

TEST_F(IdentityFileTest, ReadOutcomes) {
  using Kind = IdentityReadError::Kind;
  // std::get throws if the file was read after all, which fails the test.
  auto outcome = [&](const std::string& path) { return std::get<IdentityReadError>(read_identity_file(path)); };

  // A missing directory counts the same as a missing file.
  EXPECT_EQ(outcome(at("missing-dir/identity.json")).kind, Kind::NotFound);
  ASSERT_TRUE(platform::create_directories(at("dir.json")));
  EXPECT_EQ(outcome(at("dir.json")).text, "failed to read identity file '" + at("dir.json") + "': Is a directory (os error 21)");
  EXPECT_EQ(outcome(at("dir.json")).kind, Kind::Unreadable);

  // Bytes that are not UTF-8 are a failure to read, not a corrupted record, although the JSON
  // around them is incomplete too.
  write_config("{\"prefix\":\"caf\xFF\"}");
  EXPECT_EQ(outcome(config()).kind, Kind::Unreadable);
  EXPECT_EQ(outcome(config()).text,
            "failed to read identity file '" + config() + "': stream did not contain valid UTF-8");

  make_file(config(), "{}");
  EXPECT_EQ(outcome(config()).kind, Kind::Corrupted);
  EXPECT_EQ(outcome(config()).text,
            "corrupted identity.json at '" + config() + "': missing field `prefix` at line 1 column 2");

  make_file(config(), kFullFile);
  expect_same(std::get<LocalIdentity>(read_identity_file(config())), full_identity());
}

TEST_F(IdentityFileTest, SaveWritesAPrivateFileThroughARenameAndReadsBack) {
  ASSERT_TRUE(save_identity(config(), full_identity()));
  EXPECT_EQ(content_of(config()), kFullFile);
  EXPECT_EQ(mode_of(config()), 0600u);
  EXPECT_EQ(mode_of(at("cfg")), 0700u);
  // Nothing but the file itself may remain, so the temporary one has been renamed or removed.
  EXPECT_EQ(names_in(at("cfg")), std::vector<std::string>{"identity.json"});

  // An existing file readable by others is replaced by a private one.
  ASSERT_EQ(::chmod(config().c_str(), 0644), 0);
  // The changed list makes the second save distinguishable from the first when it is read back.
  LocalIdentity changed = full_identity();
  changed.allow_list.reset();
  ASSERT_TRUE(save_identity(config(), changed));
  EXPECT_EQ(mode_of(config()), 0600u);
  expect_same(std::get<LocalIdentity>(read_identity_file(config())), changed);
}

TEST_F(IdentityFileTest, FailedWriteLeavesTheOldFileWhole) {
  write_config(kPendingFile);
  // Filled inside the block and checked after it, so that the later steps run with writing
  // possible again.
  std::optional<Result<void>> saved;
  {
    testing::NoRoomToWrite full;
    saved.emplace(save_identity(config(), full_identity()));
  }
  ASSERT_FALSE(*saved);
  EXPECT_EQ(saved->error().message(), "cannot write config file '" + config() +
                                          "': File too large (os error 27) (pass --config <writable-path>/identity.json)");
  // The new text goes to another file first, so running out of room can't harm the old record.
  EXPECT_EQ(content_of(config()), kPendingFile);
  EXPECT_EQ(names_in(at("cfg")), std::vector<std::string>{"identity.json"});
}

TEST_F(IdentityFileTest, SaveRefusalsNameThePathAndTheReason) {
  make_file(at("plain"), "x");
  // The parent is a plain file, so the save fails while creating the directory; the second case
  // gets past that and fails at the file itself. The two messages differ accordingly.
  auto under_file = save_identity(at("plain/identity.json"), full_identity());
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().message(), "cannot create config directory '" + at("plain") +
                                              "': File exists (os error 17) (pass --config <writable-path>/identity.json)");

  ASSERT_TRUE(platform::create_directories(at("cfg/identity.json")));
  auto onto_dir = save_identity(config(), full_identity());
  ASSERT_FALSE(onto_dir);
  EXPECT_EQ(onto_dir.error().message(), "cannot write config file '" + config() +
                                            "': Is a directory (os error 21) (pass --config <writable-path>/identity.json)");
}

TEST_F(IdentityFileTest, SaveThroughASymlinkKeepsTheLink) {
  ASSERT_TRUE(platform::create_directories(at("real")));
  make_file(at("real/identity.json"), kPendingFile);
  ASSERT_TRUE(platform::create_directories(at("cfg")));
  // A rename onto the link would replace the link and leave the real file old. The save has to
  // work on the link's target.
  ASSERT_EQ(::symlink(at("real/identity.json").c_str(), config().c_str()), 0);
  ASSERT_TRUE(save_identity(config(), full_identity()));
  EXPECT_TRUE(platform::is_symlink(config()));
  EXPECT_EQ(content_of(at("real/identity.json")), kFullFile);
}

TEST_F(IdentityFileTest, ReadOnlyFileIsRefusedAndKept) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  write_config(kPendingFile);
  // Renaming over a file needs write permission on the directory, not on the file, so a read-only
  // file would be replaced if its own mode were not considered.
  ASSERT_EQ(::chmod(config().c_str(), 0400), 0);
  auto saved = save_identity(config(), full_identity());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "cannot write config file '" + config() +
                                         "': Permission denied (os error 13) (pass --config <writable-path>/identity.json)");
  EXPECT_EQ(content_of(config()), kPendingFile);
}

TEST_F(IdentityFileTest, LoadDerivesMissingKeyFieldsAndSavesThem) {
  // Derivation needs exactly 64 hex digits in either case. 62 digits, or 63 followed by "g", are
  // no key, yet the load still succeeds with the fields as they were.
  struct Case {
    std::string privkey_hex;
    bool derived;
  } cases[] = {
      {std::string(kSeedHex), true},
      {"9D61B19DEFFD5A60BA844AF492EC2CC44449C5697B326919703BAC031CAE7F60", true},
      {std::string(kSeedHex.substr(0, 62)), false},
      {std::string(kSeedHex.substr(0, 63)) + "g", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.privkey_hex);
    // The null key_id is the missing field here. The public key is present but wrong, and is
    // corrected along with it when the seed can be decoded.
    const std::string text = "{\"prefix\":\"a\",\"privkey_hex\":\"" + c.privkey_hex +
                             "\",\"pubkey_hex\":\"p\",\"key_id\":null,\"ed25519_pubkey_hex\":\"stale\"}";
    write_config(text);
    auto identity = load_identity(config());
    ASSERT_TRUE(identity) << identity.error().message();
    // The private key keeps its spelling, upper case included.
    EXPECT_EQ(identity->privkey_hex, c.privkey_hex);
    if (c.derived) {
      EXPECT_EQ(identity->key_id, "d75a980182b10ab7");
      EXPECT_EQ(identity->ed25519_pubkey_hex, std::string(kEd25519Hex));
      // The completed record was written back in the rendered layout, no longer the compact text
      // above.
      EXPECT_EQ(content_of(config()), render_identity(*identity).view());
    } else {
      EXPECT_FALSE(identity->key_id);
      EXPECT_EQ(identity->ed25519_pubkey_hex, "stale");
      // With nothing derived the file keeps its exact bytes, "stale" included.
      EXPECT_EQ(content_of(config()), text);
    }
  }
}

TEST_F(IdentityFileTest, LoadKeepsDerivedFieldsWhenTheirSaveFails) {
  write_config(kPendingFile);
  std::optional<Result<LocalIdentity>> identity;
  {
    testing::NoRoomToWrite full;
    identity.emplace(load_identity(config()));
  }
  // Saving the derived fields is a convenience: when it fails, the caller still gets the complete
  // record and the next load can derive them again.
  ASSERT_TRUE(*identity);
  EXPECT_EQ((*identity)->key_id, "d75a980182b10ab7");
  EXPECT_EQ(content_of(config()), kPendingFile);
}

TEST_F(IdentityFileTest, LoadFailuresHideTheReadersDetail) {
  const std::string not_initialized =
      "identity not initialized in current directory (run `zuvek init` or pass `--config <path>`)";
  EXPECT_EQ(load_identity(at("none/identity.json")).error().message(), not_initialized);
  ASSERT_TRUE(platform::create_directories(at("dir.json")));
  // Any failure to read gives the same hint as a missing file, here for a directory; only a record
  // that can't be parsed is called corrupted.
  EXPECT_EQ(load_identity(at("dir.json")).error().message(), not_initialized);
  write_config("{\"prefix\":1}");
  EXPECT_EQ(load_identity(config()).error().message(), "corrupted identity.json");
}

TEST(DefaultAllowListTest, ReplacesOnlyAnAbsentListOrTheServiceEntryAlone) {
  struct Case {
    std::optional<std::string> mode;
    std::optional<std::vector<std::string>> list;
    std::string address;
    std::optional<std::vector<std::string>> expected;
  };
  using List = std::vector<std::string>;
  // Applies the defaults to an otherwise empty record, so only mode, list and address can affect
  // the outcome.
  const auto run = [](const Case& c) {
    LocalIdentity identity;
    identity.reg_auth_mode = c.mode;
    identity.allow_list = c.list;
    apply_default_allow_list(identity, c.address);
    return identity.allow_list;
  };
  // Before any server host is stored the default mail host is the service entry.
  EXPECT_EQ(run({std::nullopt, List{"@mail.zuvek.example"}, "a@corp.example", List{"@corp.example"}}),
            List{"@corp.example"});

  // The host is stored for the whole process, so the check of the default host has to come before
  // this call.
  set_server_host("mail.test");
  const Case cases[] = {
      {"api_key", std::nullopt, "a@corp.example", List{"@corp.example", "@team"}},
      {"anonymous", std::nullopt, "a@Corp.Example", List{"@Corp.Example"}},
      {std::nullopt, List{"@mail.test"}, "a@b@corp.example", List{"@corp.example"}},
      {std::nullopt, List{"@mail.zuvek.example"}, "a@corp.example", List{"@corp.example"}},
      {std::nullopt, List{"@Mail.test"}, "a@corp.example", List{"@Mail.test"}},
      {std::nullopt, List{"@mail.test", "@other"}, "a@corp.example", List{"@mail.test", "@other"}},
      {std::nullopt, List{}, "a@corp.example", List{}},
      {std::nullopt, std::nullopt, "no-domain", std::nullopt},
      {"api_key", List{"@mail.test"}, "ends-in@", List{"@mail.test"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(run(c), c.expected);
  }
  EXPECT_EQ(default_allow_list(false, "@d"), List{"@d"});
}

}  // namespace
}  // namespace zuvek::store
