// Time per proof-of-work attempt against one SHA-256 block as `openssl speed` measures it on
// this machine (its bytes per second over 16 KiB buffers, divided by 64), in one run.
// The machine is shared, so both are measured in alternation and the best round of each counts.
// Usage: pow [seconds] [rounds]   (each measurement runs about that long; defaults 1 and 3)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "crypto/pow_search.h"

namespace {

using Clock = std::chrono::steady_clock;

// Attempts per second of the search, over several searches of 20 zero bits.
double attempts_per_second(double seconds) {
  std::array<std::uint8_t, 47> prefix{};
  std::uint64_t attempts = 0;
  const auto start = Clock::now();
  std::chrono::duration<double> elapsed{};
  for (std::uint8_t round = 0; elapsed.count() < seconds; ++round) {
    prefix[0] = round;
    prefix[1] = static_cast<std::uint8_t>(attempts);
    attempts += zuvek::crypto::search_pow_nonce(prefix, 20) + 1;
    elapsed = Clock::now() - start;
  }
  return static_cast<double>(attempts) / elapsed.count();
}

// Bytes per second of `openssl speed` for SHA-256 over 16 KiB, from its machine-readable line.
std::optional<double> openssl_bytes_per_second(double seconds) {
  const std::string command =
      "openssl speed -mr -seconds " + std::to_string(static_cast<int>(seconds + 0.5)) + " -bytes 16384 sha256 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::optional<double> rate;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string text(line);
    const std::string tag = "+F:";
    const auto name = text.find(":sha256:");
    if (text.rfind(tag, 0) == 0 && name != std::string::npos) rate = std::strtod(text.c_str() + name + 8, nullptr);
  }
  pclose(pipe);
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 1.0;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  double attempts = 0;
  double bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    attempts = std::max(attempts, attempts_per_second(seconds));
    const auto rate = openssl_bytes_per_second(seconds);
    if (!rate || *rate <= 0) {
      std::fprintf(stderr, "pow: could not read the rate of `openssl speed`\n");
      return 1;
    }
    bytes = std::max(bytes, *rate);
  }
  const double attempt_ns = 1e9 / attempts;
  const double block_ns = 1e9 / (bytes / 64.0);
  std::printf("pow attempt:          %8.2f ns  (%.2f M attempts/s)\n", attempt_ns, attempts / 1e6);
  std::printf("openssl sha256 block: %8.2f ns  (%.2f MB/s over 16 KiB)\n", block_ns, bytes / 1e6);
  std::printf("ratio attempt/block:  %8.3f  (goal at most 1.100)\n", attempt_ns / block_ns);
  return 0;
}
