/*
 * Makes the names of hidden temporary mail files, recognises them again and clears leftovers from
 * an inbox. Each new name goes into a list private to this run until forget_mail_temporary_name
 * drops it; remove_stale_mail_temporaries uses that list to tell its own files from those of an
 * earlier process with the same pid. The name built by new_mail_temporary_name and the form parsed
 * by mail_temporary_writer must change together, or leftovers go unrecognised.
 */
#include "store/mail_temporary.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/core.h>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/process_id.h"
#include "platform/process_state.h"
#include "platform/random.h"

namespace zuvek::store {
namespace {

constexpr std::string_view kPrefix = ".mail-id";
constexpr std::string_view kMiddle = ".tmp.";
constexpr std::uint64_t kStaleAfterMs = 10 * 60 * 1000;

// The names this run made: its own pid in a leftover name may be an earlier process's.
std::vector<std::string>& made_by_this_run() {
  static std::vector<std::string> names;
  return names;
}

// Takes a decimal number without leading zeros from the front of text.
std::optional<std::uint64_t> take_decimal(std::string_view& text) {
  std::size_t digits = 0;
  std::uint64_t value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[digits] - '0');
    // Tested before multiplying, as unsigned overflow would wrap silently: 18446744073709551615 is
    // still taken, while a last digit of 6 gives nothing.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++digits;
  }
  // "0" is a number, "07" is not, so each value has one spelling.
  if (digits == 0 || (digits > 1 && text[0] == '0')) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

bool take(std::string_view& text, std::string_view part) {
  if (!text.starts_with(part)) return false;
  text.remove_prefix(part.size());
  return true;
}

bool is_lower_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool writer_is_gone(std::uint32_t pid, const std::string& name) {
  if (pid == platform::current_process_id()) {
    const auto& made = made_by_this_run();
    return std::find(made.begin(), made.end(), name) == made.end();
  }
  auto running = platform::process_is_running(pid);
  // Doubt keeps the file: if the process state cannot be read, the writer counts as alive.
  return running && !*running;
}

// The difference saturates: a file system may keep any modification time, however early.
bool unchanged_for_long(platform::Instant modified, platform::Instant now) {
  return platform::ms_between(modified, now) > kStaleAfterMs;
}

}  // namespace

Result<std::string> new_mail_temporary_name(std::uint64_t msg_id) {
  std::array<std::uint8_t, 4> bytes{};
  ZUVEK_CHECK(platform::fill_random(bytes));
  std::string name = fmt::format("{}{}{}{}.{:02x}{:02x}{:02x}{:02x}", kPrefix, msg_id, kMiddle,
                                 platform::current_process_id(), bytes[0], bytes[1], bytes[2], bytes[3]);
  // Listed before the caller creates the file, so there is no moment when the file exists and
  // looks like another process's.
  made_by_this_run().push_back(name);
  return name;
}

void forget_mail_temporary_name(std::string_view name) {
  auto& made = made_by_this_run();
  std::erase(made, name);
}

std::optional<std::uint32_t> mail_temporary_writer(std::string_view name) {
  if (!take(name, kPrefix) || !take_decimal(name) || !take(name, kMiddle)) return std::nullopt;
  const auto pid = take_decimal(name);
  if (!pid || *pid == 0 || *pid > UINT32_MAX || !take(name, ".")) return std::nullopt;
  // Each take has cut its part off name; for ".mail-id42.tmp.1234.00ff10ab" only "00ff10ab" is
  // left here and the result is 1234.
  if (name.size() != 8 || !is_lower_hex(name)) return std::nullopt;
  return static_cast<std::uint32_t>(*pid);
}

void remove_stale_mail_temporaries(std::string_view inbox) {
  const std::string dir(inbox);
  auto names = platform::list_directory(dir);
  if (!names) return;
  const platform::Instant now = platform::system_now();
  for (const std::string& name : *names) {
    const auto writer = mail_temporary_writer(name);
    if (!writer) continue;
    const std::string path = platform::join_path(dir, name);
    auto status = platform::file_status(path);
    // Age is required as well as a missing writer; exactly 600000 ms is still too young.
    if (!status || status->kind != platform::FileKind::Regular || !unchanged_for_long(status->modified, now)) continue;
    if (writer_is_gone(*writer, name)) (void)platform::remove_file(path);
  }
}

}  // namespace zuvek::store
