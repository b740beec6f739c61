/*
 * Covers the timing of mailbox polls: the idle limit read from text, the deadline sums, the delays
 * after an idle or failed poll, and the warning line. Jittered delays have no single right value,
 * so the tests take 4000 draws, keep the smallest and largest in a Range, and let expect_spans
 * compare them with the expected bounds. The generators have fixed seeds and so produce the same
 * numbers on each run.
 */
#include "watch/poll_schedule.h"

#include <limits>

#include <gtest/gtest.h>

namespace zuvek::watch {
namespace {

TEST(MaxIdleSecsTest, ParsedAndClamped) {
  // Numbers are clamped to 5 through 60, after trimming and an optional plus sign. Text that is
  // not an unsigned 64-bit number gives the default of 30 instead, so the 21-digit value becomes
  // 30 and not 60.
  struct Case {
    std::optional<std::string_view> raw;
    std::uint64_t secs;
  } cases[] = {
      {" +45 ", 45}, {"5", 5}, {"0", 5}, {"4", 5}, {"61", 60}, {"1000", 60}, {"abc", 30}, {"-1", 30},
      {"+", 30},     {"", 30}, {"123456789012345678901", 30}, {std::nullopt, 30}, {"\xff", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw.value_or("<unset>"));
    EXPECT_EQ(parse_max_idle_secs(c.raw), c.secs);
  }
}

TEST(DeadlineTest, WholeSecondsAndRemainingTime) {
  // Instants hold seconds and nanoseconds, so {159, 900000000} is 59.9 seconds after this start.
  const platform::Instant start{100, 0};
  EXPECT_FALSE(deadline_reached(60, start, {159, 900000000}));
  EXPECT_TRUE(deadline_reached(60, start, {160, 0}));
  // A time-out of zero is over at once, before any time has passed.
  EXPECT_TRUE(deadline_reached(0, start, start));
  EXPECT_EQ(remaining_ms(60, start, {159, 900000000}), 100u);
  EXPECT_EQ(remaining_ms(60, start, {159, 900000001}), 100u);  // rounded up, never short
  // Past the deadline the result stops at 0; an unsigned subtraction would wrap to a huge wait.
  EXPECT_EQ(remaining_ms(60, start, {161, 0}), 0u);
}

TEST(DeadlineTest, AnyTimeOutLeavesTimeToWait) {
  // 18446744073709551 is the largest number of seconds whose milliseconds fit in 64 bits; above it
  // the remaining time is held at this maximum.
  constexpr std::uint64_t kMaxMs = std::numeric_limits<std::uint64_t>::max();
  const platform::Instant start{100, 0};
  const platform::Instant later{100 + 10 * 365 * 24 * 3600, 0};  // ten years on
  struct Case { std::uint64_t secs, remaining_at_start; };
  const Case cases[] = {
      {10'000'000'000, 10'000'000'000'000},
      {18'446'744'073'709'551, 18'446'744'073'709'551'000ull},
      {18'446'744'073'709'552, kMaxMs},  // its milliseconds would wrap to 384
      {std::numeric_limits<std::uint64_t>::max(), kMaxMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secs);
    EXPECT_FALSE(deadline_reached(c.secs, start, later));
    EXPECT_EQ(remaining_ms(c.secs, start, start), c.remaining_at_start);
    // Ten years are 315360000 seconds, which leaves the smallest case about 9.68e12 milliseconds.
    EXPECT_GT(remaining_ms(c.secs, start, later), 9'000'000'000'000u);
  }
}

struct Range {
  std::uint64_t lo, hi;
};

// The draws stay inside the range and reach close to both of its ends.
void expect_spans(const Range& got, const Range& want) {
  EXPECT_GE(got.lo, want.lo);
  EXPECT_LE(got.hi, want.hi);
  // One percent of the width: 14 for 5100 to 6500. Where both ends are equal it is 0, so the draws
  // must match exactly.
  const std::uint64_t slack = (want.hi - want.lo) / 100;
  EXPECT_LE(got.lo, want.lo + slack);
  EXPECT_GE(got.hi, want.hi - slack);
}

Range observed(std::uint16_t hint, bool forever, bool loopback, std::uint64_t idle_ms, std::uint64_t max_idle) {
  std::mt19937_64 jitter(7);
  // Starts inverted, so that the first draw sets both ends.
  Range range{UINT64_MAX, 0};
  for (int i = 0; i < 4000; ++i) {
    const std::uint64_t d = idle_poll_delay(hint, forever, loopback, idle_ms, max_idle, jitter);
    range.lo = std::min(range.lo, d);
    range.hi = std::max(range.hi, d);
  }
  return range;
}

TEST(IdlePollDelayTest, TiersFloorsAndJitter) {
  // Longer idling moves the delay up at 120000 and 600000 ms. The remote wait and the upper tiers
  // spread by a quarter either way: 30000 gives 22500 to 37500, so jitter may pass a 30 second
  // limit. With limit 60 the upper end would be 75000 but is held at 60000. A loopback wait has no
  // jitter and uses the hint as seconds, or one second without a hint.
  struct Case {
    const char* name;
    std::uint16_t hint;
    bool forever, loopback;
    std::uint64_t idle_ms, max_idle;
    Range range;
  } cases[] = {
      {"forever, fresh", 0, true, false, 0, 30, {5100, 6500}},
      {"forever on loopback", 0, true, true, 0, 30, {5100, 6500}},
      {"remote wait, fresh", 0, false, false, 0, 30, {3750, 6250}},
      {"after a 204", 5, false, true, 0, 30, {5100, 6500}},
      {"middle tier from 120000", 0, true, false, 120000, 30, {11250, 18750}},
      {"middle tier to 599999", 0, true, false, 599999, 30, {11250, 18750}},
      {"top tier", 0, true, false, 600000, 30, {22500, 37500}},
      {"top tier, limit 60", 0, true, false, 600000, 60, {45000, 60000}},
      {"hint 60", 60, true, false, 0, 30, {60000, 60000}},
      {"hint 100", 100, false, false, 0, 30, {60000, 60000}},
      {"loopback wait, no hint", 0, false, true, 0, 30, {1000, 1000}},
      {"loopback wait, hint 3", 3, false, true, 0, 30, {3000, 3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_spans(observed(c.hint, c.forever, c.loopback, c.idle_ms, c.max_idle), c.range);
  }
}

TEST(FailureBackoffTest, DoublesToTheCap) {
  // The upper end doubles from 5000 and stops at 60000, since a fifth step would give 80000.
  // Jitter only shortens a delay, by up to a tenth.
  const Range expected[] = {{4500, 5000}, {9000, 10000}, {18000, 20000}, {36000, 40000}, {54000, 60000}};
  for (std::uint32_t n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    std::mt19937_64 jitter(n);
    // Failures 5, 6 and 7 share the last entry.
    const Range want = expected[std::min<std::uint32_t>(n, 5) - 1];
    Range got{UINT64_MAX, 0};
    for (int i = 0; i < 4000; ++i) {
      const std::uint64_t d = failure_backoff_delay(n, jitter);
      got.lo = std::min(got.lo, d);
      got.hi = std::max(got.hi, d);
    }
    expect_spans(got, want);
  }
  std::mt19937_64 jitter(1);
  // Doubling this many times would overflow, so the count itself must not break the cap.
  EXPECT_LE(failure_backoff_delay(UINT32_MAX, jitter), 60000u);
}

TEST(BackoffWarningTest, OneDecimalAndOneLine) {
  EXPECT_EQ(backoff_warning_line("poll failed (503)", 4734),
            "zuvek warn: poll failed (503); retrying mailbox check in 4.7s\n");
  // The line feed inside the error becomes a space, so error text cannot start a log line of its
  // own.
  EXPECT_EQ(backoff_warning_line("a\nzuvek error: b", 60000),
            "zuvek warn: a zuvek error: b; retrying mailbox check in 60.0s\n");
}

}  // namespace
}  // namespace zuvek::watch
