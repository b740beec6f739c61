// The rules every received payload must meet, and the check that it is addressed to this
// mailbox. Pure; the first rule that fails gives its fixed message text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "crypto/payload.h"

namespace zuvek::crypto {

// Field syntax (addresses, ids, receipt and next words and their combinations), whether the
// message is internal (then it must be signed), and every signature present or demanded,
// verified over the byte strings at signing_time: the payload's own received_at_ms when
// opening, a stored payload's signed_at_ms (else received_at_ms) when reading a mail file.
Result<void> verify_payload(const CleartextMailPayload& payload, std::uint64_t signing_time);

// `to` trimmed, stripped of every leading '<' and trailing '>', ASCII-lowercased.
std::string normalized_recipient(std::string_view to);

// Why check_recipient_to refused: the identity's own address is missing or invalid
// (OwnAddress, the text of local_mailbox_address), or the message is not for this mailbox.
enum class RecipientFailureKind { OwnAddress, Recipient };
struct RecipientFailure {
  RecipientFailureKind kind;
  std::string message;
};

// The normalised recipient when it is this mailbox's address, or the failure: "recipient 'to'
// address is malformed or exceeds 254 bytes" / "recipient 'to' address does not match this mailbox".
std::variant<std::string, RecipientFailure> check_recipient_to(std::string_view to,
                                                               std::optional<std::string_view> own_address);

}  // namespace zuvek::crypto
