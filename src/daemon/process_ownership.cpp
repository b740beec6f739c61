#include "daemon/process_ownership.h"

#include <fmt/core.h>

#include "base/text.h"
#include "daemon/process_liveness.h"
#include "platform/file_system.h"
#include "store/paths.h"

namespace zuvek::daemon {
namespace {

constexpr std::string_view kValueOptions[] = {"--inbox-dir", "--server", "--webhook-url", "--callback-url",
                                              "--exec", "--on-mail", "--webhook-token", "--timeout"};

bool is_value_option(std::string_view word) {
  if (word == "--config" || word == "--identity") return true;
  for (std::string_view option : kValueOptions)
    if (word == option) return true;
  return false;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lowercase(a) == ascii_lowercase(b);
}

// The expected executable: the same path as ours, the same file, or a program named zuvek.
bool is_zuvek_executable(const std::string& executable) {
  auto own = platform::own_executable_path();
  if (own && !own->empty() && *own == executable) return true;
  auto canonical = platform::canonical_path(executable);
  if (own && canonical) {
    auto own_canonical = platform::canonical_path(*own);
    if (own_canonical && *own_canonical == *canonical) return true;
  }
  return is_self_executable_name(executable) || (canonical && is_self_executable_name(*canonical));
}

struct ArgumentScan {
  bool forever = false;
  std::optional<std::string> config;
  std::optional<std::string> identity;
};

// Sets --config or --identity once; the duplicate reason otherwise.
std::optional<std::string> take_value(ArgumentScan& scan, std::string_view name, std::string_view value) {
  std::optional<std::string>& slot = name == "--config" ? scan.config : scan.identity;
  if (name != "--config" && name != "--identity") return std::nullopt;
  if (slot) return fmt::format("process argv contains duplicate `{}` flag", name);
  slot = std::string(value);
  return std::nullopt;
}

}  // namespace

bool is_self_executable_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == "zuvek";
}

std::optional<std::string> check_daemon_arguments(const std::vector<std::string>& words,
                                                  std::string_view expected_config, std::string_view expected_email) {
  if (words.size() < 3 || words[1] != "wait")
    return fmt::format("process argv does not invoke `zuvek wait --forever` for '{}'", expected_email);
  ArgumentScan scan;
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (const std::size_t eq = word.find('='); eq != std::string::npos) {
      const std::string_view name = std::string_view(word).substr(0, eq);
      if (!is_value_option(name)) return fmt::format("process argv contains unsupported flag '{}' for daemon wait", name);
      if (auto reason = take_value(scan, name, std::string_view(word).substr(eq + 1))) return reason;
    } else if (word == "--forever") {
      scan.forever = true;
    } else if (word == "--sink-only") {
    } else if (word == "--once" || word == "--handoff-json") {
      return fmt::format("process argv contains non-daemon wait flag '{}'", word);
    } else if (is_value_option(word)) {
      if (i + 1 == words.size()) return fmt::format("process argv flag '{}' is missing its value", word);
      if (auto reason = take_value(scan, word, words[++i])) return reason;
    } else {
      return fmt::format("process argv contains unexpected token '{}' instead of valid daemon wait flags", word);
    }
  }
  if (!scan.forever) return std::string("process argv is missing `--forever`");
  if (!scan.config) return std::string("process argv is missing `--config`");
  if (!scan.identity) return std::string("process argv is missing `--identity`");
  // Paths compare byte for byte: this file system tells letter cases apart.
  if (*scan.config != expected_config) {
    auto resolved = store::resolve_path_strict(*scan.config);
    if (!resolved || *resolved != expected_config)
      return fmt::format("process `--config` '{}' does not match '{}'", *scan.config, expected_config);
  }
  if (!same_ignoring_ascii_case(*scan.identity, expected_email))
    return fmt::format("process `--identity` '{}' does not match '{}'", *scan.identity, expected_email);
  return std::nullopt;
}

Result<platform::ProcessHandle> inspect_daemon_process(std::uint32_t pid, std::string_view expected_config,
                                                       std::string_view expected_email) {
  auto handle = platform::ProcessHandle::open(pid);
  if (!handle) return Error::msg("unable to inspect pid {}: {}", pid, handle.error());
  if (!*handle) return Error::msg("no /proc entry for pid {}", pid);
  auto image = (*handle)->image();
  if (!image) return Error::msg("unable to inspect pid {}: {}", pid, image.error());
  if (!*image) return Error::msg("no /proc entry for pid {}", pid);
  const platform::ProcessImage& seen = **image;
  if (!seen.executable || seen.executable->empty()) return Error::msg("/proc/{}/exe is missing or unreadable", pid);
  if (seen.arguments.empty()) return Error::msg("/proc/{}/cmdline is empty", pid);
  if (!is_zuvek_executable(*seen.executable))
    return Error::msg("process executable '{}' is not the expected zuvek binary", store::display_path(*seen.executable));
  if (auto reason = check_daemon_arguments(seen.arguments, expected_config, expected_email)) return Error(*reason);
  return std::move(**handle);
}

Result<std::optional<platform::ProcessHandle>> check_daemon_ownership(const LoadedDaemonRecord& record,
                                                                      std::string_view config_path,
                                                                      const std::optional<std::string>& email) {
  const std::string file = store::display_path(record.path);
  auto running = is_process_running(record.pid);
  if (!running)
    return Error::msg("cannot determine whether daemon pid {} is running ({}); control file '{}' left untouched for "
                      "manual inspection",
                      record.pid, running.error(), file);
  if (!*running) return std::optional<platform::ProcessHandle>();
  if (record.legacy)
    return Error::msg("refusing to manage running pid {} from legacy '{}' without verifiable ownership metadata; "
                      "inspect and stop the process manually",
                      record.pid, file);
  if (!email)
    return Error::msg("refusing to manage running pid {} in '{}': active identity is not ready for verification; "
                      "inspect and stop manually",
                      record.pid, file);
  auto verified = inspect_daemon_process(record.pid, config_path, *email);
  if (!verified)
    return Error::msg("refusing to manage running pid {}: process cannot be verified as the zuvek daemon for '{}' ({}); "
                      "control file '{}' left untouched for manual inspection",
                      record.pid, *email, verified.error(), file);
  return std::optional<platform::ProcessHandle>(std::move(*verified));
}

}  // namespace zuvek::daemon
