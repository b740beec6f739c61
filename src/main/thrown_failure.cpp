#include "main/thrown_failure.h"

#include <new>
#include <system_error>

namespace zuvek::cli {

Result<void> catch_thrown_failures(const std::function<Result<void>()>& run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    // Short enough to be built without memory of its own.
    return Error("out of memory");
  } catch (const std::system_error& error) {
    return Error(error.what());
  }
}

}  // namespace zuvek::cli
