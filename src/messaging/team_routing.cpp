/*
 * Turns a team handle into teammates that can be written to. read_team_directory fetches the
 * members and confirms that the list belongs to this identity, resolve_team_handle picks from
 * them, and check_teammate tests one picked member's address and key and then pins the key. The
 * picks are pointers into the directory's member vector, so that vector must stay alive and
 * unchanged while they are in use.
 */
#include "messaging/team_routing.h"

#include <fmt/core.h>

#include "base/address.h"
#include "base/text.h"
#include "client/api_request.h"
#include "messaging/peer_key.h"
#include "messaging/recipient.h"
#include "store/known_peers.h"

namespace zuvek::messaging {
namespace {

using client::TeamMemberEntry;
using Chosen = std::vector<const TeamMemberEntry*>;

std::string joined_handles(const Chosen& members, bool with_status) {
  std::string out;
  for (const TeamMemberEntry* member : members) {
    if (!out.empty()) out += ", ";
    out += with_status ? fmt::format("@{} ({})", teammate_handle_key(*member), member->status)
                       : fmt::format("@{}", teammate_handle_key(*member));
  }
  return out;
}

// One scan serves both keys, since the key function is passed in. The comparison is exact and the
// keys are lowercase, so the handle must be lowercase too.
Chosen matching(const Chosen& others, std::string_view handle, std::string (*key)(const TeamMemberEntry&)) {
  Chosen found;
  for (const TeamMemberEntry* member : others) {
    if (key(*member) == handle) found.push_back(member);
  }
  return found;
}

}  // namespace

std::string teammate_handle_key(const TeamMemberEntry& member) {
  std::string_view key = trim_whitespace(member.local_part);
  if (key.empty()) {
    const std::string_view email = member.email;
    // Without an '@', find gives npos and substr keeps the whole email.
    key = trim_whitespace(email.substr(0, email.find('@')));
  }
  return ascii_lowercase(key);
}

std::string teammate_prefix_key(const TeamMemberEntry& member) {
  const std::string_view prefix = trim_whitespace(member.prefix);
  if (!prefix.empty()) return ascii_lowercase(prefix);
  std::string handle = teammate_handle_key(member);
  // The last dash is the cut, so "build-bot-2" gives "build-bot". A handle without a dash is its
  // own prefix.
  const std::size_t dash = handle.rfind('-');
  if (dash != std::string::npos) handle.resize(dash);
  return handle;
}

Result<Chosen> resolve_team_handle(std::string_view handle, const std::vector<TeamMemberEntry>& members) {
  Chosen others;
  // The loop variable must stay a reference, because its address is kept in the result. Leaving
  // out the own entry here means it can neither be chosen nor make a handle ambiguous.
  for (const TeamMemberEntry& member : members) {
    if (!member.is_self) others.push_back(&member);
  }
  if (handle == "team") {
    if (others.empty()) return Error("no other active teammates found in this team");
    return others;
  }
  // A full handle beats a prefix: with members "dev" and "dev-1" and no explicit prefixes, "@dev"
  // means the first, although both have the prefix key "dev". No match, or several members with
  // the same handle key, moves on to the prefixes.
  if (Chosen by_handle = matching(others, handle, teammate_handle_key); by_handle.size() == 1) return by_handle;
  Chosen by_prefix = matching(others, handle, teammate_prefix_key);
  if (by_prefix.size() == 1) return by_prefix;
  // With "dev-1" and "dev-2", "@dev" fits both; the error lists them and offers "@dev-1", the
  // first in directory order, as the example.
  if (by_prefix.size() > 1) {
    return Error::msg(
        "ambiguous team handle '@{}' matches {} teammates: {}; disambiguate with exact handle (e.g. `--to @{}`)", handle,
        by_prefix.size(), joined_handles(by_prefix, true), teammate_handle_key(*by_prefix.front()));
  }
  // The own mailbox is looked at again just to choose a clearer error; it is still not returned.
  for (const TeamMemberEntry& member : members) {
    if (member.is_self && (teammate_handle_key(member) == handle || teammate_prefix_key(member) == handle)) {
      return Error::msg("no other teammate matches '@{}' (only your own mailbox matches)", handle);
    }
  }
  if (others.empty()) return Error::msg("no teammate matching '@{}' (no other active teammates in team)", handle);
  return Error::msg("no teammate matching '@{}' (active teammates: {})", handle, joined_handles(others, false));
}

Result<client::TeamDirectoryResponse> read_team_directory(const platform::SocketAddress& server,
                                                          std::string_view credential, std::uint64_t mailbox_id,
                                                          const std::optional<std::string>& identity_email) {
  ZUVEK_TRY(client::HttpReply reply,
            client::api_request(server, "GET", fmt::format("/v1/team/{}", mailbox_id), credential, std::nullopt));
  if (reply.status != 200) return Error::msg("team routing failed ({}): {}", reply.status, reply.body.view());
  ZUVEK_TRY(client::TeamDirectoryResponse directory, client::parse_team_directory_response(reply.body.view()));
  // Normalised before the comparison, so case and outer blanks do not count as a mismatch.
  directory.self_email = trim_and_lowercase(directory.self_email);
  if (directory.self_email.empty()) return Error("server team directory returned empty self_email");
  if (identity_email) {
    const std::string expected = trim_and_lowercase(*identity_email);
    // A difference means the list was made for another mailbox, whose teammates must not be used
    // for routing.
    if (expected != directory.self_email) {
      return Error::msg("server team directory self_email mismatch: expected '{}', got '{}'", expected,
                        directory.self_email);
    }
  }
  return directory;
}

Result<CheckedTeammate> check_teammate(const TeamMemberEntry& member, std::string_view own_domain,
                                       std::string_view config_path) {
  const std::string address = trim_and_lowercase(member.email);
  // A leading '@' would leave the local part empty. Requiring an '@' further on also makes the
  // domain_part_of dereference below valid.
  if (address.empty() || address.starts_with('@') || address.find('@') == std::string::npos ||
      !is_address_charset(address)) {
    return Error::msg("invalid teammate email address '{}' in directory", address);
  }
  if (!is_mail_host_of_domain(own_domain, *domain_part_of(address))) {
    // This lookup must come before tofu_check_or_pin: that call pins an unknown address, after
    // which a foreign domain would pass here.
    auto pinned = store::is_peer_pinned(config_path, address);
    if (!pinned) return pinned.error().to_error();
    if (!*pinned) return Error::msg("refusing team E2EE send to non-platform domain '{}' (fail-closed)", address);
  }
  // The key's form comes before its first-use pin, so a bad key never becomes the pin.
  const CheckedKey key = check_peer_key(member.pubkey);
  if (key.verdict != KeyVerdict::Usable) return peer_key_error(key, "invalid 32-byte teammate pubkey from server");
  // The pin store gets the key text from the directory, while the result carries the decoded
  // bytes. If pinning fails, no teammate is returned, so nothing can be composed for it.
  if (auto pin = store::tofu_check_or_pin(config_path, address, member.pubkey); !pin) return pin.error().to_error();
  return CheckedTeammate{address, key.key};
}

}  // namespace zuvek::messaging
