#include "crypto/library_setup.h"

#include <openssl/crypto.h>

namespace zuvek::crypto {

void prepare_crypto_library() {
  // A failure here leaves the library to start itself as usual on first use.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ADD_ALL_CIPHERS | OPENSSL_INIT_NO_ADD_ALL_DIGESTS,
                      nullptr);
}

}  // namespace zuvek::crypto
