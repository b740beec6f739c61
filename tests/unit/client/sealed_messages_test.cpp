/*
 * Checks that a JSON list of sealed messages is read in order, with each item given either as an
 * object or as a positional array, and that bad input is refused with an exact message and column.
 */
#include "client/sealed_messages.h"

#include <gtest/gtest.h>

namespace zuvek::client {
namespace {

Result<std::vector<crypto::SealedMessage>> read(std::string_view text) {
  return json::parse_document(text, parse_sealed_message);
}

TEST(SealedMessages, ItemsInEitherFormKeepTheirOrder) {
  // The object carries an unknown field, which is skipped. In the array the position decides the
  // field: 9 is msg_id and "C", the sixth element, is ciphertext_b64.
  auto messages = read(
      R"([{"msg_id":1,"received_at_ms":2,"expires_at_ms":3,"ephemeral_pubkey":"e","nonce":"n",)"
      R"("ciphertext_b64":"c","verified_from":"a@x","extra":{}},[9,8,7,"E","N","C","b@x"]])");
  ASSERT_TRUE(messages) << messages.error().message();
  ASSERT_EQ(messages->size(), 2u);
  EXPECT_EQ((*messages)[0].verified_from, "a@x");
  EXPECT_EQ((*messages)[1].msg_id, 9u);
  EXPECT_EQ((*messages)[1].ciphertext_b64, "C");
  auto none = read(" [ ] ");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(SealedMessages, Refusals) {
  struct Case { const char* text; const char* error; };
  // Columns count from 1 and point at where reading stopped: the missing field is reported at the
  // closing brace, column 13, and the trailing comma at the bracket after it, column 26.
  const Case cases[] = {
      {"null", "invalid type: null, expected a sequence at line 1 column 4"},
      {"[5]", "invalid type: integer `5`, expected struct SealedMessage at line 1 column 2"},
      {R"([[1,2,3,"e","n","c"]])", "invalid length 6, expected struct SealedMessage with 7 elements at line 1 column 20"},
      {R"([[1,2,3,"e","n","c","v"],])", "trailing comma at line 1 column 26"},
      {R"([{"msg_id":1}])", "missing field `received_at_ms` at line 1 column 13"},
  };
  for (const auto& c : cases) {
    auto messages = read(c.text);
    EXPECT_EQ(messages ? "" : messages.error().message(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace zuvek::client
