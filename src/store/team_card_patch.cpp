#include "store/team_card_patch.h"

#include <array>

#include "json/members.h"
#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"

namespace zuvek::store {
namespace {

using Card = TeamCardPatch;

// A string or null into an optional text member.
template <std::optional<std::string> Card::*member>
Result<void> read_text(json::Reader& reader, Card& card) {
  ZUVEK_TRY(bool null, reader.read_null());
  if (null) return ok();
  ZUVEK_TRY(card.*member, reader.read_string());
  return ok();
}

Result<void> read_set_attrs(json::Reader& reader, Card& card) {
  ZUVEK_TRY(bool null, reader.read_null());
  if (null) return ok();
  ZUVEK_TRY(card.set_attrs, reader.read_string_map());
  return ok();
}

Result<void> read_unset_attrs(json::Reader& reader, Card& card) {
  ZUVEK_TRY(bool null, reader.read_null());
  if (null) return ok();
  ZUVEK_TRY(card.unset_attrs, reader.read_string_list());
  return ok();
}

Result<void> read_clear_attrs(json::Reader& reader, Card& card) {
  ZUVEK_TRY(bool null, reader.read_null());
  if (null) return ok();
  ZUVEK_TRY(card.clear_attrs, reader.read_bool());
  return ok();
}

const std::array<json::Field<Card>, 7> kCardFields = {{
    {"role", false, &read_text<&Card::role>},
    {"os_arch", false, &read_text<&Card::os_arch>},
    {"runtime", false, &read_text<&Card::runtime>},
    {"host_tag", false, &read_text<&Card::host_tag>},
    {"set_attrs", false, &read_set_attrs},
    {"unset_attrs", false, &read_unset_attrs},
    {"clear_attrs", false, &read_clear_attrs},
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
