// The timestamp text of inbox listings, events and dead letters.
#pragma once

#include <cstdint>
#include <string>

namespace zuvek {

// Unix milliseconds as "YYYY-MM-DDTHH:MM:SS.mmm+00:00" in the proleptic Gregorian calendar;
// the year has at least four digits and the offset is always written out, never as "Z".
std::string utc_timestamp_text(std::uint64_t ms);

}  // namespace zuvek
