// The host tag that tells machines of a team apart when no host label is given:
// "h-" and 6 hex digits of a digest over the machine identifier, a stored salt or the host name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "account/agent_runtime.h"

namespace zuvek::account {

// The operating system and processor of this build, e.g. "linux-x86_64".
std::string_view os_arch();

// The machine identifier: /etc/machine-id trimmed and ASCII-lowercased; none when missing or blank.
std::optional<std::string> read_machine_id();

// The host name: the kernel's host-name file, else HOSTNAME, else COMPUTERNAME, else os_arch().
std::string read_host_name(const EnvBlock& env);

// The salt in "host_salt" of the directory, reused when it has at least 16 bytes after
// trimming, else a new one written there (a failed write still gives the new salt).
// None when the directory cannot be created.
std::optional<std::string> load_host_salt(const std::string& dir);

// The text hashed for the tag: "machine:{id}", else a salt, else the host name.
std::string host_tag_source(const std::optional<std::string>& machine_id, const std::optional<std::string>& salt,
                            std::string_view host_name);

// "h-" followed by the first 6 hex digits of SHA-256 over "zuvek-host-tag-v1:{source}".
std::string host_tag_of(std::string_view source);

// The whole computation over the machine and the state directories.
std::string compute_host_tag(const EnvBlock& env);

}  // namespace zuvek::account
