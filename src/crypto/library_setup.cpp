#include "crypto/library_setup.h"

#include <openssl/crypto.h>

namespace zuvek::crypto {

void prepare_crypto_library() {
  // A failure here leaves the library to start itself as usual on first use. Its error texts are
  // never shown, and its tables need no tearing down at exit: every key it held was freed (and
  // wiped) by its owner before then.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ADD_ALL_CIPHERS | OPENSSL_INIT_NO_ADD_ALL_DIGESTS |
                          OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT,
                      nullptr);
}

}  // namespace zuvek::crypto
