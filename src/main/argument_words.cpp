#include "main/argument_words.h"

#include "base/utf8.h"

namespace zuvek::cli {

Result<std::vector<std::string>> argument_words(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) {
    std::string word = argv[i] ? argv[i] : "";
    if (!is_valid_utf8(word)) return Error::msg("command-line argument {} is not valid UTF-8", i);
    words.push_back(std::move(word));
  }
  // Without even a program name, word 0 is empty (the help answer follows).
  if (words.empty()) words.emplace_back();
  return words;
}

}  // namespace zuvek::cli
