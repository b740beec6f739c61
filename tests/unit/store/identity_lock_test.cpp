/*
 * Checks the lock that keeps two registrations of one identity apart. One test takes it over a
 * left-behind file, tries a second time while it is held, and takes it again after release; the
 * other looks at the directory and modes it creates.
 */
#include "store/identity_lock.h"

#include <gtest/gtest.h>

#include <chrono>

#include "store_fixture.h"

namespace zuvek::store {
namespace {

using IdentityLockTest = testing::StoreTest;

TEST_F(IdentityLockTest, LeftFileBlocksNothingAndAHolderBlocksForTwoSeconds) {
  const std::string config = at("work/.zuvek/identity.json");
  // What an older run or a killed one left behind.
  ASSERT_TRUE(platform::create_directories(at("work/.zuvek")));
  // Neither the file's existence nor the number in it counts as a holder.
  make_file(at("work/.zuvek/identity.lock"), "999999");
  auto first = acquire_registration_lock(config);
  ASSERT_TRUE(first) << first.error().message();

  const auto start = std::chrono::steady_clock::now();
  auto second = acquire_registration_lock(config);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(),
            "identity at '" + config + "' is being registered by another process; run the command again");
  // The second attempt keeps trying for two seconds before it gives up; the upper bound leaves
  // room for a slow machine.
  EXPECT_GE(waited, std::chrono::milliseconds(2000));
  EXPECT_LT(waited, std::chrono::milliseconds(4000));

  { platform::FileLock released = std::move(*first); }
  EXPECT_TRUE(acquire_registration_lock(config));
}

TEST_F(IdentityLockTest, CreatesThePrivateConfigDirectory) {
  auto lock = acquire_registration_lock(at("fresh/.zuvek/identity.json"));
  ASSERT_TRUE(lock) << lock.error().message();
  EXPECT_EQ(mode_of(at("fresh/.zuvek")), 0700u);
  EXPECT_EQ(mode_of(at("fresh/.zuvek/identity.lock")), 0600u);
}

}  // namespace
}  // namespace zuvek::store
