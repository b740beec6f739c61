#include "crypto/pow.h"

#include <gtest/gtest.h>

#include "crypto/pow_search.h"
#include "vectors.h"

namespace zuvek::crypto {
namespace {

using testing_vectors::load_vectors;

std::array<std::uint8_t, 32> key_of(const testing_vectors::Vector& v) {
  std::array<std::uint8_t, 32> key{};
  const auto bytes = v.bytes("key");
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// Both engines give the first word of a plain SHA-256 of the 55 bytes, with the
// attempt number little-endian at offset 47.
TEST(Pow, FastPathMatchesPlainSha256) {
  std::array<std::uint8_t, 47> prefix{};
  for (std::size_t i = 0; i < prefix.size(); ++i) prefix[i] = static_cast<std::uint8_t>(3 * i + 1);
  for (std::uint64_t nonce : {0ull, 1ull, 255ull, 256ull, 0x0102030405060708ull, ~0ull}) {
    std::array<std::uint8_t, 55> input{};
    std::copy(prefix.begin(), prefix.end(), input.begin());
    for (int i = 0; i < 8; ++i) input[47 + i] = static_cast<std::uint8_t>(nonce >> (8 * i));
    const Sha256Digest digest = sha256(input);
    const std::uint32_t word = std::uint32_t{digest[0]} << 24 | digest[1] << 16 | digest[2] << 8 | digest[3];
    for (PowEngine engine : {PowEngine::ShaInstructions, PowEngine::Transform})
      EXPECT_EQ(pow_attempt_word(prefix, nonce, engine), word) << nonce;
  }
}

TEST(Pow, SearchesFindTheFixtureNonces) {
  const auto vectors = load_vectors("pow.txt");
  ASSERT_FALSE(vectors.empty());
  for (const auto& v : vectors) {
    const auto key = key_of(v);
    if (v.label == "legacy") {
      EXPECT_EQ(solve_legacy_pow_at(key, v.number("timestamp")), v.number("nonce"));
      continue;
    }
    const auto bits = static_cast<std::uint32_t>(v.number("bits"));
    EXPECT_EQ(solve_pow(key, v.text("challenge"), bits), v.number("nonce")) << v.label;
  }
}

TEST(Pow, ZeroBitsAndTheChallengeTrim) {
  const std::array<std::uint8_t, 32> key{1, 2, 3};
  EXPECT_EQ(solve_pow(key, "anything", 0), 0u);
  EXPECT_EQ(pow_binding_digest(key, " \tch1_ab\u3000"), pow_binding_digest(key, "ch1_ab"));
  EXPECT_NE(pow_binding_digest(key, "ch1_aB"), pow_binding_digest(key, "ch1_ab"));
  std::array<std::uint8_t, 32> other = key;
  other[31] = 1;
  EXPECT_NE(pow_binding_digest(other, "ch1_ab"), pow_binding_digest(key, "ch1_ab"));
}

// A stop that says so from its `after`-th question on, counting the questions.
struct StopScript {
  int asked = 0;
  int after = 0;
};
StopScript stop_script;
bool scripted_stop() { return ++stop_script.asked >= stop_script.after; }

// The search asks after every run of attempts and ends on the first yes; a stop that never
// says yes leaves the result as it was.
TEST(Pow, AStopEndsTheSearchBetweenRuns) {
  const std::array<std::uint8_t, 47> prefix{};  // its first 30-bit attempt lies far beyond three runs
  for (PowEngine engine : {PowEngine::ShaInstructions, PowEngine::Transform}) {
    stop_script = {0, 3};
    EXPECT_EQ(search_pow_nonce_unless(prefix, 30, scripted_stop, 0, engine), std::nullopt);
    EXPECT_EQ(stop_script.asked, 3);

    stop_script = {0, 1 << 30};
    const std::uint64_t found = search_pow_nonce(prefix, 20, 0, engine);
    ASSERT_GT(found, 2 * kAttemptsPerStopCheck);
    EXPECT_EQ(search_pow_nonce_unless(prefix, 20, scripted_stop, 0, engine), found);
    EXPECT_EQ(static_cast<std::uint64_t>(stop_script.asked), found / kAttemptsPerStopCheck);
  }
}

TEST(Pow, BothProofsEndOnAStop) {
  const std::array<std::uint8_t, 32> key{9, 8, 7};
  stop_script = {0, 1};
  EXPECT_EQ(solve_pow(key, "ch1_00", 30, scripted_stop), std::nullopt);
  EXPECT_EQ(stop_script.asked, 1);
  stop_script = {0, 1};
  EXPECT_FALSE(solve_legacy_pow(key, scripted_stop).has_value());
  EXPECT_EQ(stop_script.asked, 1);
  // A difficulty of 0 needs no search and asks nothing.
  stop_script = {0, 1};
  EXPECT_EQ(solve_pow(key, "ch1_00", 0, scripted_stop), 0u);
  EXPECT_EQ(stop_script.asked, 0);
}

}  // namespace
}  // namespace zuvek::crypto
