/*
 * Checks which mail payloads a receiver accepts and the exact text of each refusal. Tests fill a
 * table of cases, built from an unsigned external sender or a signed internal one with a small
 * change applied, and hand it to a shared runner that calls `verify_payload`. Several cases break
 * two rules at once, so the tables also fix the order in which rules are applied. The last test
 * covers `check_recipient_to`, which compares a recipient with the mailbox's own address.
 */
#include "crypto/receive_rules.h"

#include <functional>

#include <gtest/gtest.h>

#include "crypto/signing.h"
#include "payload_fixture.h"

namespace zuvek::crypto {
namespace {

using testing_vectors::make_payload;
using Change = std::function<void(CleartextMailPayload&)>;

// Used both as the payload's time and as the time handed to `verify_payload`; signatures verify
// only while the two agree.
constexpr std::uint64_t kSignedAt = 1'700'000'000'000;
// A well-formed id is "msg_" and 32 lower-case hex digits. Two different ids are needed because a
// receipt may not answer itself.
const std::string kId1 = "msg_" + std::string(32, 'a');
const std::string kId2 = "msg_" + std::string(32, 'b');

// An external sender: example.org is not the mail host of example.com.
CleartextMailPayload external(const Change& change = {}) {
  // Carries no key and no signature, which is allowed only while the sender counts as external and
  // no signed metadata is present.
  auto p = make_payload("ada@example.org", "bob@example.com", "hi", "body", kSignedAt);
  if (change) change(p);
  return p;
}

// An internal sender, signed after `before`, then changed by `after`.
CleartextMailPayload signed_internal(const Change& before = {}, const Change& after = {}) {
  // The host is the "mail." host of the recipient's domain, which makes the sender internal. The
  // capitals show that signing and verifying do not depend on the spelling of the address.
  auto p = make_payload("Ada@Mail.Example.com", "bob@example.com", "hi", "body", kSignedAt);
  if (before) before(p);
  // One fixed seed means one key for all calls, so a signature moved from one payload to another
  // fails because of the signed content and not because of a different key.
  const std::array<std::uint8_t, 32> seed{5};
  sign_payload(seed, p);
  // Changes made here are not covered by the signatures, so this is where a case tampers with the
  // payload.
  if (after) after(p);
  return p;
}

struct Case {
  const char* name;
  CleartextMailPayload payload;
  std::string_view error;  // empty: the payload passes
};

// Uses the same verification time for each case. A case that passes when it should fail ends the
// whole run, because a fatal assertion returns from this function; the other mismatches are
// recorded and the loop goes on.
void run(std::vector<Case>& cases) {
  for (auto& c : cases) {
    auto result = verify_payload(c.payload, kSignedAt);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.name << ": " << (result ? "" : result.error().message());
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().message(), c.error) << c.name;
    }
  }
}

