/*
 * Parses poll responses in their two accepted forms, an object with named fields and an array with
 * positional ones, and checks that malformed input is refused with a message naming the place.
 */
#include "watch/poll_response.h"

#include <gtest/gtest.h>

namespace zuvek::watch {
namespace {

constexpr const char* kMessage =
    R"({"msg_id":3,"received_at_ms":10,"expires_at_ms":20,"ephemeral_pubkey":"e","nonce":"n",)"
    R"("ciphertext_b64":"c","verified_from":"a@x.io"})";

TEST(PollResponseTest, ObjectAndArrayForms) {
  // The unknown key extra is ignored, and white space around the document is allowed.
  auto object = parse_poll_response(std::string(" {\"extra\":1,\"id\":1,\"count\":1,\"remaining_slots\":9,\"messages\":[") +
                                    kMessage + "]}\n");
  ASSERT_TRUE(object) << object.error().message();
  ASSERT_EQ(object->messages.size(), 1u);
  EXPECT_EQ(object->messages[0].msg_id, 3u);
  EXPECT_EQ(object->messages[0].verified_from, "a@x.io");
  // Positions follow id, count, remaining_slots and messages.
  auto array = parse_poll_response("[1,0,9,[]]");
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_TRUE(array->messages.empty());
}

TEST(PollResponseTest, RefusalsNameTheField) {
  // Columns count from 1 and mark where the fault is noticed: the closing brace at 32 for a
  // missing field, the end of the second key at 12 for a duplicate, and the stray x at 54.
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {R"({"id":1,"count":0,"messages":[]})", "missing field `remaining_slots` at line 1 column 32"},
      {R"({"id":1,"id":1,"count":0,"remaining_slots":0,"messages":[]})", "duplicate field `id` at line 1 column 12"},
      {R"({"id":1,"count":0,"remaining_slots":0,"messages":[]} x)", "trailing characters at line 1 column 54"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto parsed = parse_poll_response(c.body);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message(), c.error);
  }
  // Three elements leave out messages, and the id in the next case is negative; neither is filled
  // in or converted.
  EXPECT_FALSE(parse_poll_response("[1,0,9]"));
  EXPECT_FALSE(parse_poll_response(R"({"id":-1,"count":0,"remaining_slots":0,"messages":[]})"));
}

}  // namespace
}  // namespace zuvek::watch
