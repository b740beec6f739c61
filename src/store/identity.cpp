/*
 * Reads, completes and writes the JSON file that holds the local identity and its private key.
 * Loading goes from secret file text through a UTF-8 check and the kFields table to a
 * LocalIdentity; key fields absent from the file are derived and saved back. Saving renders the
 * whole object and replaces the file in one step. A field added to the identity needs its place in
 * kFields, clone and render_identity alike, or it is lost on reading, copying or saving.
 */
#include "store/identity.h"

#include <array>

#include <fmt/format.h>

#include "base/mail_domain.h"
#include "base/server_host.h"
#include "base/utf8.h"
#include "crypto/ed25519.h"
#include "crypto/hex.h"
#include "json/members.h"
#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/path.h"
#include "store/file_writes.h"
#include "store/paths.h"

namespace zuvek::store {
namespace {

using json::read_member;
using json::Reader;
using Id = LocalIdentity;

constexpr std::string_view kTypeWord = "struct LocalIdentity";
constexpr std::string_view kNotInitialized =
    "identity not initialized in current directory (run `zuvek init` or pass `--config <path>`)";

// A null card leaves pending_team_card unset, the same as a missing key; render_identity then
// leaves the key out.
Result<void> read_card(Reader& reader, Id& identity) {
  ZUVEK_TRY(bool null, reader.read_null());
  if (null) return ok();
  ZUVEK_TRY(identity.pending_team_card, read_team_card_patch(reader));
  return ok();
}

// In the object form only the three key texts are required. In the array form the optional
// fields without a default (ticket, id, email, token) must still have their item.
const std::array<json::Field<Id>, 14> kFields = {{
    {"prefix", true, read_member<&Id::prefix>},
    {"privkey_hex", true, read_member<&Id::privkey_hex>},
    {"pubkey_hex", true, read_member<&Id::pubkey_hex>},
    {"key_id", false, read_member<&Id::key_id>},
    {"ed25519_pubkey_hex", false, read_member<&Id::ed25519_pubkey_hex>},
    {"ticket", false, read_member<&Id::ticket>, true},
    {"reg_auth_mode", false, read_member<&Id::reg_auth_mode>},
    {"pending_team_only", false, read_member<&Id::pending_team_only>},
    {"pending_team_role", false, read_member<&Id::pending_team_role>},
    {"pending_team_card", false, &read_card},
    {"id", false, read_member<&Id::id>, true},
    {"email", false, read_member<&Id::email>, true},
    {"token", false, read_member<&Id::token>, true},
    {"allow_list", false, read_member<&Id::allow_list>},
}};

Result<Id> read_identity(Reader& reader) { return json::read_record(reader, kTypeWord, kFields); }

// Derives key_id and ed25519_pubkey_hex from the secret; false when it is not 32 hex bytes.
bool derive_key_fields(LocalIdentity& identity) {
  auto secret = crypto::hex_decode_secret(identity.privkey_hex.view());
  // 32 bytes means 64 hex digits. On any other length the function returns before touching the
  // identity, so existing values stay.
  if (!secret || secret->size() != 32) return false;
  crypto::Ed25519Identity derived = crypto::derive_ed25519_identity(crypto::Seed(secret->data(), 32));
  identity.key_id = std::move(derived.key_id);
  identity.ed25519_pubkey_hex = std::move(derived.pubkey_hex);
  return true;
}

}  // namespace

// Copies field by field because the two secrets, privkey_hex and token, are duplicated through
// their own clone(). A field left out here would silently keep its default in the copy.
LocalIdentity LocalIdentity::clone() const {
  LocalIdentity copy;
  copy.prefix = prefix;
  copy.privkey_hex = privkey_hex.clone();
  copy.pubkey_hex = pubkey_hex;
  copy.key_id = key_id;
  copy.ed25519_pubkey_hex = ed25519_pubkey_hex;
  copy.ticket = ticket;
  copy.reg_auth_mode = reg_auth_mode;
  copy.pending_team_only = pending_team_only;
  copy.pending_team_role = pending_team_role;
  copy.pending_team_card = pending_team_card;
  copy.id = id;
  copy.email = email;
  if (token) copy.token = token->clone();
  copy.allow_list = allow_list;
  return copy;
}

Result<LocalIdentity> parse_identity_text(std::string_view text) { return json::parse_document(text, read_identity); }

// Sorts failures into three kinds so that callers can treat a missing file apart from one that
// cannot be read or parsed. NotFound carries no message; the other two name the path and the
// cause.
IdentityReadResult read_identity_file(const std::string& config_path) {
  auto text = platform::read_file_secret(config_path);
  if (!text) {
    if (platform::is_not_found(text.error())) return IdentityReadError{IdentityReadError::Kind::NotFound, ""};
    return IdentityReadError{IdentityReadError::Kind::Unreadable,
                             fmt::format("failed to read identity file '{}': {}", display_path(config_path), text.error())};
  }
  // Checked before parsing, so bytes that are not UTF-8 count as Unreadable and not as Corrupted.
  if (!is_valid_utf8(text->view())) {
    return IdentityReadError{IdentityReadError::Kind::Unreadable,
                             fmt::format("failed to read identity file '{}': {}", display_path(config_path), kNotUtf8Stream)};
  }
  auto identity = parse_identity_text(text->view());
  if (!identity) {
    return IdentityReadError{IdentityReadError::Kind::Corrupted,
                             fmt::format("corrupted identity.json at '{}': {}", display_path(config_path), identity.error())};
  }
  return std::move(*identity);
}

// Reduces the detailed read errors to two short texts: Corrupted keeps its own, while NotFound and
// Unreadable both become the not-initialized hint.
Result<LocalIdentity> load_identity(const std::string& config_path) {
  IdentityReadResult read = read_identity_file(config_path);
  if (auto* error = std::get_if<IdentityReadError>(&read)) {
    if (error->kind == IdentityReadError::Kind::Corrupted) return Error("corrupted identity.json");
    return Error(std::string(kNotInitialized));
  }
  LocalIdentity identity = std::move(std::get<LocalIdentity>(read));
  // One missing field is enough to derive both again. If the private key does not decode, nothing
  // is saved and the identity is still returned without the derived values.
  if ((!identity.key_id || !identity.ed25519_pubkey_hex) && derive_key_fields(identity)) {
    (void)save_identity(config_path, identity);  // the derived fields serve this run either way
  }
  return identity;
}

// Writes the members in the order of kFields. The text contains the private key and token, hence
// the result is taken from the writer as a SecretString.
SecretString render_identity(const LocalIdentity& identity) {
  json::Writer writer(json::Style::Pretty);
  writer.begin_object();
  json::write_text_member(writer, "prefix", identity.prefix);
  json::write_text_member(writer, "privkey_hex", identity.privkey_hex.view());
  json::write_text_member(writer, "pubkey_hex", identity.pubkey_hex);
  json::write_nullable_text(writer, "key_id", identity.key_id);
  json::write_nullable_text(writer, "ed25519_pubkey_hex", identity.ed25519_pubkey_hex);
  json::write_nullable_text(writer, "ticket", identity.ticket);
  json::write_optional_text(writer, "reg_auth_mode", identity.reg_auth_mode);
  json::write_optional_flag(writer, "pending_team_only", identity.pending_team_only);
  json::write_optional_text(writer, "pending_team_role", identity.pending_team_role);
  if (identity.pending_team_card) {
    writer.key("pending_team_card");
    write_team_card_patch(writer, *identity.pending_team_card);
  }
  json::write_nullable_u64(writer, "id", identity.id);
  json::write_nullable_text(writer, "email", identity.email);
  // The key is written even without a token, as null, unlike pending_team_card above, which is
  // dropped when unset.
  writer.key("token");
  if (identity.token) writer.string(identity.token->view());
  else writer.null();
  json::write_nullable_text_list(writer, "allow_list", identity.allow_list);
  writer.end_object();
  return writer.take_secret();
}

Result<void> save_identity(const std::string& config_path, const LocalIdentity& identity) {
  // A bare name such as "identity.json" has no directory to create.
  if (auto parent = platform::parent_path(config_path); parent && !parent->empty()) {
    if (auto made = platform::create_directories(*parent); !made) {
      return Error::msg("cannot create config directory '{}': {} (pass --config <writable-path>/identity.json)",
                        display_path(*parent), made.error());
    }
  }
  const SecretString text = render_identity(identity);
  // The file may hold the only copy of the private key, so it is replaced by a rename and not
  // truncated in place; a failed write keeps the old key readable.
  if (auto written = replace_file_durably(config_path, text.view()); !written) {
    return Error::msg("cannot write config file '{}': {} (pass --config <writable-path>/identity.json)",
                      display_path(config_path), written.error());
  }
  return ok();
}

std::vector<std::string> default_allow_list(bool api_key_mode, std::string_view domain_entry) {
  std::vector<std::string> list{std::string(domain_entry)};
  if (api_key_mode) list.emplace_back("@team");
  return list;
}

// Sets the allow list from the domain of address, but only where no list exists or the present one
// is still a lone service entry. Any other list counts as chosen and stays, so a second call with
// the same address normally changes nothing.
void apply_default_allow_list(LocalIdentity& identity, std::string_view address) {
  // The last '@' decides: "a@b@c" gives the entry "@c". Text without '@', or with nothing after
  // it, leaves the identity as it was.
  const auto at = address.rfind('@');
  if (at == std::string_view::npos) return;
  const std::string_view domain_entry = address.substr(at);
  if (domain_entry == "@") return;
  const std::string default_entry = fmt::format("@{}", kDefaultMailHost);
  const auto host = get_server_host();
  // Without a configured host both entries are the same, and the test below then has one value to
  // match.
  const std::string service_entry = host ? fmt::format("@{}", *host) : default_entry;
  const bool api_key_mode = identity.reg_auth_mode && *identity.reg_auth_mode == "api_key";
  if (identity.allow_list) {
    const auto& list = *identity.allow_list;
    // A list of exactly one entry, equal to either service entry, is replaced. An empty list has
    // size 0 and is kept, as is a service entry accompanied by another one.
    if (list.size() != 1 || (list[0] != service_entry && list[0] != default_entry)) return;
  }
  identity.allow_list = default_allow_list(api_key_mode, domain_entry);
}

}  // namespace zuvek::store
