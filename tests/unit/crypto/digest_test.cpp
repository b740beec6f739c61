/*
 * Checks SHA-256 and SHA-512 against well-known digests, and that hashing a list of parts equals
 * hashing their concatenation.
 */
#include "crypto/digest.h"

#include <gtest/gtest.h>

#include "crypto/hex.h"

namespace zuvek::crypto {
namespace {

TEST(Digest, Sha256AndSha512GiveTheStandardDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // At 56 bytes the message leaves no room for the padding and length in its 64-byte block, so a
  // second block is processed.
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex_encode(sha512(as_bytes("abc"))),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

TEST(Digest, ConcatenatedPartsHashAsOneString) {
  // No separator or length goes between parts, so an empty part changes nothing.
  EXPECT_EQ(sha256_concat({as_bytes("ab"), as_bytes(""), as_bytes("c")}), sha256("abc"));
  EXPECT_EQ(sha256_concat({}), sha256(""));
}

}  // namespace
}  // namespace zuvek::crypto
