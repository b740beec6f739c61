// TemporaryDirectory: a fresh private directory (mode 0700) that is removed with all it
// holds when its owner goes away. Move-only.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvek::platform {

class TemporaryDirectory {
 public:
  // A new directory named prefix followed by random characters, under $TMPDIR or /tmp.
  static Result<TemporaryDirectory> create(std::string_view prefix = "zuvek-");

  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  TemporaryDirectory(TemporaryDirectory&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TemporaryDirectory& operator=(TemporaryDirectory&& other) noexcept;
  ~TemporaryDirectory();

  // The directory's absolute, canonical path.
  const std::string& path() const { return path_; }

 private:
  explicit TemporaryDirectory(std::string path) : path_(std::move(path)) {}
  void remove();
  std::string path_;
};

}  // namespace zuvek::platform
