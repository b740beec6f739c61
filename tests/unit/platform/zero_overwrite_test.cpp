/*
 * Checks that zeros are written over a file's existing bytes and not into a new file put in its
 * place. Each test works on real files made through the DiskTest fixture and reads them back.
 * Symbolic links and missing files must end in the plain system error.
 */
#include "platform/zero_overwrite.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/temporary_directory.h"

#include "../support/disk_test.h"

namespace zuvek::platform {
namespace {

class ZeroOverwriteTest : public zuvek::testing::DiskTest {};

TEST_F(ZeroOverwriteTest, ZerosLandInTheFileItselfWithoutTruncation) {
  struct Case {
    std::size_t size;
    std::uint64_t count;
    std::string after;
  };
  // The count is independent of the size: 10 bytes grow to 64 zeros, 100 bytes keep their last 36,
  // and 10000 are covered exactly.
  const Case cases[] = {
      {10, 64, std::string(64, '\0')},
      {100, 64, std::string(64, '\0') + std::string(36, 'k')},
      {10000, 10000, std::string(10000, '\0')},
  };
  for (const Case& c : cases) {
    const std::string path = at("account.key");
    const std::string witness = at("witness");
    make_file(path, std::string(c.size, 'k'));
    // A second name of the same file: only a write in place shows through it.
    ASSERT_EQ(::link(path.c_str(), witness.c_str()), 0);
    ASSERT_EQ(file_size(path).value(), c.size);
    ASSERT_TRUE(overwrite_with_zeros(path, c.count)) << c.size;
    EXPECT_EQ(content_of(witness), c.after) << c.size;
    ::unlink(path.c_str());
    ::unlink(witness.c_str());
  }
}

TEST_F(ZeroOverwriteTest, ALinkInThePlaceOfTheFileIsRefused) {
  const std::string target = at("other");
  const std::string path = at("account.key");
  make_file(target, "keep me");
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  // Following the link would zero the first bytes of "other", so the last check reads the target,
  // not the link.
  auto done = overwrite_with_zeros(path, 64);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(content_of(target), "keep me");
}

TEST_F(ZeroOverwriteTest, MissingFilesAreErrors) {
  EXPECT_EQ(file_size(at("missing")).error().message(), "No such file or directory (os error 2)");
  EXPECT_EQ(overwrite_with_zeros(at("missing"), 64).error().message(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zuvek::platform
