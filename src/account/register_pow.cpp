#include "account/register_pow.h"

#include <array>

#include "base/text.h"
#include "crypto/hex.h"
#include "crypto/pow.h"
#include "json/members.h"
#include "json/record.h"
#include "json/writer.h"
#include "platform/stop_signal.h"

namespace zuvek::account {
namespace {

// A run that handles stop signals ends a search on one: it may last many seconds.
bool stop_received() { return platform::stop_signal_received() != 0; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

Result<std::uint32_t> read_u32(json::Reader& reader) {
  ZUVEK_TRY(std::uint64_t n, reader.read_u64());
  if (n > 0xFFFFFFFFu) return reader.error(fmt::format("invalid value: integer `{}`, expected u32", n));
  return static_cast<std::uint32_t>(n);
}

constexpr std::array<json::Field<RegisterChallengeResponse>, 4> kChallengeFields{{
    {"challenge", true,
     [](json::Reader& r, RegisterChallengeResponse& out) -> Result<void> {
       ZUVEK_TRY(out.challenge, r.read_string());
       return ok();
     }},
    {"pow_bits", true,
     [](json::Reader& r, RegisterChallengeResponse& out) -> Result<void> {
       ZUVEK_TRY(out.pow_bits, read_u32(r));
       return ok();
     }},
    {"issued_at_ms", true,
     [](json::Reader& r, RegisterChallengeResponse& out) -> Result<void> {
       ZUVEK_TRY(out.issued_at_ms, r.read_u64());
       return ok();
     }},
    {"expires_at_ms", true,
     [](json::Reader& r, RegisterChallengeResponse& out) -> Result<void> {
       ZUVEK_TRY(out.expires_at_ms, r.read_u64());
       return ok();
     }},
}};

std::string body_with(std::string_view prefix, std::string_view pubkey_hex,
                      const std::optional<std::string>& challenge, std::uint64_t nonce,
                      std::optional<std::uint64_t> ts) {
  json::Writer out;
  out.begin_object();
  json::write_optional_text(out, "pow_challenge", challenge);
  json::write_u64_member(out, "pow_nonce", nonce);
  json::write_optional_u64(out, "pow_ts", ts);
  json::write_text_member(out, "prefix", prefix);
  json::write_text_member(out, "pubkey", pubkey_hex);
  out.end_object();
  return out.take();
}

}  // namespace

Result<RegisterChallengeResponse> parse_register_challenge_response(std::string_view body) {
  return json::parse_document(body, [](json::Reader& reader) {
    return json::read_record(reader, "struct RegisterChallengeResponse", kChallengeFields);
  });
}

bool challenge_is_acceptable(const RegisterChallengeResponse& reply) {
  const std::string_view challenge = trim_whitespace(reply.challenge);
  if (challenge.size() < 36 || challenge.size() > 260 || !challenge.starts_with("ch1_")) return false;
  for (char c : challenge.substr(4)) {
    if (!is_hex_digit(c)) return false;
  }
  return reply.pow_bits <= 30 && reply.expires_at_ms > reply.issued_at_ms;
}

Result<std::string> solve_register_pow(const Server& server, std::string_view prefix, std::string_view pubkey_hex,
                                       bool pro_key_present) {
  if (pro_key_present) return body_with(prefix, pubkey_hex, std::nullopt, 0, 0);
  const std::string_view trimmed_key = trim_whitespace(pubkey_hex);
  ZUVEK_TRY(auto key_bytes, crypto::hex_decode(trimmed_key));
  if (key_bytes.size() != 32) return Error::msg("invalid 32-byte pubkey_hex");
  std::array<std::uint8_t, 32> key{};
  std::copy(key_bytes.begin(), key_bytes.end(), key.begin());

  ZUVEK_TRY(HttpReply reply,
            request(server, "GET", fmt::format("/v1/register/challenge?pubkey={}", trimmed_key), std::nullopt,
                    std::nullopt));
  if (reply.status == 200) {
    auto parsed = parse_register_challenge_response(reply.body);
    if (!parsed) return Error::msg("malformed PoW challenge JSON from server");
    if (!challenge_is_acceptable(*parsed)) return Error::msg("invalid or abnormal PoW challenge parameters from server");
    const std::string challenge(trim_whitespace(parsed->challenge));
    const auto nonce = crypto::solve_pow(key, challenge, parsed->pow_bits, stop_received);
    if (!nonce || stop_received()) return platform::stopped_error();
    return body_with(prefix, pubkey_hex, challenge, *nonce, std::nullopt);
  }
  if (reply.status == 404 || reply.status == 405) {
    const auto found = crypto::solve_legacy_pow(key, stop_received);
    if (!found || stop_received()) return platform::stopped_error();
    return body_with(prefix, pubkey_hex, std::nullopt, found->nonce, found->timestamp_ms);
  }
  return Error::msg("failed to obtain PoW challenge ({}): {}", reply.status, trim_whitespace(reply.body));
}

}  // namespace zuvek::account
