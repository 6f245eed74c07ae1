#pragma once
#include <string>

namespace qelvora {

// Python's repr() of a float: the shortest text that reads back to the same double, in fixed notation
// for decimal exponents from -4 to 15 and scientific ("1e+16", "1e-05") otherwise; whole values keep ".0".
std::string py_float_repr(double value);

// Python's str() of a float is the same text.
inline std::string py_float_str(double value) { return py_float_repr(value); }

}  // namespace qelvora
