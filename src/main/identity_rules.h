// Whether the identity state at the config path, and the selector that names it, allow the
// command at all. Pure: the state was read before.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "main/identity_selector.h"
#include "store/config_source.h"
#include "store/identity_state.h"

namespace zuvek::cli {

struct IdentityCheck {
  std::string_view command;
  const std::optional<IdentitySelector>& selector;
  std::string_view config_path;
  store::ConfigSource source;
  const store::IdentityFileState& state;
  bool force;  // --force given (init only)
};

Result<void> check_identity_rules(const IdentityCheck& check);

}  // namespace zuvek::cli
