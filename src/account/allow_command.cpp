/*
 * Edits an allow list held by the server while a copy stays in the saved identity.
 * run_allow_command refreshes the copy with a GET, lets plan turn the action and that copy into
 * one request, sends it, and then brings the copy in line with the reply. The refresh has to come
 * first, because add and remove send the complete resulting list, not a change to it.
 */
#include "account/allow_command.h"

#include <algorithm>

#include "account/notices.h"
#include "account/ready_account.h"
#include "account/ticket_claim.h"
#include "base/mail_domain.h"
#include "base/text.h"
#include "client/reply_records.h"
#include "json/members.h"
#include "json/writer.h"
#include "store/identity.h"

namespace zuvek::account {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

// Without an "@" in the identity's email, this falls back to the default mail domain.
std::string own_domain_entry(const LocalIdentity& identity) {
  return mail_domain_suffix_or_default(domain_suffix_of(identity.email));
}

// The server's list replaces the local copy; an empty list creates a copy only when there is none.
void synchronise(const client::WhitelistResponse& reply, LocalIdentity& identity, const std::string& config_path) {
  if (!reply.entries.empty()) {
    identity.allow_list = reply.entries;
  } else if (!identity.allow_list) {
    // The server counts active slots but names no entries, so the new copy starts with the
    // mailbox's own domain. With zero slots it starts empty, which still marks the copy as
    // present.
    identity.allow_list = reply.active_slots > 0 ? std::vector<std::string>{own_domain_entry(identity)}
                                                 : std::vector<std::string>{};
  } else {
    // An existing copy outlives an empty reply, and nothing is written to disk.
    return;
  }
  (void)store::save_identity(config_path, identity);
}

struct Action {
  std::string_view method = "GET";
  std::optional<std::vector<std::string>> sent;  // the entries a PUT sends, or DELETE's empty list
};

// Turns the action word into a request without sending anything. Words that match no branch,
// "list" among them, end in the default Action: a GET with no entries, which changes nothing.
Result<Action> plan(std::string_view action, const std::vector<std::string>& words,
                    const std::vector<std::string>& current) {
  if (action == "clear") return Action{"DELETE", std::vector<std::string>{}};
  if (ascii_lowercase(action) == "@team") return Action{"PUT", std::vector<std::string>{"@team"}};
  // Unlike add and remove, set has no check for missing entries; without any, it sends an empty
  // list.
  if (action == "set") return Action{"PUT", normalize_allow_entries(words)};
  if (action == "add") {
    const auto entries = normalize_allow_entries(words);
    if (entries.empty()) return Error::msg("missing entries to add (e.g. `zuvek allow add @example.com`)");
    std::vector<std::string> list = current;
    // Keeps the current order and appends only new entries: [@a.com] plus @a.com and @b.com gives
    // [@a.com, @b.com].
    for (const auto& entry : entries) {
      if (!contains(list, entry)) list.push_back(entry);
    }
    return Action{"PUT", std::move(list)};
  }
  if (action == "rm" || action == "remove" || action == "del") {
    const auto entries = normalize_allow_entries(words);
    if (entries.empty()) return Error::msg("missing entries to remove (e.g. `zuvek allow rm @example.com`)");
    std::vector<std::string> list = current;
    remove_listed_entries(list, entries);
    return Action{"PUT", std::move(list)};
  }
  return Action{};
}

Result<void> print_result(const client::WhitelistResponse& reply, const std::vector<std::string>& entries) {
  json::Writer out;
  out.begin_object();
  json::write_u64_member(out, "active_slots", reply.active_slots);
  json::write_u64_member(out, "max_slots", reply.max_slots);
  out.key("entries");
  json::write_text_list(out, entries);
  out.end_object();
  return print_line(out.take());
}

}  // namespace

