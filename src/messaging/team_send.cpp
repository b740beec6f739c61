// The team roads: one sealed envelope per chosen teammate, all prepared before the first post;
// "@team" posts them all and sums up, any other handle posts its one envelope.
#include <deque>

#include <fmt/core.h>

#include "base/text.h"
#include "client/error_text.h"
#include "json/writer.h"
#include "messaging/cc_copy.h"
#include "messaging/peer_key.h"
#include "messaging/send_context.h"
#include "messaging/team_routing.h"

namespace zuvek::messaging {
namespace {

using client::TeamDirectoryResponse;
using client::TeamMemberEntry;

struct QueuedEnvelope {
  std::string to;
  SecretString body;
};

constexpr std::uint64_t kTeamDefaultLimit = 65536;

// A failure drops the queue; every queued body is a wiped buffer.
Result<std::deque<QueuedEnvelope>> prepare_queue(const SendContext& c, const TeamDirectoryResponse& directory,
                                                 const std::vector<const TeamMemberEntry*>& chosen,
                                                 const ThreadFields& thread) {
  std::deque<QueuedEnvelope> queue;
  const MessageContent content = c.content(thread);
  for (const TeamMemberEntry* member : chosen) {
    ZUVEK_TRY(CheckedTeammate mate, check_teammate(*member, c.own_domain, c.request.config_path));
    ZUVEK_TRY(SecretBytes seed, decode_signing_seed(c.privkey_hex));
    const std::uint64_t limit = member->max_msg_bytes == 0 ? kTeamDefaultLimit : member->max_msg_bytes;
    const EnvelopeInputs inputs{directory.self_email, mate.address, mate.key, limit, true};
    ZUVEK_TRY(SecretString body, compose_envelope(inputs, content, std::move(seed)));
    queue.push_back(QueuedEnvelope{mate.address, std::move(body)});
  }
  return queue;
}

json::Value delivery_entry(const Result<client::HttpReply>& reply, const std::string& to, bool& sent) {
  json::Object entry;
  entry["to"] = json::Value(to);
  sent = false;
  if (!reply) {
    entry["error"] = json::Value(reply.error().message());
    entry["status"] = json::Value("error");
  } else if (reply->status != 200) {
    entry["code"] = json::Value(static_cast<std::uint64_t>(reply->status));
    entry["error"] = json::Value(trim_whitespace(reply->body.view()));
    entry["status"] = json::Value("error");
  } else if (auto parsed = client::parse_send_response(reply->body.view())) {
    entry["msg_id"] = json::Value(parsed->msg_id);
    entry["status"] = json::Value(parsed->status);
    sent = true;
  } else {
    entry["status"] = json::Value("queued");
    sent = true;
  }
  return json::Value(std::move(entry));
}

Result<SendReport> broadcast(const SendContext& c, const TeamDirectoryResponse& directory,
                             std::deque<QueuedEnvelope> queue, const ThreadFields& thread) {
  json::Array deliveries;
  std::uint64_t sent_count = 0;
  std::uint64_t failed_count = 0;
  while (!queue.empty()) {
    QueuedEnvelope envelope = std::move(queue.front());
    queue.pop_front();
    const auto reply = c.post(envelope.body);
    bool sent = false;
    deliveries.push_back(delivery_entry(reply, envelope.to, sent));
    ++(sent ? sent_count : failed_count);
  }
  if (sent_count == 0) {
    return Error::msg("team broadcast failed for all {} recipients: {}", failed_count,
                      json::to_compact(json::Value(std::move(deliveries))));
  }
  // Built in place: moving a finished object into the result trips a false maybe-uninitialized
  // warning of g++ 12 at -O2.
  Result<SendReport> report{json::Object{}};
  json::Object& summary = report->as_object();
  summary["status"] = json::Value(failed_count > 0 ? "partial" : "queued");
  summary["from"] = json::Value(directory.self_email);
  summary["to"] = json::Value("@team");
  summary["team_name"] = json::Value(directory.team_name);
  summary["subject"] = json::Value(c.request.subject);
  summary["sent_count"] = json::Value(sent_count);
  summary["failed_count"] = json::Value(failed_count);
  summary["deliveries"] = json::Value(std::move(deliveries));
  insert_thread_fields(*report, c.message_id, thread);
  insert_cc_fields(*report, cc_outcome_team_broadcast());
  return report;
}

CcOutcome teammate_cc(const SendContext& c, const TeamDirectoryResponse& directory, const std::string& to,
                      const ThreadFields& thread) {
  if (auto fixed = cc_rule_outcome(directory.cc_owner, to, c.own_domain)) return std::move(*fixed);
  const std::string owner = trim_and_lowercase(directory.cc_owner->email);
  auto seed = decode_signing_seed(c.privkey_hex);
  if (!seed) return cc_outcome_bad_privkey(owner);
  const MessageContent content = c.content(thread);
  return send_cc_owner_copy(CcCopyInputs{c.request.server, c.credential, c.request.config_path, *directory.cc_owner,
                                         directory.self_email, to, c.own_domain, c.mailbox_id, content},
                            std::move(seed).value());
}

Result<SendReport> send_to_teammate(const SendContext& c, const TeamDirectoryResponse& directory,
                                    QueuedEnvelope envelope, const ThreadFields& thread) {
  ZUVEK_TRY(client::HttpReply reply, c.post(envelope.body));
  if (reply.status != 200) {
    return Error(send_failure_text(reply.status, directory.self_email, envelope.to, c.request.config_path,
                                   reply.body.view()));
  }
  const CcOutcome outcome = teammate_cc(c, directory, envelope.to, thread);
  ZUVEK_TRY(client::SendResponse sent, client::parse_send_response(reply.body.view()));
  Result<SendReport> report = report_of(sent.status, sent.msg_id, sent.from, directory.self_email, envelope.to,
                                c.request.subject);
  report->as_object()["handle"] = json::Value(c.request.to);
  insert_thread_fields(*report, c.message_id, thread);
  insert_cc_fields(*report, outcome);
  return report;
}

}  // namespace

Result<SendReport> send_to_team(const SendContext& c, std::string_view handle) {
  ThreadFields thread = c.request.thread;
  if (handle == "team") thread.broadcast = true;
  ZUVEK_TRY(TeamDirectoryResponse directory,
            read_team_directory(c.request.server, c.credential, c.mailbox_id, c.identity_email));
  ZUVEK_TRY(auto chosen, resolve_team_handle(handle, directory.members));
  ZUVEK_TRY(auto queue, prepare_queue(c, directory, chosen, thread));
  if (handle == "team") return broadcast(c, directory, std::move(queue), thread);
  return send_to_teammate(c, directory, std::move(queue.front()), thread);
}

}  // namespace zuvek::messaging
