/*
 * Checks that generated message ids pass the validator and differ between calls.
 */
#include "crypto/message_id.h"

#include <gtest/gtest.h>

#include "base/address.h"

namespace zuvek::crypto {
namespace {

TEST(MessageId, FreshIdsAreValidAndDistinct) {
  const auto first = new_message_id();
  const auto second = new_message_id();
  // Stops the test before a failed result is dereferenced below.
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->size(), 36u);
  EXPECT_TRUE(is_valid_message_id(*first)) << *first;
  EXPECT_TRUE(is_valid_message_id(*second)) << *second;
  EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace zuvek::crypto
