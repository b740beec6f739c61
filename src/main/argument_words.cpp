#include "main/argument_words.h"

#include "base/utf8.h"

namespace zuvek::cli {

std::vector<std::string> argument_words(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) {
    std::string word = argv[i] ? argv[i] : "";
    words.push_back(i == 0 ? to_utf8_lossy(word) : std::move(word));
  }
  if (words.empty()) words.emplace_back();
  return words;
}

Result<void> check_argument_words(const std::vector<std::string>& words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (!is_valid_utf8(words[i])) return Error::msg("command-line argument {} is not valid UTF-8", i);
  }
  return ok();
}

}  // namespace zuvek::cli
