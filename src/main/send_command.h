// The front's share of `send`: the words it reads before handing the message over.
#pragma once

#include "base/result.h"

namespace zuvek::cli {

struct Run;

Result<void> run_send(const Run& run);

}  // namespace zuvek::cli
