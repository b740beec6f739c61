/*
 * Tests bounded reads from a path and from standard input. A read returns at most one byte more
 * than the limit, so a caller can tell input that is too long from input that fits exactly. Files
 * come from the fixture's directory, and PipedStdin swaps descriptor 0 for a pipe so that the test
 * itself plays the writer.
 */
#include "platform/secret_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/temporary_directory.h"

#include "../support/disk_test.h"

namespace zuvek::platform {
namespace {

class SecretInputTest : public zuvek::testing::DiskTest {
 protected:
  // Fills the file with the alphabet repeated, so a read can be checked to begin at "abc". The
  // size is part of the name and creation is exclusive, so each size can be used once per test.
  std::string file_of(std::size_t size) {
    const std::string path = join_path(dir_->path(), "key-" + std::to_string(size));
    std::string content;
    for (std::size_t i = 0; i < size; ++i) content += static_cast<char>('a' + i % 26);
    EXPECT_TRUE(write_all(create_file_exclusive(path).value(), content));
    return path;
  }
};

// Standard input replaced by the read end of a pipe for one test, restored afterwards.
class PipedStdin {
 public:
  PipedStdin() {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    // Keeps the real standard input open under another number, since dup2 closes what descriptor 0
    // refers to.
    saved_ = ::dup(STDIN_FILENO);
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
    write_end_ = ends[1];
  }
  ~PipedStdin() {
    close_write_end();
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  // Reader and writer share one thread, so the bytes must fit in the pipe's buffer or this would
  // block.
  void write(std::string_view bytes) { EXPECT_EQ(::write(write_end_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void close_write_end() {
    if (write_end_ >= 0) ::close(write_end_);
    // Marks the end as closed, so the destructor does not close the number a second time.
    write_end_ = -1;
  }

 private:
  int saved_ = -1;
  int write_end_ = -1;
};

TEST_F(SecretInputTest, FileReadsStopOneByteAfterTheLimit) {
  struct Case {
    std::size_t size;
    std::size_t read;
  };
  // With a limit of 4096, 4097 bytes come back whole and 10000 are cut to 4097.
  for (const Case c : {Case{0, 0}, Case{57, 57}, Case{4096, 4096}, Case{4097, 4097}, Case{10000, 4097}}) {
    const std::string path = file_of(c.size);
    auto text = read_path_bounded(path, 4096);
    ASSERT_TRUE(text) << c.size;
    EXPECT_EQ(text->size(), c.read) << c.size;
    EXPECT_EQ(text->view().substr(0, 3), std::string_view("abc").substr(0, c.read)) << c.size;
  }
}

TEST_F(SecretInputTest, EndlessSourcesAreCutAtTheBound) {
  auto zeros = read_path_bounded("/dev/zero", 4096);
  ASSERT_TRUE(zeros);
  EXPECT_EQ(zeros->size(), 4097u);

  // A writer that never closes: the read returns once the bound is passed, not at an end.
  PipedStdin input;
  input.write(std::string(20, 'k'));
  auto text = read_stdin_bounded(10);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->view(), std::string(11, 'k'));
}

TEST_F(SecretInputTest, StandardInputIsReadToItsEnd) {
  PipedStdin input;
  input.write("zuvek_ak_");
  input.write("rest\r\n");
  input.close_write_end();
  auto text = read_stdin_bounded(4096);
  ASSERT_TRUE(text);
  // The two writes arrive as one text, and the line ending is kept.
  EXPECT_EQ(text->view(), "zuvek_ak_rest\r\n");
}

TEST_F(SecretInputTest, FailuresAreOperatingSystemErrors) {
  auto missing = read_path_bounded(join_path(dir_->path(), "missing"), 4096);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
  auto directory = read_path_bounded(dir_->path(), 4096);
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace zuvek::platform
