#include "store/team_card_patch.h"

#include <array>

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

void write_text(json::Writer& writer, std::string_view key, const std::optional<std::string>& text) {
  if (!text) return;
  writer.key(key);
  writer.string(*text);
}

}  // namespace

Result<TeamCardPatch> read_team_card_patch(json::Reader& reader) {
  return json::read_record(reader, "struct TeamCardPatch", kCardFields);
}

void write_team_card_patch(json::Writer& writer, const TeamCardPatch& card) {
  writer.begin_object();
  write_text(writer, "role", card.role);
  write_text(writer, "os_arch", card.os_arch);
  write_text(writer, "runtime", card.runtime);
  write_text(writer, "host_tag", card.host_tag);
  if (card.set_attrs) {
    writer.key("set_attrs");
    writer.begin_object();
    for (const auto& [name, value] : *card.set_attrs) {
      writer.key(name);
      writer.string(value);
    }
    writer.end_object();
  }
  if (card.unset_attrs) {
    writer.key("unset_attrs");
    writer.begin_array();
    for (const std::string& name : *card.unset_attrs) writer.string(name);
    writer.end_array();
  }
  if (card.clear_attrs) {
    writer.key("clear_attrs");
    writer.boolean(*card.clear_attrs);
  }
  writer.end_object();
}

}  // namespace zuvek::store