TEST(VerifyPayload, FieldSyntaxInRuleOrder) {
  const std::string upper_id = "msg_" + std::string(32, 'A');
  std::vector<Case> cases;
  // Both fields are bad, and the sender address is reported since it is checked first.
  cases.push_back({"bad from and bad receipt", external([](auto& p) { p.from = "ada"; p.receipt = "x"; }),
                   "invalid or oversized sender 'from' address in payload"});
  // Addresses are trimmed and compared without regard to case before the syntax check.
  cases.push_back({"from in capitals with white space", external([](auto& p) { p.from = " ADA@Example.ORG\t"; }), ""});
  // 250 letters and the 5 bytes of "@x.io" make 255 bytes, one over the limit of 254.
  cases.push_back({"from too long", external([](auto& p) { p.from = std::string(250, 'a') + "@x.io"; }),
                   "invalid or oversized sender 'from' address in payload"});
  cases.push_back({"to in several brackets", external([](auto& p) { p.to = " <<Bob@Example.com>> "; }), ""});
  // Space outside the brackets is trimmed, as the case above shows, but space inside them stays
  // part of the address and makes it invalid.
  cases.push_back({"to with space inside brackets", external([](auto& p) { p.to = "< bob@example.com>"; }),
                   "invalid or oversized recipient 'to' address in payload"});
  cases.push_back({"message_id in capitals", external([&](auto& p) { p.message_id = upper_id; }),
                   "invalid message_id format in payload"});
  // Ids and receipt values are matched exactly, with no trimming or case folding, unlike
  // addresses.
  cases.push_back({"message_id after a space", external([](auto& p) { p.message_id = " " + kId1; }),
                   "invalid message_id format in payload"});
  cases.push_back({"bad in_reply_to", external([](auto& p) { p.in_reply_to = "msg_1"; }),
                   "invalid in_reply_to format in payload"});
  cases.push_back({"receipt in capitals", external([](auto& p) { p.receipt = "Accepted"; }),
                   "invalid receipt value in payload"});
  cases.push_back({"receipt after a space", external([](auto& p) { p.receipt = " seen"; }),
                   "invalid receipt value in payload"});
  // With both ids absent the missing `message_id` is reported first; the next case supplies it and
  // so reaches the `in_reply_to` rule.
  cases.push_back({"receipt without ids", external([](auto& p) { p.receipt = "seen"; }), "receipt requires message_id"});
  cases.push_back({"receipt without in_reply_to", external([](auto& p) { p.receipt = "seen"; p.message_id = kId1; }),
                   "receipt requires in_reply_to message_id"});
  cases.push_back({"receipt answering itself",
                   external([](auto& p) { p.receipt = "accepted"; p.message_id = kId1; p.in_reply_to = kId1; }),
                   "receipt message_id must differ from in_reply_to"});
  // A field that is set but empty is not treated as absent.
  cases.push_back({"empty next", external([](auto& p) { p.next = ""; }), "invalid next state value in payload"});
  cases.push_back({"next in capitals", external([](auto& p) { p.next = "FYI"; }), "invalid next state value in payload"});
  cases.push_back({"next with a receipt",
                   external([](auto& p) { p.next = "done"; p.receipt = "seen"; p.message_id = kId1; p.in_reply_to = kId2; }),
                   "cannot combine next state with receipt"});
  // Differs from the case above only in its bad `next` value: the value is checked before the
  // conflict with the receipt.
  cases.push_back({"bad next with a receipt",
                   external([](auto& p) { p.next = "x"; p.receipt = "seen"; p.message_id = kId1; p.in_reply_to = kId2; }),
                   "invalid next state value in payload"});
  run(cases);
}

