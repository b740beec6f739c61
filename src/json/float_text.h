// The shortest text that reads back as the same double, in the form the JSON writer and the
// reader's messages use: plain digits with ".0" or a fraction for moderate magnitudes
// (7.0, 1000.0, 0.001), an exponent beyond them (1e-7, 1.8446744073709552e19).
#pragma once

#include <string>

namespace zuvek::json {

// Finite values only; the caller decides what stands for NaN and the infinities.
std::string float_text(double value);

}  // namespace zuvek::json
