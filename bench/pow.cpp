// Time per proof-of-work attempt against one SHA-256 block as `openssl speed` measures it on
// this machine (its bytes per second over 16 KiB buffers, divided by 64), in one run.
// Both run at the same time on two processors, for a few rounds; the best round of each counts.
// Usage: pow [seconds] [rounds]   (whole seconds per round; defaults 1 and 5)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crypto/digest.h"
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

// The fastest of many short timings filters out the other work on a shared machine: the best
// nanoseconds per attempt over searches of about 4096 attempts each (with the search's engine
// and with the whole-block one), and per block of plain SHA-256 over 16 KiB buffers (bytes
// divided by 64, as `openssl speed` counts them).
struct ShortTimings {
  double attempt = 1e9;            // the engine the searches use
  double transform_attempt = 1e9;  // OpenSSL's whole-block compression, for comparison
  double block = 1e9;
};

double time_attempt(std::uint64_t& first, zuvek::crypto::PowEngine engine) {
  const std::array<std::uint8_t, 47> prefix{};
  const auto start = Clock::now();
  const std::uint64_t found = zuvek::crypto::search_pow_nonce(prefix, 12, first, engine);
  const std::chrono::duration<double, std::nano> took = Clock::now() - start;
  const double per_attempt = took.count() / static_cast<double>(found - first + 1);
  first = found + 1;
  return per_attempt;
}

ShortTimings best_short_timings(int trials) {
  std::vector<std::uint8_t> buffer(16384, 0x5a);
  ShortTimings best;
  std::uint64_t first = 0;
  std::uint64_t transform_first = 0;
  for (int i = 0; i < trials; ++i) {
    best.attempt = std::min(best.attempt, time_attempt(first, zuvek::crypto::best_pow_engine()));
    best.transform_attempt =
        std::min(best.transform_attempt, time_attempt(transform_first, zuvek::crypto::PowEngine::Transform));
    buffer[0] = static_cast<std::uint8_t>(i);
    const auto start = Clock::now();
    const auto digest = zuvek::crypto::sha256(buffer);
    const std::chrono::duration<double, std::nano> took = Clock::now() - start;
    buffer[1] ^= digest[0];
    best.block = std::min(best.block, took.count() / (16384.0 / 64.0));
  }
  return best;
}

// `openssl speed` for SHA-256 over 16 KiB, started in the background so that it runs on another
// processor at the same time as our own measurement, under the same load.
class OpensslSpeed {
 public:
  explicit OpensslSpeed(int seconds) {
    const std::string command = "openssl speed -mr -seconds " + std::to_string(seconds) + " -bytes 16384 sha256 2>&1";
    pipe_ = popen(command.c_str(), "r");
  }
  OpensslSpeed(const OpensslSpeed&) = delete;
  OpensslSpeed& operator=(const OpensslSpeed&) = delete;
  ~OpensslSpeed() {
    if (pipe_ != nullptr) pclose(pipe_);
  }

  // Bytes per second, from its machine-readable result line.
  std::optional<double> bytes_per_second() {
    if (pipe_ == nullptr) return std::nullopt;
    std::optional<double> rate;
    char line[512];
    while (std::fgets(line, sizeof line, pipe_) != nullptr) {
      const std::string text(line);
      const auto name = text.find(":sha256:");
      if (text.rfind("+F:", 0) == 0 && name != std::string::npos) rate = std::strtod(text.c_str() + name + 8, nullptr);
    }
    return rate;
  }

 private:
  FILE* pipe_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  double attempts = 0;
  double bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    OpensslSpeed openssl(seconds);
    attempts = std::max(attempts, attempts_per_second(seconds));
    const auto rate = openssl.bytes_per_second();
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
  const ShortTimings best = best_short_timings(3000);
  std::printf("best short timings:   attempt %.2f ns, sha256 block %.2f ns, ratio %.3f\n", best.attempt, best.block,
              best.attempt / best.block);
  std::printf("                      whole-block engine %.2f ns, ratio %.3f\n", best.transform_attempt,
              best.transform_attempt / best.block);
  return 0;
}
