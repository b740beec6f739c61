#include "account/team_card_forms.h"

#include "json/writer.h"

namespace zuvek::account {

std::string serialize_team_card_patch(const TeamCardPatch& patch) {
  json::Writer out;
  store::write_team_card_patch(out, patch);
  return out.take();
}

json::Value team_card_patch_to_value(const TeamCardPatch& patch) {
  json::Object object;
  const auto text_member = [&object](std::string_view name, const std::optional<std::string>& value) {
    if (value) object.emplace(std::string(name), json::Value(*value));
  };
  text_member("role", patch.role);
  text_member("os_arch", patch.os_arch);
  text_member("runtime", patch.runtime);
  text_member("host_tag", patch.host_tag);
  if (patch.set_attrs) {
    json::Object attrs;
    for (const auto& [key, value] : *patch.set_attrs) attrs.emplace(key, json::Value(value));
    object.emplace("set_attrs", json::Value(std::move(attrs)));
  }
  if (patch.unset_attrs) {
    json::Array keys;
    for (const auto& key : *patch.unset_attrs) keys.emplace_back(key);
    object.emplace("unset_attrs", json::Value(std::move(keys)));
  }
  if (patch.clear_attrs) object.emplace("clear_attrs", json::Value(*patch.clear_attrs));
  return json::Value(std::move(object));
}

}  // namespace zuvek::account
