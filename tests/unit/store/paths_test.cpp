/*
 * Checks how paths are derived and resolved: the state and inbox directories that follow from a
 * config path, the home directory taken from environment variables, the printable form of a path,
 * and resolution through symbolic links. Resolution comes in a strict form that reports an error
 * and a lenient one that always yields a path here. Several cases change process-wide state,
 * namely the environment and the current directory, so their helpers save it and put it back.
 */
#include "store/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "store/config_source.h"
#include "store_fixture.h"

namespace zuvek::store {
namespace {

TEST(ConfigDirTest, ConfigAndDefaultInboxDirectories) {
  struct Case {
    const char* config_path;
    const char* dir;
    const char* inbox;
  } cases[] = {
      {"/work/.zuvek/identity.json", "/work/.zuvek", "/work/.zuvek/inbox"},
      {"identity.json", "", "inbox"},
      {"/", ".zuvek", ".zuvek/inbox"},
      {"", ".zuvek", ".zuvek/inbox"},
      {"/identity.json", "/", "/inbox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config_path);
    EXPECT_EQ(config_dir(c.config_path), c.dir);
    EXPECT_EQ(default_inbox_path(c.config_path), c.inbox);
  }
  // An inbox that is given is used as it stands; it is not joined to the config's directory.
  EXPECT_EQ(inbox_dir_or_default(std::string("rel/in"), "/a/identity.json"), "rel/in");
  EXPECT_EQ(inbox_dir_or_default(std::nullopt, "/a/identity.json"), "/a/inbox");
}

TEST(ConfigSourceTest, PrintedNames) {
  EXPECT_EQ(config_source_name(ConfigSource::Flag), "flag");
  EXPECT_EQ(config_source_name(ConfigSource::Env), "env");
  EXPECT_EQ(config_source_name(ConfigSource::Cwd), "cwd");
}

TEST(DisplayPathTest, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(display_path("/home/caf\xC3\xA9"), "/home/caf\xC3\xA9");
  // The literal is split because a hex escape takes every hex digit that follows, and "\xFFb"
  // would be read as one escape.
  EXPECT_EQ(display_path("/a\xFF" "b"), "/a\xEF\xBF\xBD" "b");
  // A truncated three-byte sequence is one maximal subpart: one replacement.
  EXPECT_EQ(display_path("x\xE2\x82y"), "x\xEF\xBF\xBDy");
  // C0 can never start a valid sequence, so AF does not belong to it and each byte gets its own
  // replacement, unlike the truncated sequence above.
  EXPECT_EQ(display_path("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Sets or clears the home variables for one case and restores them afterwards.
class HomeEnvironment {
 public:
  // A null argument clears that variable. All three old values are saved before the first change,
  // in the order of kNames, because the destructor pairs names and values by index.
  HomeEnvironment(const char* zuvek_home, const char* home, const char* profile) {
    for (const char* name : kNames) {
      const char* old = ::getenv(name);
      // The value is copied, since a later setenv or unsetenv may invalidate the pointer from
      // getenv. nullopt records that the variable was unset, which differs from being set to an
      // empty string.
      saved_.emplace_back(old ? std::optional<std::string>(old) : std::nullopt);
    }
    apply("ZUVEK_HOME", zuvek_home);
    apply("HOME", home);
    apply("USERPROFILE", profile);
  }
  ~HomeEnvironment() {
    for (std::size_t i = 0; i < 3; ++i) apply(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }

 private:
  static void apply(const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  static constexpr const char* kNames[3] = {"ZUVEK_HOME", "HOME", "USERPROFILE"};
  std::vector<std::optional<std::string>> saved_;
};

TEST(HomeStateDirTest, VariablesInOrderTrimmedAndSkippedWhenBlankOrNotText) {
  struct Case {
    const char* zuvek_home;
    const char* home;
    const char* profile;
    std::optional<std::string> state;
    std::optional<std::string> default_state;
  } cases[] = {
      {"  /d/state  ", "/h", nullptr, "/d/state", "/h/.zuvek"},
      {"   ", "/h", nullptr, "/h/.zuvek", "/h/.zuvek"},
      {"\xE2\x80\x83/d\xC2\xA0", nullptr, nullptr, "/d", std::nullopt},  // Unicode white space
      {nullptr, nullptr, "/users/a", "/users/a/.zuvek", "/users/a/.zuvek"},
      {nullptr, " ", "/users/a", "/users/a/.zuvek", "/users/a/.zuvek"},
      {nullptr, "/h\xFF", "/users/a", "/users/a/.zuvek", "/users/a/.zuvek"},
      {"/z\xFF", nullptr, nullptr, std::nullopt, std::nullopt},
      {nullptr, nullptr, nullptr, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.zuvek_home ? c.zuvek_home : "-") << " | " << (c.home ? c.home : "-"));
    // This lives for one pass of the loop, so each case starts from the original environment.
    HomeEnvironment env(c.zuvek_home, c.home, c.profile);
    EXPECT_EQ(home_state_dir(), c.state);
    EXPECT_EQ(default_home_state_dir(), c.default_state);
  }
}

// Sets up a real directory, a link named alias to it and a plain file, then makes the test
// directory the current one so that relative paths in the cases resolve inside it.
class ResolvePathTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(platform::create_directories(at("real/existing")));
    ASSERT_EQ(::symlink(at("real").c_str(), at("alias").c_str()), 0);
    make_file(at("file"), "x");
    // With a null buffer getcwd allocates the result itself, which is why it is freed once copied.
    char* cwd = ::getcwd(nullptr, 0);
    old_cwd_ = cwd;
    ::free(cwd);
    ASSERT_EQ(::chdir(dir_->path().c_str()), 0);
  }
  void TearDown() override {
    // The current directory belongs to the whole process; left unchanged, it would carry over into
    // later tests.
    ASSERT_EQ(::chdir(old_cwd_.c_str()), 0);
    StoreTest::TearDown();
  }
  std::string old_cwd_;
};

// The part that exists is resolved through links and the missing names are appended to it. For
// alias/new/identity.json only alias exists; it becomes real, and new/identity.json follows
// unchanged. The expected strings assume that the test directory's own path contains no links.
TEST_F(ResolvePathTest, ResolvesThroughLinksAndAppendsMissingNames) {
  struct Case {
    std::string path;
    std::string resolved;
  } cases[] = {
      {at("alias/existing"), at("real/existing")},
      {at("alias/existing/new1/new2/file.json"), at("real/existing/new1/new2/file.json")},
      {"alias/new/identity.json", at("real/new/identity.json")},  // relative, nothing below exists
      {at("alias/./new/."), at("real/new")},                     // "." is dropped
      {at("real/existing/../existing"), at("real/existing")},    // ".." inside what exists is fine
      {"/", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto resolved = resolve_path_strict(c.path);
    ASSERT_TRUE(resolved) << resolved.error().message();
    EXPECT_EQ(*resolved, c.resolved);
    EXPECT_EQ(resolve_path_lenient(c.path), c.resolved);
  }
  EXPECT_EQ(resolve_joined_path(at("alias"), "mail-1.json"), at("real/mail-1.json"));
}

TEST_F(ResolvePathTest, RefusesWhatCannotBeResolvedReliably) {
  struct Case {
    std::string path;
    std::string message;
    std::string lenient;
  } cases[] = {
      {"missing/../x", "cannot reliably resolve path 'missing/../x' containing '..' through non-existent components",
       at("missing/../x")},
      {at("gone\xFF/../x"),
       "cannot reliably resolve path '" + at("gone\xEF\xBF\xBD/../x") +
           "' containing '..' through non-existent components",
       at("gone\xFF/../x")},
      {"file/below", "cannot reliably resolve path 'file/below': Not a directory (os error 20)", at("file/below")},
      {at("file/below"), "cannot reliably resolve path '" + at("file/below") + "': Not a directory (os error 20)",
       at("file/below")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto resolved = resolve_path_strict(c.path);
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().message(), c.message);
    EXPECT_EQ(resolve_path_lenient(c.path), c.lenient);
  }
}

TEST_F(ResolvePathTest, KeepsTheBytesOfNamesThatAreNotText) {
  const std::string odd = at("real/caf\xFF");
  ASSERT_TRUE(platform::create_directories(odd));
  // The FF byte must survive in the result, since a replacement character would name a different
  // directory.
  EXPECT_EQ(resolve_path_strict(at("alias/caf\xFF/new")).value(), odd + "/new");
}

}  // namespace
}  // namespace zuvek::store

namespace zuvek::store {
namespace {

TEST_F(ResolvePathTest, WithoutACurrentDirectoryRelativePathsStayRelativeToDot) {
  ASSERT_TRUE(platform::create_directories(at("doomed")));
  ASSERT_EQ(::chdir(at("doomed").c_str()), 0);
  // Removing the directory the process stands in leaves it without a current path, so getcwd
  // fails. TearDown can still return, provided the saved path is absolute, as getcwd gives it.
  ASSERT_EQ(::rmdir(at("doomed").c_str()), 0);
  auto strict = resolve_path_strict("identity.json");
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().message(),
            "failed to determine current working directory: No such file or directory (os error 2)");
  // With no absolute base to put in front, the lenient form falls back to "./" instead of failing.
  EXPECT_EQ(resolve_path_lenient("identity.json"), "./identity.json");
  EXPECT_EQ(resolve_path_lenient(at("real")), at("real"));  // absolute paths need no current directory
}

}  // namespace
}  // namespace zuvek::store
