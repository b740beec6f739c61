/*
 * Reads a list of sealed messages by giving each item to the record reader with the crypto
 * module's field table.
 */
#include "client/sealed_messages.h"

#include "json/record.h"

namespace zuvek::client {

Result<std::vector<crypto::SealedMessage>> parse_sealed_message(json::Reader& reader) {
  return reader.read_list([](json::Reader& items) {
    return json::read_record(items, "struct SealedMessage", crypto::sealed_message_fields());
  });
}

}  // namespace zuvek::client
