#include "account/host_label.h"

#include "account/card_rules.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/env.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/path.h"
#include "store/file_writes.h"
#include "store/paths.h"

namespace zuvek::account {
namespace {

std::optional<std::string> valid_label(std::string_view name, std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  auto label = validate_name(name, text);
  if (!label || label->empty()) return std::nullopt;
  return std::move(*label);
}

}  // namespace

std::string host_label_path(const std::string& config_path) {
  return platform::join_path(store::config_dir(config_path), "host_label");
}

std::optional<std::string> read_host_label_env() {
  auto value = platform::env_raw("ZUVEK_HOST_LABEL");
  if (!value) return std::nullopt;
  return valid_label("ZUVEK_HOST_LABEL", *value);
}

std::optional<std::string> load_saved_host_label(const std::string& config_path) {
  auto text = platform::read_file(host_label_path(config_path));
  if (!text) return std::nullopt;
  return valid_label("host-label", *text);
}

void save_host_label(const std::string& config_path, const std::optional<std::string>& label, bool clear_env) {
  const std::string path = host_label_path(config_path);
  if (clear_env) {
    (void)platform::remove_file(path);
    return;
  }
  if (!label) return;
  auto checked = valid_label("host-label", *label);
  if (!checked) return;
  (void)store::write_file_durably(path, *checked + "\n");
}

}  // namespace zuvek::account
