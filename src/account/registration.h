// Registration of a mailbox (init): a new or pending identity is registered with a proof of
// work, a ready one reports itself and applies team settings, and a ticket is claimed.
#pragma once

#include <optional>
#include <string>

#include "account/server.h"
#include "base/options.h"
#include "base/result.h"
#include "base/secret.h"
#include "store/identity.h"

namespace zuvek::account {

using store::LocalIdentity;
using store::TeamCardPatch;

struct RegisterRequest {
  std::optional<TeamCardPatch> card;  // absent when it carries nothing
  std::string prefix;
  const SecretString* pro_key = nullptr;
  const SecretString* api_key = nullptr;
  std::optional<std::string> role;
  bool wait = true;
  bool force = false;
  bool team_only = false;
};

// Registers, reuses or reports the identity at config_path and prints at most one result line.
Result<void> register_account(const RegisterRequest& request, const Server& server, const std::string& config_path);

// The init command as the front runs it: options, credentials, card, registration, host label.
Result<void> run_init_command(ArgWords words, const Server& server, const std::string& config_path);

}  // namespace zuvek::account
