// The hidden temporaries that mail files are written through where unnamed files are refused:
// ".mail-id{msg_id}.tmp.{pid}.{8 hex digits}", never taken for mail by the inbox listing. A
// writer stopped before it published leaves one, with the message in clear; a later run
// takes it away.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvek::store {

// A fresh temporary name for msg_id, written by this process, which the run keeps as its own.
// Fails only when the secure random source does.
Result<std::string> new_mail_temporary_name(std::uint64_t msg_id);

// Drops name from the run's own once its file is gone, so a long run keeps no list that grows
// with every message.
void forget_mail_temporary_name(std::string_view name);

// The writer's pid when name has exactly the temporaries' form (decimal numbers without
// leading zeros, a pid above 0, 8 lowercase hexadecimal digits); nothing otherwise.
std::optional<std::uint32_t> mail_temporary_writer(std::string_view name);

// Removes from inbox the temporaries whose writer is gone: regular files of that form,
// unchanged for more than 10 minutes, whose pid is no running process; this process's own pid
// counts as gone unless this run made the file. Best effort: whatever cannot be inspected or
// removed stays. Called once per run.
void remove_stale_mail_temporaries(std::string_view inbox);

}  // namespace zuvek::store
