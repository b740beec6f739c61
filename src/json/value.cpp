#include "json/value.h"

namespace zuvek::json {

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const auto& members = as_object();
  auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

}  // namespace zuvek::json
