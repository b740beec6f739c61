// A private temporary directory per test, a umask that cuts every bit (so modes must be set
// exactly by the code) and helpers to inspect what the code left on disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/temporary_directory.h"

namespace zuvek::testing {

class DiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = platform::TemporaryDirectory::create("disk-test-");
    ASSERT_TRUE(dir) << dir.error().message();
    dir_.emplace(std::move(*dir));
    old_umask_ = ::umask(0777);
  }
  void TearDown() override { ::umask(old_umask_); }

  std::string at(std::string_view name) const { return platform::join_path(dir_->path(), name); }

  void make_file(const std::string& path, std::string_view content) {
    auto file = platform::open_file_truncated(path, 0600);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE(platform::write_all(*file, content));
  }
  static std::string content_of(const std::string& path) {
    auto read = platform::read_file(path);
    return read ? *read : std::string("<unreadable: ") + read.error().message() + ">";
  }
  static std::uint32_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  std::vector<std::string> names_in(const std::string& dir) const { return platform::list_directory(dir).value(); }

  std::optional<platform::TemporaryDirectory> dir_;
  mode_t old_umask_ = 0;
};

}  // namespace zuvek::testing
