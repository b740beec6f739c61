// The team card patch that init and team send: the role, the environment fields of this host
// (system, runtime, host tag) and the attributes, built from the options and the environment.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "account/agent_runtime.h"
#include "base/result.h"
#include "store/team_card_patch.h"

namespace zuvek::account {

using store::TeamCardPatch;

// The program's version, sent as the attribute "ver".
inline constexpr std::string_view kProgramVersion = "0.10.5-beta";

struct CardRequest {
  std::optional<std::string> role;
  bool include_environment = false;
  bool no_env = false;
  bool clear_env = false;
  std::optional<std::string> host_label;  // --host-label
  std::vector<std::string> set_items;     // --set, in order
  std::vector<std::string> unset_items;   // --unset, in order
  bool clear_attrs = false;
  std::optional<std::string> env_host_label;    // read_host_label_env
  std::optional<std::string> saved_host_label;  // load_saved_host_label
};

// Where the environment fields come from; the default reads this process and machine.
struct CardEnvironment {
  EnvBlock env;
  std::function<std::string(const EnvBlock&)> host_tag;  // compute_host_tag
};

// The environment of this process, with the real host-tag computation.
CardEnvironment process_card_environment();

// Builds the patch or fails with the first rule broken.
Result<TeamCardPatch> build_environment_card(const CardRequest& request, const CardEnvironment& environment);

// No role, os_arch, runtime or host_tag; set_attrs and unset_attrs absent or empty; clear_attrs not true.
bool card_patch_is_empty(const TeamCardPatch& patch);

// Puts "ver" with the program's version into the map unless it already has one.
void insert_version_attribute(std::map<std::string, std::string>& attrs);

}  // namespace zuvek::account
