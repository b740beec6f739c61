// The debug form of an Error, as the failure line shows it: a message in double quotes with
// escapes, Error("...", line: L, column: C) for JSON, CurlFailure(Some(n), "...") for curl,
// Os { code: N, kind: KIND, message: "..." } for the operating system (Custom { kind: KIND,
// error: "..." } for an I/O failure that has no errno).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zuvek {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Sorted, disjoint ranges of code points that are not printable (generated table).
extern const CodeRange kUnprintableRanges[];
extern const std::size_t kUnprintableRangeCount;

bool is_printable(char32_t code);

// The text between double quotes: \\ \" \t \r \n \0, \u{hex} for what is not printable, the rest
// unchanged. Bytes that are not UTF-8 show as U+FFFD.
std::string debug_quoted(std::string_view text);

std::string debug_form(const Error& error);

}  // namespace zuvek
