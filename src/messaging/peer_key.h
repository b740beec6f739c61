// The keys a send uses: a peer's X25519 key from the server, checked before it is pinned or
// used, and the own signing seed decoded from the identity.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"
#include "crypto/x25519.h"

namespace zuvek::messaging {

enum class KeyVerdict { Usable, NotHex, WrongLength, LowOrder };

struct CheckedKey {
  KeyVerdict verdict = KeyVerdict::NotHex;
  crypto::X25519PublicKey key{};
  std::string hex_error;  // the decoder's text for NotHex
};

// The trimmed text must be 64 hex digits whose key gives a non-zero shared secret with a
// fresh key: a low-order key would let anyone compute the message key, and once pinned it
// would refuse the peer's real key later.
CheckedKey check_peer_key(std::string_view text);

// The error of a key that is not Usable: the decoder's text, wrong_length_text, or
// "encryption failed" for a low-order key.
Error peer_key_error(const CheckedKey& checked, std::string_view wrong_length_text);

// The 32-byte seed of the identity's privkey_hex (untrimmed): the decoder's text, or
// "invalid local privkey" for another length.
Result<SecretBytes> decode_signing_seed(std::string_view privkey_hex);

}  // namespace zuvek::messaging
