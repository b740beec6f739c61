// The front's option stage of `reply`: inbox, selector, receipt, body, next and subject, in
// that order, then the reply routine and its printed result.
#pragma once

#include "base/result.h"

namespace zuvek::cli {

struct Run;

Result<void> run_reply(const Run& run);

}  // namespace zuvek::cli
