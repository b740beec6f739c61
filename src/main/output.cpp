#include "main/output.h"

#include "platform/std_streams.h"

namespace zuvek::cli {

// Two writes rather than a joined copy: the text may hold secrets (status --reveal).
Result<void> print_line(std::string_view text) {
  ZUVEK_CHECK(platform::write_stdout(text));
  return platform::write_stdout("\n");
}

}  // namespace zuvek::cli
