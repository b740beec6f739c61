#include "account/notices.h"

#include "platform/std_streams.h"

namespace zuvek::account {

void notice(std::string_view text) { platform::write_stderr(text); }

Result<void> print_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  return platform::write_stdout(line);
}

}  // namespace zuvek::account
