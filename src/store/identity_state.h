// What stands at a config path, classified once per run: no file, a file that cannot serve,
// a pending registration, or a ready mailbox. Reads the file once and never writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zuvek::store {

struct IdentityFileState {
  enum class Kind { Missing, Unreadable, Pending, Ready };
  Kind kind = Kind::Missing;
  std::string reason;            // Unreadable: why, quotable in messages
  std::string email;             // Ready: the normalised mailbox address
  std::uint64_t mailbox_id = 0;  // Ready: never 0

  static IdentityFileState missing() { return {}; }
  static IdentityFileState unreadable(std::string why) { return {Kind::Unreadable, std::move(why), {}, 0}; }
  static IdentityFileState pending() { return {Kind::Pending, {}, {}, 0}; }
  static IdentityFileState ready(std::string address, std::uint64_t id) { return {Kind::Ready, {}, std::move(address), id}; }

  friend bool operator==(const IdentityFileState&, const IdentityFileState&) = default;
};

// The state of the identity file at config_path. Unreadable carries the reader's text,
// "invalid mailbox id=0 in identity" or "invalid local mailbox email address in identity".
IdentityFileState read_identity_mailbox(const std::string& config_path);

// The per-identity key of daemon control and the wait routine: present only for Ready.
struct DaemonIdentityKey {
  std::string email;
  std::uint64_t mailbox_id = 0;
  friend bool operator==(const DaemonIdentityKey&, const DaemonIdentityKey&) = default;
};

std::optional<DaemonIdentityKey> daemon_identity_key(const IdentityFileState& state);

}  // namespace zuvek::store
