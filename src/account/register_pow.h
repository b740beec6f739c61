// The body of a registration request: prefix, public key and the proof of work, answered
// to the server's challenge, searched locally when the server has no challenge endpoint,
// or left at zero for a pro key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "account/server.h"
#include "base/result.h"

namespace zuvek::account {

// The reply of GET /v1/register/challenge.
struct RegisterChallengeResponse {
  std::string challenge;
  std::uint32_t pow_bits = 0;
  std::uint64_t issued_at_ms = 0;
  std::uint64_t expires_at_ms = 0;
};

// Reads the challenge reply as a typed record (object or array form).
Result<RegisterChallengeResponse> parse_register_challenge_response(std::string_view body);

// True when the trimmed challenge and its parameters are within what the client accepts.
bool challenge_is_acceptable(const RegisterChallengeResponse& reply);

// The compact JSON body of POST /v1/register. In a run that handles stop signals, one that
// arrives before the body is ready ends the search with platform::stopped_error().
Result<std::string> solve_register_pow(const Server& server, std::string_view prefix, std::string_view pubkey_hex,
                                       bool pro_key_present);

}  // namespace zuvek::account