// Compares after trimming and lowercasing, so "@A.com" and " @a.com" yield one entry.
std::vector<std::string> normalize_allow_entries(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Skips the option and the word after it: "--x y @a.com" gives only "@a.com". An option in
    // last place just moves the index past the end, which stops the loop.
    if (words[i].size() >= 2 && words[i].starts_with("--")) {
      ++i;
      continue;
    }
    const std::string_view trimmed = trim_whitespace(words[i]);
    if (trimmed.empty()) continue;
    std::string entry = ascii_lowercase(trimmed);
    if (!contains(out, entry)) out.push_back(std::move(entry));
  }
  return out;
}

void remove_listed_entries(std::vector<std::string>& list, const std::vector<std::string>& entries) {
  std::erase_if(list, [&](const std::string& item) { return contains(entries, item); });
}

std::optional<std::string> domain_suffix_of(const std::optional<std::string>& address) {
  if (!address) return std::nullopt;
  const std::size_t at = address->rfind('@');
  if (at == std::string::npos) return std::nullopt;
  return address->substr(at);
}

std::string mail_domain_suffix_or_default(const std::optional<std::string>& suffix) {
  return suffix.value_or("@" + std::string(kDefaultMailDomain));
}

std::string allow_entries_body(const std::vector<std::string>& entries) {
  json::Writer out;
  out.begin_object();
  out.key("entries");
  out.begin_array();
  for (const auto& entry : entries) out.string(entry);
  out.end_array();
  out.end_object();
  return out.take();
}

Result<void> run_allow_command(const Server& server, const std::string& config_path, std::string_view action,
                               const std::vector<std::string>& words) {
  ZUVEK_TRY(LocalIdentity identity, claim_ready_account(server, config_path));
  // Relies on claim_ready_account returning an identity with id and token present. The token below
  // is a view into identity, so identity.token must stay unchanged until the last request.
  const std::string path = fmt::format("/v1/whitelist/{}", *identity.id);
  const std::string_view token = identity.token->view();

  // A failed GET, another status or an unreadable body is passed over, and the action then works
  // from the saved copy.
  if (auto first = request(server, "GET", path, token, std::nullopt); first && first->status == 200) {
    if (auto listed = client::parse_whitelist_response(first->body)) synchronise(*listed, identity, config_path);
  }

  // A missing copy counts as an empty list here.
  ZUVEK_TRY(Action act, plan(action, words, identity.allow_list.value_or(std::vector<std::string>{})));
  std::optional<std::string> body;
  // Only a PUT carries a body; the empty list that goes with DELETE is there just to update the
  // copy further down.
  if (act.method == "PUT") body = allow_entries_body(*act.sent);
  ZUVEK_TRY(HttpReply reply,
            request(server, act.method, path, token, body ? std::optional<std::string_view>(*body) : std::nullopt));
  if (reply.status != 200) return Error::msg("whitelist request failed ({}): {}", reply.status, reply.body.view());
  // Saved before the reply is parsed, so the copy holds the accepted list even if parsing then
  // fails. A plain GET has no sent list and skips this.
  if (act.sent) {
    identity.allow_list = *act.sent;
    (void)store::save_identity(config_path, identity);
  }
  ZUVEK_TRY(client::WhitelistResponse listed, client::parse_whitelist_response(reply.body));

  std::vector<std::string> shown = listed.entries;
  // Entries in the reply outrank the list just sent, for instance when the server stored them in
  // another form.
  if (!listed.entries.empty()) {
    identity.allow_list = listed.entries;
    (void)store::save_identity(config_path, identity);
  } else if (listed.active_slots > 0 && identity.allow_list && !identity.allow_list->empty()) {
    // The reply counts active slots but lists no entries, so the local copy is shown instead.
    shown = *identity.allow_list;
    // The list is sent again only when the counts agree: 2 active slots and 2 local entries lead
    // to a PUT, 3 and 2 do not. Its outcome is ignored, as the result line does not depend on it.
    if (listed.active_slots == identity.allow_list->size()) {
      (void)request(server, "PUT", path, token, allow_entries_body(*identity.allow_list));
    }
  }
  return print_result(listed, shown);
}

}  // namespace zuvek::account
