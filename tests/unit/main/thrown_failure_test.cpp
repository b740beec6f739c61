#include "main/thrown_failure.h"

#include <new>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

namespace zuvek::cli {
namespace {

TEST(ThrownFailure, MemoryExhaustionAndSystemErrorsBecomeTheRunsError) {
  struct Case { std::function<Result<void>()> run; const char* error; };
  const Case cases[] = {
      {[]() -> Result<void> { throw std::bad_alloc(); }, "out of memory"},
      {[]() -> Result<void> { throw std::system_error(EAGAIN, std::generic_category(), "starting a thread"); },
       "starting a thread: Resource temporarily unavailable"},
      {[]() -> Result<void> { throw std::system_error(std::make_error_code(std::errc::no_buffer_space)); },
       "No buffer space available"},
      {[]() -> Result<void> { return Error("its own failure"); }, "its own failure"},
  };
  for (const Case& c : cases) {
    const Result<void> done = catch_thrown_failures(c.run);
    ASSERT_FALSE(done) << c.error;
    EXPECT_EQ(done.error().message(), c.error);
  }
  EXPECT_TRUE(catch_thrown_failures([]() -> Result<void> { return ok(); }));
}

TEST(ThrownFailure, OtherExceptionsPassThrough) {
  EXPECT_THROW((void)catch_thrown_failures([]() -> Result<void> { throw std::logic_error("a fault"); }),
               std::logic_error);
}

}  // namespace
}  // namespace zuvek::cli
