/*
 * Tests the daemon's pid record from its JSON text up to the lookup on disk. The text tests fix
 * the output format and what the parsers accept. The file tests place records at the primary and
 * legacy paths and check which is used, whose mailbox it must belong to and the exact error when
 * it is refused.
 */
#include "daemon/pid_record.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"

#include "../support/disk_test.h"

namespace zuvek::daemon {
namespace {

TEST(PidRecordTextTest, WrittenCompactInFieldOrder) {
  // Field order and the absence of spaces are part of the expected text; the single backslashes of
  // the path come out doubled.
  EXPECT_EQ(serialize_daemon_pid_record({7, "a@x.io", 42, "C:\\z\\identity.json"}),
            R"({"pid":7,"email":"a@x.io","mailbox_id":42,"config_path":"C:\\z\\identity.json"})");
  EXPECT_EQ(serialize_daemon_pid_record({1, "a\"\n\x01", 1, ""}),
            "{\"pid\":1,\"email\":\"a\\\"\\n\\u0001\",\"mailbox_id\":1,\"config_path\":\"\"}");
}

TEST(PidRecordTextTest, ReaderToleranceAndRefusals) {
  const DaemonPidRecord expected{7, "a@x.io", 42, "/c"};
  // Key order, unknown keys and outer whitespace don't matter, and an array is read by position in
  // field order.
  for (const char* good : {R"({"pid":7,"email":"a@x.io","mailbox_id":42,"config_path":"/c"})",
                           R"( {"config_path":"/c","extra":[1],"mailbox_id":42,"email":"a@x.io","pid":7} )",
                           R"([7,"a@x.io",42,"/c"])"}) {
    SCOPED_TRACE(good);
    auto record = parse_daemon_pid_record(good);
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_EQ(*record, expected);
  }
  // Refused are a repeated or missing field, a pid that is negative, fractional or quoted, a short
  // array and a bare number. 4294967296 is one more than 32 bits can hold.
  for (const char* bad : {R"({"pid":7,"pid":7,"email":"a@x.io","mailbox_id":42,"config_path":"/c"})",
                          R"({"pid":7,"email":"a@x.io","mailbox_id":42})",
                          R"({"pid":-7,"email":"a@x.io","mailbox_id":42,"config_path":"/c"})",
                          R"({"pid":7.0,"email":"a@x.io","mailbox_id":42,"config_path":"/c"})",
                          R"({"pid":4294967296,"email":"a@x.io","mailbox_id":42,"config_path":"/c"})",
                          R"({"pid":"7","email":"a@x.io","mailbox_id":42,"config_path":"/c"})",
                          R"([7,"a@x.io",42])", "1234"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_daemon_pid_record(bad));
  }
}

TEST(PidRecordTextTest, LegacyPids) {
  // One plus sign and leading zeros are allowed, and the largest 32-bit value still fits.
  EXPECT_EQ(parse_legacy_pid("+42"), 42u);
  EXPECT_EQ(parse_legacy_pid("0042"), 42u);
  EXPECT_EQ(parse_legacy_pid("4294967295"), 4294967295u);
  // Zero is no valid pid. Whitespace is refused here, yet a legacy file holding " 0042\n" loads as
  // 42, so the loader trims before it parses.
  for (const char* bad : {"0", "-5", "+", "-", "12a", "4294967296", "", " 42", "++4"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(parse_legacy_pid(bad), std::nullopt);
  }
}

class PidRecordFileTest : public zuvek::testing::DiskTest {
 protected:
  void SetUp() override {
    DiskTest::SetUp();
    // The name matters: only identity.json yields a legacy path, which the lookup test
    // dereferences without a check.
    config_ = at("identity.json");
    paths_ = daemon_pid_and_log_paths(config_, key_);
  }
  std::string json_of(std::string_view email, std::uint64_t id, std::uint32_t pid = 4321) {
    // The recorded config path differs from config_ on purpose: ownership is decided by email and
    // mailbox id, so such a record is still accepted.
    return serialize_daemon_pid_record({pid, std::string(email), id, "/elsewhere/identity.json"});
  }
  // The load result as "none", "error: ...", or "{pid} {legacy} {file name}".
  std::string load(const std::optional<DaemonIdentityKey>& key) {
    auto loaded = load_daemon_record(config_, key);
    // There are two layers: a failed result is an error, while a success holding an empty optional
    // means that no record was found.
    if (!loaded) return "error: " + loaded.error().message();
    if (!*loaded) return "none";
    return std::to_string((*loaded)->pid) + ((*loaded)->legacy ? " legacy " : " json ") +
           platform::file_name((*loaded)->path).value();
  }

  const DaemonIdentityKey key_{"a@x.io", 42};
  std::string config_;
  DaemonFilePaths paths_;
};

TEST_F(PidRecordFileTest, PrimaryAndLegacyLocations) {
  const std::string primary = platform::file_name(paths_.pid_path).value();
  const std::string legacy = *paths_.legacy_pid_path;
  // An absent text means that the file isn't created. A primary file with content settles the
  // result, even as an error; only a missing or blank one leads on to the legacy file. There,
  // another mailbox's record gives "none" instead of an error, and a bare pid is accepted, which
  // the primary path refuses. The word "json" or "legacy" tells the format, not the place: "99
  // json daemon.pid" is a full record at the legacy path.
  struct Case {
    const char* name;
    std::optional<std::string> primary_text;
    std::optional<std::string> legacy_text;
    bool with_key;
    std::string expected;
  } cases[] = {
      {"own json", json_of(" A@X.io ", 42), std::nullopt, true, "4321 json " + primary},
      {"other mailbox", json_of("b@x.io", 42), std::nullopt, true,
       "error: daemon pid record '" + paths_.pid_path + "' belongs to 'b@x.io' (mailbox_id=42), not the active identity"},
      {"other id", json_of("a@x.io", 43), std::nullopt, true,
       "error: daemon pid record '" + paths_.pid_path + "' belongs to 'a@x.io' (mailbox_id=43), not the active identity"},
      {"bare pid at primary", std::string("1234"), std::nullopt, true,
       "error: corrupted or unrecognized daemon pid file '" + paths_.pid_path + "'"},
      {"blank primary, own json legacy", std::string(" \n"), json_of("a@x.io", 42, 99), true, "99 json daemon.pid"},
      {"missing primary, other legacy", std::nullopt, json_of("b@x.io", 42), true, "none"},
      {"missing primary, bare legacy", std::nullopt, std::string(" 0042\n"), true, "42 legacy daemon.pid"},
      {"missing primary, junk legacy", std::nullopt, std::string("junk"), true,
       "error: corrupted or unrecognized daemon pid file '" + legacy + "'"},
      {"nothing", std::nullopt, std::nullopt, true, "none"},
      {"pid zero", json_of("a@x.io", 42, 0), std::nullopt, true,
       "error: corrupted daemon pid record '" + paths_.pid_path + "': pid must be non-zero"},
      {"bad email", json_of("not an address", 42), std::nullopt, true,
       "error: corrupted daemon pid record '" + paths_.pid_path + "': invalid local mailbox email address in identity"},
      {"empty email", json_of(" ", 42), std::nullopt, true,
       "error: corrupted daemon pid record '" + paths_.pid_path + "': missing local mailbox email address in identity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)platform::remove_file(paths_.pid_path);
    (void)platform::remove_file(legacy);
    // Both files were removed first, so nothing carries over from the case before; a file that was
    // already absent is no failure.
    if (c.primary_text) make_file(paths_.pid_path, *c.primary_text);
    if (c.legacy_text) make_file(legacy, *c.legacy_text);
    EXPECT_EQ(load(key_), c.expected);
  }
}

TEST_F(PidRecordFileTest, WithoutKeyOnlyBarePidsAreAccepted) {
  // Without a key this fixed name is the primary path.
  const std::string fixed = at("daemon.pid");
  make_file(fixed, "+77");
  EXPECT_EQ(load(std::nullopt), "77 legacy daemon.pid");
  // With no key there is no identity to match, so even a well-formed record is refused as
  // belonging to someone else.
  make_file(fixed, json_of("a@x.io", 42));
  EXPECT_EQ(load(std::nullopt), "error: daemon pid record '" + fixed +
                                    "' belongs to 'a@x.io' (mailbox_id=42), not the active identity");
}

TEST_F(PidRecordFileTest, KeepsTheBytesAsRead) {
  // The literal is split so that the digits don't become part of the hex escape.
  const std::string raw = "\xFF" "1234\n";
  make_file(paths_.pid_path, raw);
  EXPECT_EQ(load(key_), "error: corrupted or unrecognized daemon pid file '" + paths_.pid_path + "'");
  // The line ending is ignored when parsing but must stay in the bytes handed back.
  const std::string text = json_of("a@x.io", 42) + "\r\n";
  make_file(paths_.pid_path, text);
  auto loaded = load_daemon_record(config_, key_);
  // Checks the result first and then the optional inside it, since the lines below dereference
  // both.
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->bytes, text);
  EXPECT_EQ((*loaded)->path, paths_.pid_path);
}

TEST_F(PidRecordFileTest, UnreadableFileIsAnError) {
  // A directory at the pid path exists but can't be read as a file, so the load must fail instead
  // of treating it as missing and trying the legacy path.
  ASSERT_TRUE(platform::create_directories(paths_.pid_path));
  EXPECT_EQ(load(key_), "error: failed to read daemon pid file '" + paths_.pid_path + "': Is a directory (os error 21)");
}

}  // namespace
}  // namespace zuvek::daemon
