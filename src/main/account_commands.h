// The account commands as the dispatch runs them: auth, init, team and allow.
#pragma once

#include "base/result.h"

namespace zuvek::cli {

struct Run;

Result<void> run_auth(const Run& run);
Result<void> run_init(const Run& run);
Result<void> run_team(const Run& run);
Result<void> run_allow(const Run& run);

}  // namespace zuvek::cli
