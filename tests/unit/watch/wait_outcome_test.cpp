/*
 * Checks the report printed when a wait ends: its JSON, the notice inside it and the arguments for
 * starting the wait again. A WaitOutcome holds what was saved and where, HandoffFlags holds how
 * the wait was invoked, and format_wait_handoff joins them into a WaitHandoff.
 * serialize_handoff_report then writes that handoff together with the saved messages, which it
 * takes separately.
 */
#include "watch/wait_outcome.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace zuvek::watch {
namespace {

// Builds an outcome whose mails differ only in their file paths, numbered from 0, so the order of
// saved_files can be checked.
WaitOutcome outcome(std::size_t saved) {
  WaitOutcome o;
  o.inbox_dir = "/w/.zuvek/inbox";
  o.email = "a@x.io";
  o.config_path = "/w/.zuvek/identity.json";
  o.config_source = "cwd";
  for (std::size_t i = 0; i < saved; ++i) {
    crypto::CleartextMailPayload p;
    p.from = "b@x.io";
    p.to = "a@x.io";
    p.subject = "s";
    p.text = SecretString("t");
    p.received_at_ms = 5;
    o.saved.push_back({std::move(p), fmt::format("/w/.zuvek/inbox/mail-5-id{}.json", i)});
  }
  return o;
}

TEST(HandoffTest, TimeoutReportWithRelaunchList) {
  // Neither once nor timeout_secs is set here, so the 60 in the expected text comes from the
  // defaults of HandoffFlags.
  HandoffFlags flags;
  // The spaces must be gone from the --server value in relaunch_argv.
  flags.server_text = " 127.0.0.1:9 ";
  flags.handoff_json = true;
  flags.sink_only = true;
  const WaitOutcome o = outcome(0);
  const WaitHandoff h = format_wait_handoff(o, flags);
  // The relaunch list has --once but no --timeout, in line with ensure_flag and drop_value_flag,
  // and repeats --handoff-json and --sink-only because those flags were set. With nothing saved,
  // the notice names the inbox and asks for a relaunch only if monitoring is still needed.
  EXPECT_EQ(std::string(serialize_handoff_report("1.0", o.saved, h).view()),
            R"({"schema_version":"1.0","messages":[],"handoff":{"status":"timeout","wait_ended":true,)"
            R"("trigger":"wait_timeout","timeout_secs":60,"email":"a@x.io","config_path":"/w/.zuvek/identity.json",)"
            R"("config_source":"cwd","saved_count":0,"inbox_dir":"/w/.zuvek/inbox","saved_files":[],)"
            R"("rearm_first":true,"rearm":{"action":"relaunch_wait_with_same_invocation","reuse_working_dir":true,)"
            R"("reuse_env":true,"reuse_args":true,"drop_value_flag":"--timeout","ensure_flag":"--once",)"
            R"("preserve_handoff_json":true,"requires_host_invocation":false,"relaunch_argv":["wait","--once",)"
            R"("--config","/w/.zuvek/identity.json","--identity","a@x.io","--inbox-dir","/w/.zuvek/inbox",)"
            R"("--server","127.0.0.1:9","--handoff-json","--sink-only"]},"notice":"[zuvek local inbox handoff] )"
            R"(Saved 0 messages in this batch; `zuvek wait --timeout 60` timed out (inbox dir: `/w/.zuvek/inbox`) )"
            R"((identity: a@x.io, config: `/w/.zuvek/identity.json`). This `zuvek wait --timeout 60` run has ended. )"
            R"(If you still need mail monitoring, relaunch the same `zuvek wait` invocation (same working directory, )"
            R"(environment, and options/flags, ensuring `--once` and dropping any `--timeout`) via your host's )"
            R"(background task tool; do not block the foreground waiting for the next message."}})");
}

TEST(HandoffTest, ReceivedNoticeWordsAndHostInvocation) {
  HandoffFlags flags;
  flags.once = true;
  flags.host_invocation = true;
  const WaitHandoff one = format_wait_handoff(outcome(1), flags);
  EXPECT_EQ(one.status, "received");
  EXPECT_EQ(one.trigger, "wait_once");
  // A wait run with once reports no time-out, even though the flags carry a default one.
  EXPECT_FALSE(one.timeout_secs);
  // When the host has to make the call, no argument list is offered, and the notice below also
  // leaves out the identity and config path.
  EXPECT_FALSE(one.rearm.relaunch_argv);
  EXPECT_TRUE(one.rearm.requires_host_invocation);
  EXPECT_EQ(one.notice,
            "[zuvek local inbox handoff] Saved 1 message in this batch to `/w/.zuvek/inbox`. This `zuvek wait "
            "--once` run has ended. To stay armed, first relaunch the same `zuvek wait` invocation (same working "
            "directory, environment, and options/flags, ensuring `--once` and dropping any `--timeout`) via your "
            "host's background task tool BEFORE processing this batch; do not block the foreground waiting for the "
            "next message.");
  // The same flags object is reused, so both switches have to be reset before the time-out wording
  // can appear.
  flags.host_invocation = false;
  flags.once = false;
  flags.timeout_secs = 5;
  const WaitHandoff two = format_wait_handoff(outcome(2), flags);
  // The plural form and the identity show here, in contrast to the single message under host
  // invocation above.
  EXPECT_NE(two.notice.find("Saved 2 messages in this batch to `/w/.zuvek/inbox` (identity: a@x.io"), std::string::npos);
  EXPECT_NE(two.notice.find("This `zuvek wait --timeout 5` run"), std::string::npos);
  EXPECT_EQ(two.saved_files, (std::vector<std::string>{"/w/.zuvek/inbox/mail-5-id0.json", "/w/.zuvek/inbox/mail-5-id1.json"}));
}

TEST(HandoffTest, ControlCharactersInPathsStayOffTheNotice) {
  WaitOutcome o = outcome(0);
  o.inbox_dir = "/w/in\nbox\x1b";
  const WaitHandoff h = format_wait_handoff(o, HandoffFlags{});
  // In the notice the line feed becomes a space and the escape character is dropped, which keeps
  // it on one line.
  EXPECT_NE(h.notice.find("(inbox dir: `/w/in box`)"), std::string::npos);
  EXPECT_EQ(h.inbox_dir, "/w/in\nbox\x1b");  // the JSON field escapes it instead
}

TEST(DeadlineErrorTest, KeptTextOrDefault) {
  // Without a kept poll error the default sentence is used; a kept one is passed on unchanged.
  EXPECT_EQ(deadline_error_or_default(std::nullopt), "wait deadline expired without a successful mailbox check");
  EXPECT_EQ(deadline_error_or_default(std::string("poll failed (503)")), "poll failed (503)");
}

}  // namespace
}  // namespace zuvek::watch
