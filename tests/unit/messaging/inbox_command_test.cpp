#include "messaging/inbox_command.h"

#include <gtest/gtest.h>

#include "messaging/reply.h"

namespace zuvek::messaging {
namespace {

TEST(InboxCommand, ExcerptCutsAtACharacterBoundary) {
  const std::string euro = "\xE2\x82\xAC";
  struct Case {
    std::string text;
    std::string excerpt;
  };
  const Case cases[] = {
      {std::string(120, 'a'), std::string(120, 'a')},
      {std::string(121, 'a'), std::string(120, 'a')},
      {std::string(119, 'a') + euro + "b", std::string(119, 'a')},
      {std::string(118, 'a') + euro + "b", std::string(118, 'a')},
      {std::string(117, 'a') + euro + "b", std::string(117, 'a') + euro},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(inbox_excerpt(c.text), c.excerpt);
}

TEST(Reply, Subject) {
  EXPECT_EQ(reply_subject("RE: x"), "RE: x");
  EXPECT_EQ(reply_subject("re:x"), "re:x");
  EXPECT_EQ(reply_subject(" re: x"), "Re:  re: x");
  EXPECT_EQ(reply_subject("plan"), "Re: plan");
  EXPECT_EQ(reply_subject(""), "Re: ");
}

}  // namespace
}  // namespace zuvek::messaging
