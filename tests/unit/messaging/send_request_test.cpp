#include "messaging/send_request.h"

#include <gtest/gtest.h>

#include "json/writer.h"

namespace zuvek::messaging {
namespace {

const std::string kId = "msg_0123456789abcdef0123456789abcdef";

TEST(SendRequest, ThreadFieldChecksInOrder) {
  struct Case {
    ThreadFields thread;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {{std::nullopt, "Seen", std::nullopt}, "invalid receipt value 'Seen'"},
      {{std::nullopt, "seen", std::nullopt}, "receipt requires in_reply_to message_id"},
      {{"msg_1", "seen", "done"}, "invalid in_reply_to message_id 'msg_1'"},
      {{kId, "seen", "done"}, "cannot combine --next with --seen/--accept (receipts do not take --next)"},
      {{kId, "accepted", std::nullopt}, ""},
      {{"short", std::nullopt, "done"}, "invalid in_reply_to message_id 'short'"},
      {{std::nullopt, std::nullopt, "Done"}, "invalid --next 'Done' (expected one of: continue, handoff, blocked, done, fyi)"},
      {{"bad", std::nullopt, "later"}, "invalid --next 'later' (expected one of: continue, handoff, blocked, done, fyi)"},
      {{kId, std::nullopt, "fyi"}, ""},
  };
  for (const Case& c : cases) {
    auto checked = check_thread_fields(c.thread);
    EXPECT_EQ(checked ? std::string() : checked.error().message(), c.error);
  }
}

TEST(SendRequest, ThreadFieldsInReport) {
  json::Value report(json::Object{{"status", json::Value("queued")}});
  insert_thread_fields(report, kId, ThreadFields{});
  EXPECT_EQ(json::to_compact(report), R"({"message_id":")" + kId + R"(","status":"queued"})");
  insert_thread_fields(report, kId, ThreadFields{kId, "seen", "done", true});
  EXPECT_EQ(json::to_compact(report), R"({"broadcast":true,"in_reply_to":")" + kId + R"(","message_id":")" + kId +
                                          R"(","next":"done","receipt":"seen","status":"queued"})");
  json::Value text("not an object");
  insert_thread_fields(text, kId, ThreadFields{});
  EXPECT_EQ(text, json::Value("not an object"));
}

TEST(SendRequest, OwnMailDomain) {
  EXPECT_EQ(own_mail_domain(std::string("Agent@Mail.Example.COM")), "mail.example.com");
  EXPECT_EQ(own_mail_domain(std::string("no-at-sign")), "mail.zuvek.example");
  EXPECT_EQ(own_mail_domain(std::nullopt), "mail.zuvek.example");
}

TEST(SendRequest, FailureText) {
  EXPECT_EQ(send_failure_text(500, std::string_view(" a@b "), "c@d", "/cfg/identity.json", " body "),
            "send failed (500) [from=a@b, to=c@d, config=/cfg/identity.json]:  body ");
  EXPECT_EQ(send_failure_text(403, std::nullopt, "c@d", "x", ""), "send failed (403) [from=<unknown>, to=c@d, config=x]: ");
  EXPECT_EQ(send_failure_text(403, std::string_view("  "), "c@d", "x", "b"),
            "send failed (403) [from=<unknown>, to=c@d, config=x]: b");
}

}  // namespace
}  // namespace zuvek::messaging
