#include "watch/poll_response.h"

#include <array>

#include "client/sealed_messages.h"
#include "json/record.h"

namespace zuvek::watch {
namespace {

Result<void> read_messages(json::Reader& reader, PollResponse& response) {
  ZUVEK_TRY(response.messages, client::parse_sealed_message(reader));
  return {};
}

const std::array<json::Field<PollResponse>, 4> kFields{{
    {"id", true, json::read_member<&PollResponse::id>},
    {"count", true, json::read_size_member<&PollResponse::count>},
    {"remaining_slots", true, json::read_member<&PollResponse::remaining_slots>},
    {"messages", true, read_messages},
}};

}  // namespace

Result<PollResponse> parse_poll_response(std::string_view body) {
  return json::parse_document(body, [](json::Reader& reader) {
    return json::read_record(reader, "struct PollResponse", kFields);
  });
}

}  // namespace zuvek::watch
