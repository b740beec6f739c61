/*
 * Pins down how paths are split and joined as plain text, without touching the file system. The
 * cases cover trailing and doubled slashes, dot components and a byte that is not valid UTF-8.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

namespace zuvek::platform {
namespace {

// An empty parent differs from none: "identity.json" has the parent "", while "/" and "" have no
// parent at all. The last two fields differ just for "." and "..", which are a last component but
// no file name.
struct PathCase {
  const char* path;
  std::optional<std::string> parent;
  std::optional<std::string> last;
  std::optional<std::string> name;
};

TEST(PathTest, ParentLastComponentAndFileName) {
  const PathCase cases[] = {
      {"/a/b/identity.json", "/a/b", "identity.json", "identity.json"},
      {"identity.json", "", "identity.json", "identity.json"},
      {"/identity.json", "/", "identity.json", "identity.json"},
      {"a/b/", "a", "b", "b"},
      {"a//b", "a", "b", "b"},
      {"/a/..", "/a", "..", std::nullopt},
      {"a/.", "a", ".", std::nullopt},
      {"/", std::nullopt, std::nullopt, std::nullopt},
      {"//", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"/x/caf\xff", "/x", "caf\xff", "caf\xff"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(parent_path(c.path), c.parent);
    EXPECT_EQ(last_component(c.path), c.last);
    EXPECT_EQ(file_name(c.path), c.name);
  }
}

TEST(PathTest, JoinAndAbsolute) {
  EXPECT_EQ(join_path("/a", "b"), "/a/b");
  EXPECT_EQ(join_path("/a/", "b"), "/a/b");
  EXPECT_EQ(join_path("", "b"), "b");
  // An absolute second part replaces the first.
  EXPECT_EQ(join_path("/a", "/b"), "/b");
  EXPECT_EQ(join_path("a", "b/c"), "a/b/c");
  EXPECT_TRUE(is_absolute_path("/x"));
  EXPECT_FALSE(is_absolute_path("x"));
  EXPECT_FALSE(is_absolute_path(""));
}

}  // namespace
}  // namespace zuvek::platform
