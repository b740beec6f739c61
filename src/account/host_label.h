// The host label: a short user-given name that stands in for the computed host tag. It comes
// from --host-label, ZUVEK_HOST_LABEL or the "host_label" file beside identity.json.
#pragma once

#include <optional>
#include <string>

namespace zuvek::account {

// "host_label" in the directory of the config path (".zuvek" when the path has no parent).
std::string host_label_path(const std::string& config_path);

// ZUVEK_HOST_LABEL, trimmed, when it is valid text and passes the name rule.
std::optional<std::string> read_host_label_env();

// The trimmed content of the host_label file when it passes the name rule.
std::optional<std::string> load_saved_host_label(const std::string& config_path);

// With clear_env the file is deleted; otherwise a valid label is written. Never fails.
void save_host_label(const std::string& config_path, const std::optional<std::string>& label, bool clear_env);

}  // namespace zuvek::account
