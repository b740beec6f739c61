// TeamCardPatch: a change to a member's team card, kept in identity.json while a
// registration is pending. Only present fields are written; set_attrs keeps byte-wise order.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace zuvek::json {
class Reader;
class Writer;
}  // namespace zuvek::json

namespace zuvek::store {

struct TeamCardPatch {
  std::optional<std::string> role;
  std::optional<std::string> os_arch;
  std::optional<std::string> runtime;
  std::optional<std::string> host_tag;
  std::optional<std::map<std::string, std::string>> set_attrs;
  std::optional<std::vector<std::string>> unset_attrs;
  std::optional<bool> clear_attrs;

  friend bool operator==(const TeamCardPatch&, const TeamCardPatch&) = default;
};

// Reads a card in object form (every key optional, null as absent, unknown keys skipped) or
// array form (at most 7 items in field order); other values fail with "invalid type: {},
// expected struct TeamCardPatch".
Result<TeamCardPatch> read_team_card_patch(json::Reader& reader);

// Writes the card as one object of its present fields in field order, in the writer's style.
void write_team_card_patch(json::Writer& writer, const TeamCardPatch& card);

}  // namespace zuvek::store
