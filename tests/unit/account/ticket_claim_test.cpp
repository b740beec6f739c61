#include "account/ticket_claim.h"

#include <gtest/gtest.h>

namespace zuvek::account {
namespace {

TEST(TicketClaim, PauseIsOneToFifteenSeconds) {
  const std::pair<std::uint64_t, std::uint32_t> cases[] = {{0, 1}, {1, 1}, {7, 7}, {15, 15}, {40, 15}};
  for (auto [ready_in, pause] : cases) EXPECT_EQ(claim_pause_secs(ready_in), pause) << ready_in;
}

}  // namespace
}  // namespace zuvek::account
