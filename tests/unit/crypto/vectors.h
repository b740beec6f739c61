// Fixture vectors computed outside this code base (tests/crypto_vectors/generate.py): one per
// line, a label and key=hex pairs holding the value's bytes; a missing key is an absent value.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/hex.h"

namespace zuvek::crypto::testing_vectors {

// One fixture line after decoding. Values are raw bytes held in strings, so they may contain NUL.
struct Vector {
  std::string label;
  std::map<std::string, std::string> fields;

  bool has(const std::string& key) const { return fields.count(key) != 0; }
  // Throws std::out_of_range when the key is missing; use has or optional for values that may be
  // absent. The reference lives as long as this Vector's entry.
  const std::string& text(const std::string& key) const { return fields.at(key); }
  std::optional<std::string> optional(const std::string& key) const {
    if (!has(key)) return std::nullopt;
    return text(key);
  }
  std::vector<std::uint8_t> bytes(const std::string& key) const {
    const std::string& t = text(key);
    return {t.begin(), t.end()};
  }
  // The decoded bytes are decimal text: hex 3432 is "42" and gives 42.
  std::uint64_t number(const std::string& key) const { return std::stoull(text(key)); }
};

// A file that can't be opened yields an empty list, not an error, so callers assert that it isn't
// empty.
inline std::vector<Vector> load_vectors(const std::string& file_name) {
  std::ifstream in(std::string(ZUVEK_TEST_DATA) + "/crypto/" + file_name);
  std::vector<Vector> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Vector v;
    words >> v.label;
    for (std::string word; words >> word;) {
      // Splits at the first equals sign: to=6162 stores "ab" under "to".
      const auto eq = word.find('=');
      const auto decoded = hex_decode(word.substr(eq + 1)).value();
      v.fields[word.substr(0, eq)] = std::string(decoded.begin(), decoded.end());
    }
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace zuvek::crypto::testing_vectors
