/*
 * Reads a team directory from JSON and writes it back as JSON. Reading is driven by two field
 * tables, which tie each key to a function that fills one struct member; the directory's table
 * leads through the list reader to the member's table. Writing uses no table: the keys are spelled
 * out again in the same order. A new field therefore needs a struct member, a table entry and a
 * write call, or the written form no longer reads back as an equal directory.
 */
#include "client/team_directory.h"

#include <array>

#include "json/members.h"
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

// Stands in the directory's table where the plain member reader would, because every item of the
// list has to go through parse_team_member_entry. That function is defined further down and known
// here from the header.
Result<void> read_members(Reader& reader, Directory& directory) {
  ZUVEK_TRY(directory.members, reader.read_list(parse_team_member_entry));
  return ok();
}

// Gives the owner's own parser the signature that the table asks for.
Result<void> read_cc_owner(Reader& reader, Directory& directory) {
  ZUVEK_TRY(directory.cc_owner, parse_cc_owner_info(reader));
  return ok();
}

// The flag is true for a key that must be present and false for one whose member has a default or
// may stay absent, such as role or last_peer_id. Members that the struct marks as sizes use
// read_size_member. The array's length is written out, so a 25th entry does not compile until it
// is raised.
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

// The two entries with structured values, members and cc_owner, use the functions above; the
// others go straight into their struct member. Here too the length has to grow with the list.
const std::array<Field<Directory>, 7> kDirectoryFields = {{
    {"team_name", true, read_member<&Directory::team_name>},
    {"key_hint", false, read_member<&Directory::key_hint>},
    {"self_id", true, read_member<&Directory::self_id>},
    {"self_email", true, read_member<&Directory::self_email>},
    {"member_count", true, read_size_member<&Directory::member_count>},
    {"members", true, read_members},
    {"cc_owner", false, read_cc_owner},
}};

using json::write_flag_member;
using json::write_optional_u64;
using json::write_text_member;
using json::write_u64_member;

// Defaults are written out like other values: an empty role and an unread_count of 0 still get
// their keys. Only the figures that go through write_optional_u64 can be missing, which keeps an
// absent last_peer_id apart from one that is 0.
void write_member(json::Writer& w, const Member& m) {
  w.begin_object();
  write_u64_member(w, "id", m.id);
  write_text_member(w, "email", m.email);
  write_text_member(w, "local_part", m.local_part);
  write_text_member(w, "prefix", m.prefix);
  write_text_member(w, "role", m.role);
  write_text_member(w, "pubkey", m.pubkey);
  write_u64_member(w, "max_msg_bytes", m.max_msg_bytes);
  write_flag_member(w, "allows_team", m.allows_team);
  write_text_member(w, "status", m.status);
  write_u64_member(w, "idle_secs", m.idle_secs);
  write_u64_member(w, "unread_count", m.unread_count);
  write_u64_member(w, "max_queue_len", m.max_queue_len);
  write_text_member(w, "wake_mode", m.wake_mode);
  write_optional_u64(w, "handoff_age_secs", m.handoff_age_secs);
  write_text_member(w, "os_arch", m.os_arch);
  write_text_member(w, "runtime", m.runtime);
  write_text_member(w, "host_tag", m.host_tag);
  // The object is written even without attributes, as {}. A std::map is walked in key order, so
  // the same attributes give the same text whatever order they arrived in.
  w.key("attrs");
  w.begin_object();
  for (const auto& [key, value] : m.attrs) write_text_member(w, key, value);
  w.end_object();
  write_flag_member(w, "is_self", m.is_self);
  write_optional_u64(w, "oldest_unread_expires_in_secs", m.oldest_unread_expires_in_secs);
  write_u64_member(w, "internal_sent_count", m.internal_sent_count);
  write_u64_member(w, "internal_recv_count", m.internal_recv_count);
  write_optional_u64(w, "last_peer_id", m.last_peer_id);
  write_optional_u64(w, "last_tx_age_secs", m.last_tx_age_secs);
  w.end_object();
}

}  // namespace

// Serves both as the reader of a single entry and, through read_members, as the reader of each
// item in a directory.
Result<TeamMemberEntry> parse_team_member_entry(Reader& reader) {
  return json::read_record(reader, "struct TeamMemberEntry", kMemberFields);
}

// The body has to be a whole JSON document, unlike the member reader's input, which starts at the
// reader's current position.
Result<TeamDirectoryResponse> parse_team_directory_response(std::string_view body) {
  return json::parse_document(
      body, [](Reader& reader) { return json::read_record(reader, "struct TeamDirectoryResponse", kDirectoryFields); });
}

std::string write_team_directory(const TeamDirectoryResponse& d) {
  json::Writer w;
  w.begin_object();
  write_text_member(w, "team_name", d.team_name);
  write_text_member(w, "key_hint", d.key_hint);
  write_u64_member(w, "self_id", d.self_id);
  write_text_member(w, "self_email", d.self_email);
  // The count is the stored figure, not members.size(): a directory that came with a member_count
  // of 5 and three listed members is written with 5 again.
  write_u64_member(w, "member_count", d.member_count);
  w.key("members");
  w.begin_array();
  for (const Member& m : d.members) write_member(w, m);
  w.end_array();
  // The test comes before the key, since a key without a value would break the object. The keys
  // inside must stay those that parse_cc_owner_info reads.
  if (d.cc_owner) {
    w.key("cc_owner");
    w.begin_object();
    write_u64_member(w, "mailbox_id", d.cc_owner->mailbox_id);
    write_text_member(w, "email", d.cc_owner->email);
    write_text_member(w, "pubkey", d.cc_owner->pubkey);
    write_flag_member(w, "can_accept_cc", d.cc_owner->can_accept_cc);
    w.end_object();
  }
  w.end_object();
  return w.take();
}

}  // namespace zuvek::client
