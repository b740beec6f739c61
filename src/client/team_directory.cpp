#include "client/team_directory.h"

#include <array>

#include "json/record.h"
#include "json/writer.h"

namespace zuvek::client {
namespace {

using json::Field;
using json::read_member;
using json::read_size_member;
using json::Reader;
using Member = TeamMemberEntry;
using Directory = TeamDirectoryResponse;

Result<void> read_members(Reader& reader, Directory& directory) {
  ZUVEK_TRY(directory.members, reader.read_list(parse_team_member_entry));
  return ok();
}

Result<void> read_cc_owner(Reader& reader, Directory& directory) {
  ZUVEK_TRY(directory.cc_owner, parse_cc_owner_info(reader));
  return ok();
}

const std::array<Field<Member>, 24> kMemberFields = {{
    {"id", true, read_member<&Member::id>},
    {"email", true, read_member<&Member::email>},
    {"local_part", false, read_member<&Member::local_part>},
    {"prefix", true, read_member<&Member::prefix>},
    {"role", false, read_member<&Member::role>},
    {"pubkey", true, read_member<&Member::pubkey>},
    {"max_msg_bytes", true, read_size_member<&Member::max_msg_bytes>},
    {"allows_team", false, read_member<&Member::allows_team>},
    {"status", true, read_member<&Member::status>},
    {"idle_secs", true, read_member<&Member::idle_secs>},
    {"unread_count", false, read_size_member<&Member::unread_count>},
    {"max_queue_len", false, read_size_member<&Member::max_queue_len>},
    {"wake_mode", false, read_member<&Member::wake_mode>},
    {"handoff_age_secs", false, read_member<&Member::handoff_age_secs>},
    {"os_arch", false, read_member<&Member::os_arch>},
    {"runtime", false, read_member<&Member::runtime>},
    {"host_tag", false, read_member<&Member::host_tag>},
    {"attrs", false, read_member<&Member::attrs>},
    {"is_self", true, read_member<&Member::is_self>},
    {"oldest_unread_expires_in_secs", false, read_member<&Member::oldest_unread_expires_in_secs>},
    {"internal_sent_count", false, read_member<&Member::internal_sent_count>},
    {"internal_recv_count", false, read_member<&Member::internal_recv_count>},
    {"last_peer_id", false, read_member<&Member::last_peer_id>},
    {"last_tx_age_secs", false, read_member<&Member::last_tx_age_secs>},
}};

const std::array<Field<Directory>, 7> kDirectoryFields = {{
    {"team_name", true, read_member<&Directory::team_name>},
    {"key_hint", false, read_member<&Directory::key_hint>},
    {"self_id", true, read_member<&Directory::self_id>},
    {"self_email", true, read_member<&Directory::self_email>},
    {"member_count", true, read_size_member<&Directory::member_count>},
    {"members", true, read_members},
    {"cc_owner", false, read_cc_owner},
}};

void optional_u64(json::Writer& writer, std::string_view key, const std::optional<std::uint64_t>& value) {
  if (!value) return;
  writer.key(key);
  writer.u64(*value);
}

void text(json::Writer& writer, std::string_view key, std::string_view value) {
  writer.key(key);
  writer.string(value);
}

void number(json::Writer& writer, std::string_view key, std::uint64_t value) {
  writer.key(key);
  writer.u64(value);
}

void flag(json::Writer& writer, std::string_view key, bool value) {
  writer.key(key);
  writer.boolean(value);
}

void write_member(json::Writer& w, const Member& m) {
  w.begin_object();
  number(w, "id", m.id);
  text(w, "email", m.email);
  text(w, "local_part", m.local_part);
  text(w, "prefix", m.prefix);
  text(w, "role", m.role);
  text(w, "pubkey", m.pubkey);
  number(w, "max_msg_bytes", m.max_msg_bytes);
  flag(w, "allows_team", m.allows_team);
  text(w, "status", m.status);
  number(w, "idle_secs", m.idle_secs);
  number(w, "unread_count", m.unread_count);
  number(w, "max_queue_len", m.max_queue_len);
  text(w, "wake_mode", m.wake_mode);
  optional_u64(w, "handoff_age_secs", m.handoff_age_secs);
  text(w, "os_arch", m.os_arch);
  text(w, "runtime", m.runtime);
  text(w, "host_tag", m.host_tag);
  w.key("attrs");
  w.begin_object();
  for (const auto& [key, value] : m.attrs) text(w, key, value);
  w.end_object();
  flag(w, "is_self", m.is_self);
  optional_u64(w, "oldest_unread_expires_in_secs", m.oldest_unread_expires_in_secs);
  number(w, "internal_sent_count", m.internal_sent_count);
  number(w, "internal_recv_count", m.internal_recv_count);
  optional_u64(w, "last_peer_id", m.last_peer_id);
  optional_u64(w, "last_tx_age_secs", m.last_tx_age_secs);
  w.end_object();
}

}  // namespace

Result<TeamMemberEntry> parse_team_member_entry(Reader& reader) {
  return json::read_record(reader, "struct TeamMemberEntry", kMemberFields);
}

Result<TeamDirectoryResponse> parse_team_directory_response(std::string_view body) {
  return json::parse_document(
      body, [](Reader& reader) { return json::read_record(reader, "struct TeamDirectoryResponse", kDirectoryFields); });
}

std::string write_team_directory(const TeamDirectoryResponse& d) {
  json::Writer w;
  w.begin_object();
  text(w, "team_name", d.team_name);
  text(w, "key_hint", d.key_hint);
  number(w, "self_id", d.self_id);
  text(w, "self_email", d.self_email);
  number(w, "member_count", d.member_count);
  w.key("members");
  w.begin_array();
  for (const Member& m : d.members) write_member(w, m);
  w.end_array();
  if (d.cc_owner) {
    w.key("cc_owner");
    w.begin_object();
    number(w, "mailbox_id", d.cc_owner->mailbox_id);
    text(w, "email", d.cc_owner->email);
    text(w, "pubkey", d.cc_owner->pubkey);
    flag(w, "can_accept_cc", d.cc_owner->can_accept_cc);
    w.end_object();
  }
  w.end_object();
  return w.take();
}

}  // namespace zuvek::client
