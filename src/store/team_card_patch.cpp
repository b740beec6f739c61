/*
 * Reads and writes a card whose fields may each be absent. Reading is driven by a table of names
 * and members, writing by a fixed sequence of calls, and the two must agree in names and order.
 */
#include "store/team_card_patch.h"

#include <array>

#include "json/members.h"
#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"

namespace zuvek::store {
namespace {

using Card = TeamCardPatch;

// Row order is also item order in the array form: ["dev","x"] sets role and os_arch. Moving a row
// changes what such arrays mean.
const std::array<json::Field<Card>, 7> kCardFields = {{
    {"role", false, json::read_member<&Card::role>},
    {"os_arch", false, json::read_member<&Card::os_arch>},
    {"runtime", false, json::read_member<&Card::runtime>},
    {"host_tag", false, json::read_member<&Card::host_tag>},
    {"set_attrs", false, json::read_member<&Card::set_attrs>},
    {"unset_attrs", false, json::read_member<&Card::unset_attrs>},
    {"clear_attrs", false, json::read_member<&Card::clear_attrs>},
}};

}  // namespace

Result<TeamCardPatch> read_team_card_patch(json::Reader& reader) {
  return json::read_record(reader, "struct TeamCardPatch", kCardFields);
}

void write_team_card_patch(json::Writer& writer, const TeamCardPatch& card) {
  writer.begin_object();
  json::write_optional_text(writer, "role", card.role);
  json::write_optional_text(writer, "os_arch", card.os_arch);
  json::write_optional_text(writer, "runtime", card.runtime);
  json::write_optional_text(writer, "host_tag", card.host_tag);
  // Present but empty is not the same as absent: a card with role "dev" and an empty map is
  // written as {"role":"dev","set_attrs":{}} in compact style.
  if (card.set_attrs) {
    writer.key("set_attrs");
    writer.begin_object();
    for (const auto& [name, value] : *card.set_attrs) json::write_text_member(writer, name, value);
    writer.end_object();
  }
  if (card.unset_attrs) {
    writer.key("unset_attrs");
    json::write_text_list(writer, *card.unset_attrs);
  }
  json::write_optional_flag(writer, "clear_attrs", card.clear_attrs);
  writer.end_object();
}

}  // namespace zuvek::store
