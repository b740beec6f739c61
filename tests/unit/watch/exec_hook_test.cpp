/*
 * Runs real shell commands as mail hooks and checks what they are given, what a failure reports
 * and what it leaves on disk. The fixture builds one delivery run and one mail event in a
 * temporary tree; each test passes both to hook_variables or run_exec_hook. A failing hook yields
 * a message and a line in dead-letter.jsonl, while a successful one leaves that file as it was.
 */
#include "watch/exec_hook.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "../support/disk_test.h"
#include "watch/dead_letter.h"

namespace zuvek::watch {
namespace {

TEST(ExecHook, ExitCodesAreClampedForTheDeadLetterOnly) {
  // The recorded status stays within 1 to 999: 1000 is held at 999, while zero and negative codes
  // become 1. 3221225477 does not fit a signed 32-bit integer and wraps to a negative value, so it
  // also gives 1.
  const std::vector<std::pair<std::int32_t, std::uint16_t>> cases = {
      {1, 1}, {2, 2}, {999, 999}, {1000, 999}, {-1, 1}, {static_cast<std::int32_t>(3221225477u), 1}, {0, 1}};
  for (auto [code, status] : cases) EXPECT_EQ(clamp_hook_status(code), status) << code;
  EXPECT_EQ(static_cast<std::int32_t>(3221225477u), -1073741819);
  // A hook ended by a signal counts as 128 plus the signal number, as in a shell: SIGTERM is 15,
  // so 143.
  EXPECT_EQ(hook_exit_code(platform::ExitStatus{std::nullopt, SIGTERM}), 143);
  EXPECT_EQ(hook_exit_code(platform::ExitStatus{7, std::nullopt}), 7);
}

class ExecHookRun : public zuvek::testing::DiskTest {
 protected:
  void SetUp() override {
    DiskTest::SetUp();
    seed_.fill(7);
    config_ = at("identity.json");
    inbox_ = at("inbox");
    // run_ is an optional so that it can be built here, after seed_, config_ and inbox_ have their
    // values.
    run_.emplace(DeliveryRun{"me-t1@mail.zuvek.example", "kid", "pub", seed_, "127.0.0.1:9", config_, inbox_, false});
    payload_.from = "a-t2@mail.zuvek.example";
    payload_.to = "me-t1@mail.zuvek.example";
    payload_.subject = "subject\tline";
    payload_.text = SecretString("body");
    event_.envelope = build_envelope(StoredMail{"mail-1-id5.json", "sha", 5, payload_}, "eid", 0, "kid", "pub");
    // Must name the same file and id as the envelope above, since the failure text quotes this
    // path next to msg_id=5.
    event_.file_path = at("inbox/mail-1-id5.json");
  }
  std::array<std::uint8_t, 32> seed_{};
  std::string config_, inbox_;
  std::optional<DeliveryRun> run_;
  crypto::CleartextMailPayload payload_;
  MailEvent event_;
};

TEST_F(ExecHookRun, VariablesInTheirOrder) {
  const auto v = hook_variables(*run_, event_, "{env}", "ed25519=sig");
  std::vector<std::string> names;
  for (const auto& [name, value] : v) names.push_back(name);
  const std::vector<std::string> expected = {
      "ZUVEK_IDENTITY", "ZUVEK_SERVER", "ZUVEK_CONFIG", "ZUVEK_INBOX_DIR", "ZUVEK_REL_PATH", "ZUVEK_FILE",
      "ZUVEK_SHA256", "ZUVEK_EVENT_ID", "ZUVEK_KEY_ID", "ZUVEK_SIGNATURE", "ZUVEK_ENVELOPE", "ZUVEK_FROM", "ZUVEK_TO",
      "ZUVEK_SUBJECT", "ZUVEK_SUBJECT_TRUNCATED", "ZUVEK_TEXT", "ZUVEK_BODY_TOTAL_BYTES", "ZUVEK_BODY_TRUNCATED",
      "ZUVEK_RECEIVED_AT_MS"};
  EXPECT_EQ(names, expected);
  // Index 13 is ZUVEK_SUBJECT, where the tab has become a space, and index 5 is ZUVEK_FILE, which
  // holds the full path. Both shift if a variable is inserted before them.
  EXPECT_EQ(v[13].second.view(), "subject line");
  EXPECT_EQ(v[5].second.view(), at("inbox/mail-1-id5.json"));
}

TEST_F(ExecHookRun, NonZeroExitIsReportedAndRecordedAsADeadLetter) {
  // The shell keeps the low 8 bits: 232.
  const auto failure = run_exec_hook(*run_, "exit 1000", event_).failure;
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, "--exec hook exited with non-zero status (232) for msg_id=5 (full message preserved at '" +
                          at("inbox/mail-1-id5.json") + "')");
  const std::string dead = at("inbox/dead-letter.jsonl");
  EXPECT_EQ(mode_of(dead), 0600u);
  const std::string line = content_of(dead);
  // The closing newline is part of the match: each record ends its own line.
  EXPECT_NE(line.find("\"last_status\":232,\"reason\":\"exec_hook_nonzero_exit\"}\n"), std::string::npos) << line;
  EXPECT_TRUE(run_exec_hook(*run_, "true", event_).delivered());
  // The successful run in between must append nothing, so the file still equals the single line
  // read earlier.
  EXPECT_EQ(content_of(dead), line);
}

TEST_F(ExecHookRun, DeadLetterInAnUnwritablePlaceIsSkippedSilently) {
  // A directory under the file's name makes opening it for writing fail whatever rights the user
  // running the test has.
  ASSERT_TRUE(platform::create_directories(at("inbox/dead-letter.jsonl")));
  // The shell sends SIGTERM to itself. The hook's failure must still be reported although its dead
  // letter could not be written.
  const auto failure = run_exec_hook(*run_, "kill -TERM $$", event_).failure;
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("non-zero status (143)"), std::string::npos);
  EXPECT_TRUE(platform::is_directory(at("inbox/dead-letter.jsonl")));
}

}  // namespace
}  // namespace zuvek::watch
