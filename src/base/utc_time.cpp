#include "base/utc_time.h"

#include <fmt/format.h>

#include <string_view>

namespace zuvek {

namespace {

struct CivilDate {
  std::uint64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to a civil date, counted in 400-year eras from 0000-03-01 so that
// the leap day falls at the end of each computed year.
CivilDate civil_from_days(std::uint64_t days) {
  const std::uint64_t shifted = days + 719468;
  const std::uint64_t era = shifted / 146097;
  const std::uint64_t day_of_era = shifted - era * 146097;
  const std::uint64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::uint64_t month_index = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(month_index < 10 ? month_index + 3 : month_index - 9);
  const std::uint64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

}  // namespace

// n in at least `width` digits, zero-padded.
void append_padded(std::string& out, std::uint64_t n, std::size_t width) {
  const fmt::format_int digits(n);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out.append(digits.data(), digits.size());
}

std::string utc_timestamp_text(std::uint64_t ms) {
  // Written piece by piece: a listing writes one per message, and a format string costs more
  // than the text.
  const CivilDate date = civil_from_days(ms / 86'400'000);
  const std::uint64_t second_of_day = (ms / 1000) % 86'400;
  std::string text;
  text.reserve(32);
  append_padded(text, date.year, 4);
  text += '-';
  append_padded(text, date.month, 2);
  text += '-';
  append_padded(text, date.day, 2);
  text += 'T';
  append_padded(text, second_of_day / 3600, 2);
  text += ':';
  append_padded(text, (second_of_day % 3600) / 60, 2);
  text += ':';
  append_padded(text, second_of_day % 60, 2);
  text += '.';
  append_padded(text, ms % 1000, 3);
  text += std::string_view("+00:00");
  return text;
}

}  // namespace zuvek
