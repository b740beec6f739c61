#include "messaging/inbox_command.h"

#include "base/utc_time.h"
#include "json/writer.h"
#include "messaging/reply_target.h"
#include "platform/std_streams.h"
#include "store/inbox_mail.h"

namespace zuvek::messaging {
namespace {

using crypto::CleartextMailPayload;

constexpr std::size_t kExcerptBytes = 120;

void string_member(json::Writer& out, std::string_view key, const std::optional<std::string>& value) {
  if (!value) return;
  out.key(key);
  out.string(*value);
}

// One item: the listing's (with index and excerpt) or the read object (with text and to).
// Keys are written in ascending order, as a map prints them.
void write_message(json::Writer& out, const store::InboxMailEntry& entry, std::optional<std::uint64_t> index) {
  const CleartextMailPayload& p = entry.payload;
  out.begin_object();
  if (p.broadcast == true) {
    out.key("broadcast");
    out.boolean(true);
  }
  if (index) {
    out.key("excerpt");
    out.string(inbox_excerpt(p.text.view()));
  }
  out.key("file");
  out.string(entry.file_name);
  out.key("from");
  out.string(p.from);
  string_member(out, "in_reply_to", p.in_reply_to);
  if (index) {
    out.key("index");
    out.u64(*index);
  }
  string_member(out, "message_id", p.message_id);
  string_member(out, "next", p.next);
  out.key("received_at");
  out.string(utc_timestamp_text(p.received_at_ms));
  out.key("received_at_ms");
  out.u64(p.received_at_ms);
  string_member(out, "receipt", p.receipt);
  out.key("subject");
  out.string(p.subject);
  if (!index) {
    out.key("text");
    out.string(p.text.view());
    out.key("to");
    out.string(p.to);
  }
  out.end_object();
}

Result<void> print_secret_line(json::Writer& out) {
  SecretString text = out.take_secret();
  text += '\n';
  return platform::write_stdout(text.view());
}

}  // namespace

std::string_view inbox_excerpt(std::string_view text) {
  if (text.size() <= kExcerptBytes) return text;
  std::size_t end = kExcerptBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

Result<void> print_local_inbox(std::string_view inbox, std::string_view action, std::optional<std::string_view> selector) {
  if (action == "get" || action == "read" || action == "show") {
    ZUVEK_TRY(store::InboxMailEntry entry, resolve_target_message(inbox, selector.value_or("latest")));
    json::Writer out(json::Style::Pretty);
    write_message(out, entry, std::nullopt);
    return print_secret_line(out);
  }
  const std::vector<store::InboxMailEntry> entries = store::list_mail_files(inbox);
  json::Writer out;
  out.begin_array();
  std::uint64_t index = 0;
  for (const store::InboxMailEntry& entry : entries) write_message(out, entry, ++index);
  out.end_array();
  return print_secret_line(out);
}

}  // namespace zuvek::messaging
