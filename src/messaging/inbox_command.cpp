#include "messaging/inbox_command.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/utc_time.h"
#include "json/writer.h"
#include "messaging/reply_target.h"
#include "platform/std_streams.h"
#include "store/inbox_mail.h"

namespace zuvek::messaging {
namespace {

constexpr std::size_t kExcerptBytes = 120;

template <class Text>
void string_member(json::Writer& out, std::string_view key, const std::optional<Text>& value) {
  if (!value) return;
  out.key(key);
  out.string(*value);
}

// One item: the listing's (with excerpt, and the index where at_index is called) or the read
// object (with text and to), for the stored payload or a view of it. Keys are written in
// ascending order, as a map prints them.
template <class Payload, class AtIndex>
void write_message(json::Writer& out, std::string_view file, const Payload& p, bool listing, AtIndex at_index) {
  out.begin_object();
  if (p.broadcast == true) {
    out.key("broadcast");
    out.boolean(true);
  }
  if (listing) {
    out.key("excerpt");
    out.string(inbox_excerpt(std::string_view(p.text)));
  }
  out.key("file");
  out.string(file);
  out.key("from");
  out.string(p.from);
  string_member(out, "in_reply_to", p.in_reply_to);
  if (listing) at_index();
  string_member(out, "message_id", p.message_id);
  string_member(out, "next", p.next);
  out.key("received_at");
  out.string(utc_timestamp_text(p.received_at_ms));
  out.key("received_at_ms");
  out.u64(p.received_at_ms);
  string_member(out, "receipt", p.receipt);
  out.key("subject");
  out.string(p.subject);
  if (!listing) {
    out.key("text");
    out.string(std::string_view(p.text));
    out.key("to");
    out.string(p.to);
  }
  out.end_object();
}

// A listed message, written as soon as its file is read, so that no file's payload is kept:
// its item without the index (which only the sort decides) is rendered[begin, end), and the
// index goes in at split.
struct ListedItem {
  std::uint64_t received_at_ms;
  std::size_t name_begin, name_end;  // in the names
  std::size_t begin, split, end;     // in the rendered items
};

// The listing, one compact line: the items in the store's listing order, numbered from 1.
SecretString listing_line(std::string_view inbox) {
  json::Writer rendered;
  std::string names;
  std::vector<ListedItem> items;
  store::visit_mail_files(inbox, [&](std::string_view name, const crypto::CleartextMailPayloadView& payload) {
    ListedItem item{payload.received_at_ms, names.size(), names.size() + name.size(), rendered.size(), 0, 0};
    names += name;
    write_message(rendered, name, payload, true, [&] { item.split = rendered.size(); });
    item.end = rendered.size();
    items.push_back(item);
  });
  const auto name_of = [&](const ListedItem& item) {
    return std::string_view(names).substr(item.name_begin, item.name_end - item.name_begin);
  };
  std::sort(items.begin(), items.end(), [&](const ListedItem& a, const ListedItem& b) {
    return store::listed_before(a.received_at_ms, name_of(a), b.received_at_ms, name_of(b));
  });
  const std::string_view text = rendered.text();
  constexpr std::string_view kIndexKey = ",\"index\":";
  SecretString line;
  line.reserve(text.size() + items.size() * (kIndexKey.size() + 21) + 3);
  line += '[';
  std::uint64_t index = 0;
  for (const ListedItem& item : items) {
    if (index != 0) line += ',';
    line += text.substr(item.begin, item.split - item.begin);
    line += kIndexKey;
    const fmt::format_int digits(++index);
    line += std::string_view(digits.data(), digits.size());
    line += text.substr(item.split, item.end - item.split);
  }
  line += "]\n";
  return line;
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
    write_message(out, entry.file_name, entry.payload, false, [] {});
    SecretString text = out.take_secret();
    text += '\n';
    return platform::write_stdout(text.view());
  }
  const SecretString line = listing_line(inbox);
  return platform::write_stdout(line.view());
}

}  // namespace zuvek::messaging
