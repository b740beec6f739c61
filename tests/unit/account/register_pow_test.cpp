#include "account/register_pow.h"

#include <gtest/gtest.h>

namespace zuvek::account {
namespace {

RegisterChallengeResponse challenge(std::string text, std::uint32_t bits = 8, std::uint64_t issued = 1,
                                    std::uint64_t expires = 2) {
  return RegisterChallengeResponse{std::move(text), bits, issued, expires};
}

TEST(RegisterPow, ChallengeParametersWithinTheAcceptedRange) {
  const std::string hex32(32, 'a');
  struct Case {
    RegisterChallengeResponse reply;
    bool accepted;
  };
  const Case cases[] = {
      {challenge("ch1_" + hex32), true},
      {challenge("ch1_" + std::string(31, 'a')), false},
      {challenge("ch1_" + std::string(256, 'F')), true},
      {challenge("ch1_" + std::string(257, 'f')), false},
      {challenge("  ch1_" + hex32 + " \n"), true},
      {challenge("CH1_" + hex32), false},
      {challenge("ch1_" + std::string(31, 'a') + "g"), false},
      {challenge("ch1_" + hex32, 30), true},
      {challenge("ch1_" + hex32, 31), false},
      {challenge("ch1_" + hex32, 0, 5, 5), false},
      {challenge("ch1_" + hex32, 0, 5, 6), true},
  };
  for (const Case& c : cases) EXPECT_EQ(challenge_is_acceptable(c.reply), c.accepted) << c.reply.challenge;
}

TEST(RegisterPow, ChallengeReplyReadsObjectOrArrayForm) {
  auto object = parse_register_challenge_response(
      R"({"extra":[1],"expires_at_ms":9,"pow_bits":3,"challenge":"ch1_ab","issued_at_ms":7})");
  ASSERT_TRUE(object) << object.error().message();
  EXPECT_EQ(object->challenge, "ch1_ab");
  EXPECT_EQ(object->pow_bits, 3u);
  EXPECT_EQ(object->issued_at_ms, 7u);
  EXPECT_EQ(object->expires_at_ms, 9u);
  auto array = parse_register_challenge_response(R"(["ch1_ab",3,7,9])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->expires_at_ms, 9u);
  for (std::string_view bad : {R"({"challenge":"c","pow_bits":3,"issued_at_ms":7})",
                               R"({"challenge":"c","pow_bits":4294967296,"issued_at_ms":7,"expires_at_ms":9})",
                               R"(["ch1_ab",3,7,9] x)", "not json"}) {
    EXPECT_FALSE(parse_register_challenge_response(bad)) << bad;
  }
}

}  // namespace
}  // namespace zuvek::account
