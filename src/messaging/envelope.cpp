#include "messaging/envelope.h"

#include "base/utf8.h"
#include "crypto/message_id.h"
#include "crypto/sealed_message.h"
#include "crypto/signing.h"
#include "json/writer.h"

namespace zuvek::messaging {

SecretString signed_plaintext(std::string_view from, std::string_view to, std::optional<std::string_view> cc_to,
                              const MessageContent& content, SecretBytes& seed) {
  crypto::CleartextMailPayload payload;
  payload.from = std::string(from);
  payload.to = std::string(to);
  payload.subject = std::string(first_chars(content.subject, 256));
  payload.text = SecretString(content.text);
  payload.received_at_ms = crypto::now_ms();
  if (cc_to) payload.cc_to = std::string(*cc_to);
  payload.message_id = std::string(content.message_id);
  payload.in_reply_to = content.thread.in_reply_to;
  payload.receipt = content.thread.receipt;
  payload.next = content.thread.next;
  if (content.thread.broadcast) payload.broadcast = true;
  crypto::sign_payload(std::span<const std::uint8_t, 32>(seed.data(), 32), payload);
  seed.wipe();
  SecretString plaintext = crypto::serialize_cleartext_payload(payload);
  wipe_string(payload.subject);
  payload.text.wipe();
  return plaintext;
}

SecretString sealed_body(const crypto::SealedPayload& sealed, std::string_view to, bool is_cc) {
  json::Writer out;
  out.begin_object();
  out.key("ciphertext_b64");
  out.string(sealed.ciphertext_b64);
  out.key("ephemeral_pubkey");
  out.string(sealed.ephemeral_pubkey);
  if (is_cc) {
    out.key("is_cc");
    out.boolean(true);
  }
  out.key("nonce");
  out.string(sealed.nonce);
  out.key("to");
  out.string(to);
  out.end_object();
  return out.take_secret();
}

Result<SecretString> compose_envelope(const EnvelopeInputs& inputs, const MessageContent& content, SecretBytes seed) {
  SecretString plaintext = signed_plaintext(inputs.sender, inputs.recipient, std::nullopt, content, seed);
  if (plaintext.size() > inputs.size_limit) {
    plaintext.wipe();
    if (inputs.name_recipient_in_size_error) {
      return Error::msg("message exceeds recipient '{}' size limit ({} bytes)", inputs.recipient, inputs.size_limit);
    }
    return Error::msg("message exceeds recipient size limit ({} bytes)", inputs.size_limit);
  }
  ZUVEK_TRY(crypto::SealedPayload sealed, crypto::seal_payload(inputs.key, plaintext, inputs.sender));
  return sealed_body(sealed, inputs.recipient, false);
}

}  // namespace zuvek::messaging
