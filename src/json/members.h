// One member, key and value, in one call. The optional forms either leave an absent value out
// or write it as null, as each record's stored form requires; text lists become string arrays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.h"

namespace zuvek::json {

void write_text_member(Writer& w, std::string_view key, std::string_view value);
void write_u64_member(Writer& w, std::string_view key, std::uint64_t value);
void write_flag_member(Writer& w, std::string_view key, bool value);

// Left out when absent.
void write_optional_text(Writer& w, std::string_view key, const std::optional<std::string>& value);
void write_optional_u64(Writer& w, std::string_view key, const std::optional<std::uint64_t>& value);
void write_optional_flag(Writer& w, std::string_view key, const std::optional<bool>& value);

// Written as null when absent.
void write_nullable_text(Writer& w, std::string_view key, const std::optional<std::string>& value);
void write_nullable_u64(Writer& w, std::string_view key, const std::optional<std::uint64_t>& value);
void write_nullable_text_list(Writer& w, std::string_view key, const std::optional<std::vector<std::string>>& list);

// The array value alone; the caller writes the key.
void write_text_list(Writer& w, const std::vector<std::string>& list);

}  // namespace zuvek::json
