// The front's share of `send`, `reply` and `inbox`: the words it reads before handing the
// message over, and what it prints.
#pragma once

#include "base/result.h"

namespace zuvek::cli {

struct Run;

Result<void> run_send(const Run& run);
Result<void> run_inbox(const Run& run);

}  // namespace zuvek::cli
