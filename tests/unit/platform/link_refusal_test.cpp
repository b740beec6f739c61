/*
 * Runs nine errno values through the three refusal predicates, one for each way of publishing a
 * file, and checks each answer on its own. EOPNOTSUPP counts for all three, while EEXIST, ENOENT
 * and ENOSPC count for none.
 */
#include "platform/link_refusal.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/os_error.h"

namespace zuvek::platform {
namespace {

TEST(LinkRefusalTest, EachWayOfPublishingKnowsItsOwnRefusals) {
  struct Case {
    int code;
    bool link, unnamed, rename;
  } cases[] = {
      {EPERM, true, false, false},      {EACCES, true, false, false}, {EOPNOTSUPP, true, true, true},
      {ENOSYS, true, false, true},      {EISDIR, false, true, false}, {EINVAL, false, true, true},
      {EEXIST, false, false, false},    {ENOENT, false, false, false}, {ENOSPC, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(is_hard_link_refused(os_error(c.code)), c.link);
    EXPECT_EQ(is_unnamed_file_refused(os_error(c.code)), c.unnamed);
    EXPECT_EQ(is_no_replace_rename_refused(os_error(c.code)), c.rename);
  }
  // An error that carries no errno value must not pass as a refusal.
  EXPECT_FALSE(is_unnamed_file_refused(Error::msg("not an os error")));
}

}  // namespace
}  // namespace zuvek::platform
