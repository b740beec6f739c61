/*
 * Checks how the daemon's lock, pid and log files are named. The tag is a shortened hash of
 * mailbox address and id, and the path functions place it beside the config file, so files follow
 * the mailbox and not the config's name.
 */
#include "daemon/daemon_files.h"

#include <gtest/gtest.h>

#include "crypto/digest.h"

namespace zuvek::daemon {
namespace {

TEST(DaemonFileTagTest, HashesNormalisedEmailNulAndDecimalId) {
  // The explicit length 9 counts six address characters, the NUL and two digits; without it the
  // view would end at the NUL. The literal is split so that \0 and 42 aren't read as one octal
  // escape.
  const std::string expected = crypto::sha256_hex(std::string_view("a@x.io\0" "42", 9)).substr(0, 16);
  EXPECT_EQ(daemon_file_tag("a@x.io", 42), expected);
  EXPECT_EQ(daemon_file_tag("  A@X.IO\n", 42), expected);
  // Without the NUL separator the digest differs.
  EXPECT_NE(crypto::sha256_hex("a@x.io42").substr(0, 16), expected);
  EXPECT_NE(daemon_file_tag("a@x.io", 43), expected);
  EXPECT_EQ(daemon_file_tag("a@x.io", 42).size(), 16u);
}

TEST(DaemonFilePathsTest, NamesByKeyAndLegacyLocation) {
  const DaemonIdentityKey key{"a@x.io", 42};
  const std::string tag = daemon_file_tag("a@x.io", 42);
  // A legacy path exists only with a key and a config named exactly identity.json; "Identity.json"
  // has none. Without a key the pid file already has the fixed name. An empty config path falls
  // back to .zuvek.
  struct Case {
    const char* config_path;
    bool with_key;
    std::string lock, pid, log;
    std::optional<std::string> legacy;
  } cases[] = {
      {"/c/identity.json", true, "/c/daemon-" + tag + ".lock", "/c/daemon-" + tag + ".pid",
       "/c/daemon-" + tag + ".log", std::string("/c/daemon.pid")},
      {"/c/Identity.json", true, "/c/daemon-" + tag + ".lock", "/c/daemon-" + tag + ".pid",
       "/c/daemon-" + tag + ".log", std::nullopt},
      {"/c/bot.json", true, "/c/daemon-" + tag + ".lock", "/c/daemon-" + tag + ".pid", "/c/daemon-" + tag + ".log",
       std::nullopt},
      {"/c/identity.json", false, "/c/daemon.lock", "/c/daemon.pid", "/c/daemon.log", std::nullopt},
      {"identity.json", false, "daemon.lock", "daemon.pid", "daemon.log", std::nullopt},
      {"", false, ".zuvek/daemon.lock", ".zuvek/daemon.pid", ".zuvek/daemon.log", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config_path);
    const std::optional<DaemonIdentityKey> k = c.with_key ? std::optional(key) : std::nullopt;
    EXPECT_EQ(daemon_lock_path(c.config_path, k), c.lock);
    const DaemonFilePaths paths = daemon_pid_and_log_paths(c.config_path, k);
    EXPECT_EQ(paths.pid_path, c.pid);
    EXPECT_EQ(paths.log_path, c.log);
    EXPECT_EQ(paths.legacy_pid_path, c.legacy);
  }
  // Two mailboxes sharing a directory get separate files; one mailbox under two names shares them.
  EXPECT_NE(daemon_lock_path("/c/a.json", key), daemon_lock_path("/c/b.json", DaemonIdentityKey{"b@x.io", 42}));
  EXPECT_EQ(daemon_lock_path("/c/a.json", key), daemon_lock_path("/c/b.json", DaemonIdentityKey{" A@x.io", 42}));
}

}  // namespace
}  // namespace zuvek::daemon