TEST(VerifyPayload, WhatAnUnsignedPayloadMayCarry) {
  std::vector<Case> cases;
  cases.push_back({"external, base fields", external(), ""});
  cases.push_back({"external with cc_to", external([](auto& p) { p.cc_to = "c@x.io"; }), ""});
  // One thread field, or a v3 signature with nothing to go with it, is enough to demand a
  // verifiable v3 signature, even from an external sender that need not sign its base fields.
  for (const Change& v3 : std::initializer_list<Change>{[](auto& p) { p.message_id = kId1; },
                                                         [](auto& p) { p.in_reply_to = kId1; },
                                                         [](auto& p) { p.sender_v3_signature = "ed25519=00"; }})
    cases.push_back({"external with v3 metadata", external(v3), "missing mandatory Ed25519 v3 signature for message metadata"});
  // Presence counts and not the value: `broadcast` set to false demands the v4 signature just as
  // true would.
  for (const Change& v4 : std::initializer_list<Change>{[](auto& p) { p.broadcast = false; },
                                                         [](auto& p) { p.next = "fyi"; },
                                                         [](auto& p) { p.sender_v4_signature = "ed25519=00"; }})
    cases.push_back({"external with v4 metadata", external(v4), "missing mandatory Ed25519 v4 signature for message metadata"});
  // The recipient is at example.com, so mail.example.com and, in the next case, pop.example.com
  // count as internal hosts, and their users must sign.
  cases.push_back({"internal from the mail host", external([](auto& p) { p.from = "ada@mail.example.com"; }),
                   "missing mandatory Ed25519 signature on internal user message"});
  cases.push_back({"internal from the pop host", external([](auto& p) { p.from = "ada@POP.example.com"; }),
                   "missing mandatory Ed25519 signature on internal user message"});
  // Would be internal by its host, but the daemon's name is exempt from the signature, in any case
  // of letters.
  cases.push_back({"the mail daemon is external", external([](auto& p) { p.from = "Mailer-Daemon@mail.example.com"; }), ""});
  cases.push_back({"key without signature", external([](auto& p) { p.sender_ed25519_pubkey = std::string(64, '0'); }),
                   "incomplete sender Ed25519 signature fields"});
  cases.push_back({"signature without key", external([](auto& p) { p.sender_signature = "ed25519=00"; }),
                   "incomplete sender Ed25519 signature fields"});
  // Breaks two rules: the half-filled key and signature pair is reported before the signature
  // missing from an internal sender.
  cases.push_back({"internal signature without key",
                   external([](auto& p) { p.from = "ada@mail.example.com"; p.sender_signature = "x"; }),
                   "incomplete sender Ed25519 signature fields"});
  run(cases);
}

TEST(VerifyPayload, EverySignaturePresentIsVerified) {
  const auto base_failed = "sender Ed25519 signature verification failed";
  std::vector<Case> cases;
  cases.push_back({"signed", signed_internal(), ""});
  // The signature covers the normalised addresses, so other capitals or outer white space do not
  // break it.
  cases.push_back({"addresses changed in case and white space",
                   signed_internal({}, [](auto& p) { p.to = " BOB@example.com "; p.from = "ada@mail.example.COM"; }), ""});
  // The subject, by contrast, is signed byte for byte.
  cases.push_back({"subject gained a space", signed_internal({}, [](auto& p) { p.subject += " "; }), base_failed});
  // Brackets are accepted by the syntax rule for `to`, but they change the signed form of the
  // address, so the base signature fails.
  cases.push_back({"to gained brackets", signed_internal({}, [](auto& p) { p.to = "<bob@example.com>"; }), base_failed});
  cases.push_back({"cc_to removed", signed_internal([](auto& p) { p.cc_to = "c@x.io"; }, [](auto& p) { p.cc_to.reset(); }),
                   base_failed});
  // Same key, addresses and time as the payload under test; only the subject differs, so the
  // borrowed signature can fail for no other reason.
  const auto other_subject = signed_internal([](auto& q) { q.subject.assign(2, 'x'); });
  cases.push_back({"signature over another subject",
                   signed_internal({}, [&](auto& p) { p.sender_signature = other_subject.sender_signature; }), base_failed});
  const auto threaded = signed_internal([](auto& q) { q.message_id = kId1; });
  // No thread field is set here, yet the v3 signature is still verified because it is present. It
  // was made over a `message_id` that this payload lacks.
  cases.push_back({"stale v3 signature without metadata",
                   signed_internal({}, [&](auto& p) { p.sender_v3_signature = threaded.sender_v3_signature; }),
                   "sender Ed25519 v3 signature verification failed"});
  cases.push_back({"thread fields signed", signed_internal([](auto& p) { p.message_id = kId1; p.in_reply_to = kId2; }), ""});
  cases.push_back({"v3 signature removed",
                   signed_internal([](auto& p) { p.message_id = kId1; }, [](auto& p) { p.sender_v3_signature.reset(); }),
                   "missing mandatory Ed25519 v3 signature for message metadata"});
  // The error names v3 and not the base signature: the base one does not cover `message_id`, so v3
  // alone protects it.
  cases.push_back({"message_id changed",
                   signed_internal([](auto& p) { p.message_id = kId1; }, [](auto& p) { p.message_id = kId2; }),
                   "sender Ed25519 v3 signature verification failed"});
  cases.push_back({"broadcast signed", signed_internal([](auto& p) { p.broadcast = true; p.next = "handoff"; }), ""});
  cases.push_back({"v4 signature removed",
                   signed_internal([](auto& p) { p.next = "done"; }, [](auto& p) { p.sender_v4_signature.reset(); }),
                   "missing mandatory Ed25519 v4 signature for message metadata"});
  // The flag is protected by the v4 signature alone, which is why the base signature still passes
  // and v4 is named.
  cases.push_back({"broadcast flipped",
                   signed_internal([](auto& p) { p.broadcast = true; }, [](auto& p) { p.broadcast = false; }),
                   "sender Ed25519 v4 signature verification failed"});
  // The sender becomes external and the key and base signature go together, so neither the
  // internal-sender rule nor the incomplete-pair rule applies. The v4 signature that remains
  // cannot be verified without a key and counts as missing.
  cases.push_back({"v4 signature without key",
                   signed_internal([](auto& p) { p.next = "done"; },
                                   [](auto& p) { p.from = "ada@example.org"; p.sender_ed25519_pubkey.reset(); p.sender_signature.reset(); }),
                   "missing mandatory Ed25519 v4 signature for message metadata"});
  run(cases);
  // The time argument is part of the signed content: one millisecond more breaks the base
  // signature although the payload is unchanged.
  EXPECT_EQ(verify_payload(signed_internal(), kSignedAt + 1).error().message(), base_failed);
}

