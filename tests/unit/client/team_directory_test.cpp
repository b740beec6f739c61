/*
 * Checks the JSON reader and writer of the team directory against each other and against fixed
 * texts. Bodies are assembled from a shared member fragment and a wrapper, so a case spells out
 * just the part it is about. The reader's refusals are compared with their exact line and column,
 * which means that a change to either fragment shifts the expected columns. The writer is compared
 * byte for byte, which pins the field order and which absent values are left out.
 */
#include "client/team_directory.h"

#include <gtest/gtest.h>

namespace zuvek::client {
namespace {

// A member object without its closing brace, so that a test can append more fields; the user must
// add the "}". It holds just the fields a member cannot do without, 136 characters in all.
const std::string kMember =
    R"({"id":2,"email":"bob-t2@mail.zuvek.example","prefix":"bob","pubkey":"ab","max_msg_bytes":0,)"
    R"("status":"idle","idle_secs":5,"is_self":false)";

// The text before the members is 80 characters long, so the first member starts at column 81.
// Extra top-level fields in more need their own leading comma.
std::string directory_with(const std::string& members, const std::string& more = "") {
  return R"({"team_name":"core","self_id":1,"self_email":"me@x","member_count":5,"members":[)" + members + "]" + more + "}";
}

// Gives an empty string when the body is accepted, which no expected error equals, so an
// unexpected success fails the comparison.
std::string refusal(std::string_view body) {
  auto directory = parse_team_directory_response(body);
  return directory ? "" : directory.error().message();
}

TEST(TeamDirectory, MinimalDirectoryTakesItsDefaults) {
  auto directory = parse_team_directory_response(directory_with(""));
  ASSERT_TRUE(directory) << directory.error().message();
  EXPECT_EQ(directory->key_hint, "");
  EXPECT_FALSE(directory->cc_owner);
  EXPECT_TRUE(directory->members.empty());
  EXPECT_EQ(directory->member_count, 5u);  // never compared with the list
  // The writer puts out an empty key_hint but leaves an absent cc_owner out altogether.
  EXPECT_EQ(write_team_directory(*directory),
            R"({"team_name":"core","key_hint":"","self_id":1,"self_email":"me@x","member_count":5,"members":[]})");
}

TEST(TeamDirectory, MemberDefaultsAndOptionalFigures) {
  // The first member has the required fields alone, the second adds the optional ones. A null is
  // read as absent for handoff_age_secs and cc_owner, unknown fields are skipped whatever they
  // contain, and the repeated attrs key "b" keeps its last value, "3".
  auto directory = parse_team_directory_response(directory_with(
      kMember + "}," + kMember + R"(,"allows_team":false,"handoff_age_secs":null,"last_tx_age_secs":0,)"
      R"("attrs":{"b":"1","a":"2","b":"3"},"unknown":{"x":[null]}})",
      R"(,"cc_owner":null,"extra":[1,2])"));
  ASSERT_TRUE(directory) << directory.error().message();
  ASSERT_EQ(directory->members.size(), 2u);
  const TeamMemberEntry& plain = directory->members[0];
  EXPECT_TRUE(plain.allows_team);
  EXPECT_FALSE(plain.handoff_age_secs);
  EXPECT_EQ(plain.local_part, "");
  EXPECT_EQ(plain.unread_count, 0u);
  const TeamMemberEntry& full = directory->members[1];
  EXPECT_FALSE(full.allows_team);
  EXPECT_FALSE(full.handoff_age_secs);
  // Zero is a real value, distinct from an absent one, and it is written out again below.
  EXPECT_EQ(full.last_tx_age_secs, 0u);
  EXPECT_EQ(full.attrs, (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));
  const std::string written = write_team_directory(*directory);
  // The closing brace directly after last_tx_age_secs shows that the unset last_peer_id is
  // omitted; the unset oldest_unread_expires_in_secs is likewise missing between is_self and
  // internal_sent_count.
  EXPECT_NE(written.find(R"("host_tag":"","attrs":{"a":"2","b":"3"},"is_self":false,"internal_sent_count":0,)"
                         R"("internal_recv_count":0,"last_tx_age_secs":0})"),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("handoff_age_secs"), std::string::npos);
}

TEST(TeamDirectory, WrittenFormReadsBackEqual) {
  TeamDirectoryResponse d;
  d.team_name = "core";
  d.key_hint = "zuvek_ak_abcd...wxyz";
  d.self_id = 1;
  d.self_email = "me@x";
  d.member_count = 1;
  TeamMemberEntry m;
  m.id = 1;
  m.email = "me@x";
  m.prefix = "me";
  // The quote inside the role has to come out escaped.
  m.role = "re\"viewer";
  // std::map orders keys by byte value, so "B" is written before "a".
  m.attrs = {{"B", "x"}, {"a", "y"}};
  m.handoff_age_secs = 7;
  m.oldest_unread_expires_in_secs = 8;
  m.last_peer_id = 9;
  m.is_self = true;
  d.members.push_back(m);
  d.cc_owner = CcOwnerInfo{3, "o@x", "cd", true};
  const std::string written = write_team_directory(d);
  EXPECT_EQ(written,
            R"({"team_name":"core","key_hint":"zuvek_ak_abcd...wxyz","self_id":1,"self_email":"me@x","member_count":1,)"
            R"("members":[{"id":1,"email":"me@x","local_part":"","prefix":"me","role":"re\"viewer","pubkey":"",)"
            R"("max_msg_bytes":0,"allows_team":true,"status":"","idle_secs":0,"unread_count":0,"max_queue_len":0,)"
            R"("wake_mode":"","handoff_age_secs":7,"os_arch":"","runtime":"","host_tag":"","attrs":{"B":"x","a":"y"},)"
            R"("is_self":true,"oldest_unread_expires_in_secs":8,"internal_sent_count":0,"internal_recv_count":0,)"
            R"("last_peer_id":9}],"cc_owner":{"mailbox_id":3,"email":"o@x","pubkey":"cd","can_accept_cc":true}})");
  auto back = parse_team_directory_response(written);
  ASSERT_TRUE(back) << back.error().message();
  // Equality is judged by writing the parsed value again, so a field lost in reading shows up as a
  // difference in the text.
  EXPECT_EQ(write_team_directory(*back), written);
}

TEST(TeamDirectory, ArrayForms) {
  // Ends with is_self, the 19th of 24 positions; the five after it may be left off. Fields that
  // have defaults in the object form, such as local_part, still need their place here.
  const std::string member19 = R"([2,"b@x","","bob","","ab",9,true,"idle",5,0,0,"",null,"","","",{},false])";
  auto directory = parse_team_directory_response(R"(["core","",1,"me@x",1,[)" + member19 + "]]");
  ASSERT_TRUE(directory) << directory.error().message();
  // Six of the seven top-level elements were given; the missing last one is cc_owner.
  EXPECT_FALSE(directory->cc_owner);
  EXPECT_EQ(directory->members.at(0).max_msg_bytes, 9u);
  EXPECT_FALSE(directory->members.at(0).last_peer_id);
  EXPECT_EQ(refusal(R"(["core","",1,"me@x",1])"),
            "invalid length 5, expected struct TeamDirectoryResponse with 7 elements at line 1 column 22");
  // One element shorter, so is_self is missing. The error names the full 24 elements, not the 19
  // needed, and column 89 is the inner closing bracket: 23 characters before the member plus its
  // 66.
  const std::string member18 = R"([2,"b@x","","bob","","ab",9,true,"idle",5,0,0,"",null,"","","",{}])";
  EXPECT_EQ(refusal(R"(["core","",1,"me@x",1,[)" + member18 + "]]"),
            "invalid length 18, expected struct TeamMemberEntry with 24 elements at line 1 column 89");
}

TEST(TeamDirectory, Refusals) {
  struct Case { std::string body; const char* error; };
  // A null key_hint is refused although a missing one is fine. A repeated field is refused at its
  // name, before its value is read: the fragment ends at column 216, and a comma plus the quoted
  // "max_msg_bytes" ends at 232, so the -1 behind it plays no part. A bad number is reported at
  // its last character, but a map in place of a list one column before its brace, 79 instead of
  // 80.
  const Case cases[] = {
      {R"({"team_name":"core","key_hint":null,"self_id":1,"self_email":"me@x","member_count":0,"members":[]})",
       "invalid type: null, expected a string at line 1 column 35"},
      {directory_with(R"({"prefix":"p","pubkey":"","max_msg_bytes":0,"status":"","idle_secs":0,"is_self":true})"),
       "missing field `id` at line 1 column 165"},
      {directory_with(R"({"id":2,"email":"b","prefix":"p","pubkey":"","max_msg_bytes":0,"status":"","idle_secs":0})"),
       "missing field `is_self` at line 1 column 169"},
      {R"({"team_name":"core","self_id":1,"self_email":"me@x","member_count":0,"members":{}})",
       "invalid type: map, expected a sequence at line 1 column 79"},
      {R"({"team_name":"core","self_id":1,"self_email":"me@x","member_count":0,"members":null})",
       "invalid type: null, expected a sequence at line 1 column 83"},
      {directory_with(kMember + R"(,"attrs":{"a":1}})"), "invalid type: integer `1`, expected a string at line 1 column 231"},
      {directory_with(kMember + R"(,"attrs":null})"), "invalid type: null, expected a map at line 1 column 229"},
      {directory_with(kMember + R"(,"max_msg_bytes":-1})"), "duplicate field `max_msg_bytes` at line 1 column 232"},
      {directory_with(R"({"id":2,"email":"b","prefix":"p","pubkey":"","max_msg_bytes":-1,"status":"","idle_secs":0,"is_self":true})"),
       "invalid value: integer `-1`, expected usize at line 1 column 143"},
      {directory_with(R"({"id":2,"email":"b","prefix":"p","pubkey":"","max_msg_bytes":1.5,"status":"","idle_secs":0,"is_self":true})"),
       "invalid type: floating point `1.5`, expected usize at line 1 column 144"},
      {directory_with(kMember + R"(,"is_self":null})"), "duplicate field `is_self` at line 1 column 226"},
      {directory_with(R"({"id":2,"email":"b","prefix":"p","pubkey":"","max_msg_bytes":0,"status":"","idle_secs":0,"is_self":null})"),
       "invalid type: null, expected a boolean at line 1 column 183"},
      {directory_with("", R"(,"members":[])"), "duplicate field `members` at line 1 column 91"},
      {directory_with("5"), "invalid type: integer `5`, expected struct TeamMemberEntry at line 1 column 81"},
      {"[]", "invalid length 0, expected struct TeamDirectoryResponse with 7 elements at line 1 column 2"},
      {"true", "invalid type: boolean `true`, expected struct TeamDirectoryResponse at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.body), c.error) << c.body;
}

}  // namespace
}  // namespace zuvek::client
