/*
 * Signs payloads and checks both the signature text and which signatures appear. Fixture vectors
 * fix the exact output, while a table of payload changes shows how the optional fields select the
 * base layout and the extra v3 and v4 signatures. Each signature is then verified over bytes
 * rebuilt from the payload, as a receiver would do.
 */
#include "crypto/signing.h"

#include <gtest/gtest.h>

#include "crypto/payload_bytes.h"
#include "crypto/signed_bytes.h"
#include "payload_fixture.h"

namespace zuvek::crypto {
namespace {

using namespace testing_vectors;

// Signatures computed by an independent Ed25519 over independently built byte strings.
TEST(SignPayload, MatchesTheFixtureSignatures) {
  const auto vectors = load_vectors("signatures.txt");
  ASSERT_FALSE(vectors.empty());
  for (const auto& v : vectors) {
    CleartextMailPayload payload = payload_of(v);
    // Stale values show that signing replaces old signatures and clears those the fields don't
    // call for: a vector without a v3 signature expects an absent value, not "stale".
    payload.sender_v3_signature = "stale";
    payload.sender_v4_signature = "stale";
    // Signing must leave this field alone, so 77 has to come back unchanged.
    payload.signed_at_ms = 77;
    const auto seed = key32(v.text("seed"));
    sign_payload(seed, payload);
    EXPECT_EQ(payload.sender_ed25519_pubkey, v.optional("sender_ed25519_pubkey")) << v.label;
    EXPECT_EQ(payload.sender_signature, v.optional("sender_signature")) << v.label;
    EXPECT_EQ(payload.sender_v3_signature, v.optional("sender_v3_signature")) << v.label;
    EXPECT_EQ(payload.sender_v4_signature, v.optional("sender_v4_signature")) << v.label;
    EXPECT_EQ(payload.signed_at_ms, 77u) << v.label;
    EXPECT_EQ(payload.sender_signature->size(), 136u);
  }
}

TEST(SignPayload, WhichSignaturesTheFieldsCallFor) {
  // The first byte is 7 and the other 31 are zero.
  const std::array<std::uint8_t, 32> seed{7};
  struct Case {
    const char* name;
    void (*change)(CleartextMailPayload&);
    bool v2_base, v3, v4;
  };
  // Presence decides, not the value: broadcast false still calls for a v4 signature. Only cc_to
  // alone moves the base signature to the version-two layout.
  const Case cases[] = {
      {"base fields", [](CleartextMailPayload&) {}, false, false, false},
      {"cc_to alone", [](CleartextMailPayload& p) { p.cc_to = "c@x.y"; }, true, false, false},
      {"receipt", [](CleartextMailPayload& p) { p.receipt = "seen"; }, false, true, false},
      {"in_reply_to", [](CleartextMailPayload& p) { p.in_reply_to = "msg_1"; }, false, true, false},
      {"broadcast false", [](CleartextMailPayload& p) { p.broadcast = false; }, false, false, true},
      {"next", [](CleartextMailPayload& p) { p.next = "done"; }, false, false, true},
  };
  for (const auto& c : cases) {
    CleartextMailPayload p = make_payload("a@b.c", "d@e.f", "s", "t", 42);
    c.change(p);
    sign_payload(seed, p);
    const auto v1 = signed_bytes_v1(p.from, p.to, p.subject, p.text.view(), 42);
    const auto v2 = signed_bytes_v2(p.from, p.to, p.subject, p.text.view(), 42, p.cc_to.value_or(""));
    // These two checks are opposites, so the base signature must verify over exactly one of the
    // two layouts.
    EXPECT_EQ(verify_ed25519_hex(*p.sender_ed25519_pubkey, v1.span(), *p.sender_signature), !c.v2_base) << c.name;
    EXPECT_EQ(verify_ed25519_hex(*p.sender_ed25519_pubkey, v2.span(), *p.sender_signature), c.v2_base) << c.name;
    EXPECT_EQ(p.sender_v3_signature.has_value(), c.v3) << c.name;
    EXPECT_EQ(p.sender_v4_signature.has_value(), c.v4) << c.name;
    // The receiver with the signing time accepts; with another time every signature fails.
    for (std::uint64_t t : {std::uint64_t{42}, std::uint64_t{43}}) {
      const bool at_signing_time = t == 42;
      // payload_base_bytes has to choose the same layout that signing used. The time is part of
      // the signed bytes, so 43 in place of 42 must fail.
      EXPECT_EQ(verify_ed25519_hex(*p.sender_ed25519_pubkey, payload_base_bytes(p, t).span(), *p.sender_signature),
                at_signing_time);
      if (c.v3) {
        EXPECT_EQ(verify_ed25519_hex(*p.sender_ed25519_pubkey, payload_v3_bytes(p, t).span(), *p.sender_v3_signature),
                  at_signing_time);
      }
      if (c.v4) {
        EXPECT_EQ(verify_ed25519_hex(*p.sender_ed25519_pubkey, payload_v4_bytes(p, t).span(), *p.sender_v4_signature),
                  at_signing_time);
      }
    }
  }
}

}  // namespace
}  // namespace zuvek::crypto