TEST(CheckRecipientTo, NormalisesAndComparesWithTheOwnAddress) {
  struct RecipientCase {
    std::string to;
    std::optional<std::string_view> own;
    std::string result;  // the address, or the failure text
    // No value means that the address is accepted.
    std::optional<RecipientFailureKind> kind;
  };
  // Both sides are normalised, so capitals, brackets and outer spaces differ freely. The long
  // address has 245 + 12 = 257 bytes, over the limit of 254. An own address that is absent or
  // blank is reported as missing, one without a host as invalid; both are of kind `OwnAddress`, so
  // a caller can tell a bad identity from a bad message.
  const RecipientCase cases[] = {
      {" <BOB@Example.COM> ", "bob@example.com", "bob@example.com", std::nullopt},
      {"bob@example.com", " <Bob@Example.com> ", "bob@example.com", std::nullopt},
      {"eve@example.com", "bob@example.com", "recipient 'to' address does not match this mailbox",
       RecipientFailureKind::Recipient},
      {std::string(245, 'b') + "@example.com", "bob@example.com",
       "recipient 'to' address is malformed or exceeds 254 bytes", RecipientFailureKind::Recipient},
      {"bob", "bob@example.com", "recipient 'to' address is malformed or exceeds 254 bytes",
       RecipientFailureKind::Recipient},
      {"bob@example.com", std::nullopt, "missing local mailbox email address in identity",
       RecipientFailureKind::OwnAddress},
      {"bob@example.com", "  ", "missing local mailbox email address in identity", RecipientFailureKind::OwnAddress},
      {"bob@example.com", "bob", "invalid local mailbox email address in identity", RecipientFailureKind::OwnAddress},
  };
  for (const auto& c : cases) {
    const auto result = check_recipient_to(c.to, c.own);
    if (!c.kind) {
      // Stops the test before `std::get`, which would throw on the wrong alternative.
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.to;
      EXPECT_EQ(std::get<std::string>(result), c.result);
    } else {
      ASSERT_TRUE(std::holds_alternative<RecipientFailure>(result)) << c.to;
      EXPECT_EQ(std::get<RecipientFailure>(result).kind, *c.kind) << c.to;
      EXPECT_EQ(std::get<RecipientFailure>(result).message, c.result) << c.to;
    }
  }
}

}  // namespace
}  // namespace zuvek::crypto
