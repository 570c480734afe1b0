// Numbers as text, written in one place: the records' text form, YAML scalars and rounded amounts.
#pragma once

#include <string>

namespace orbelle {

// Shortest round-trip digits with a decimal point or exponent ("1.0", "0.5", "1e-7"); NaN and
// Infinity by name. The text form of records and catalogue arguments.
void appendRecordDouble(std::string& out, double v);
// Shortest round-trip digits as fixed notation between 1e-6 and 1e21 and exponent form outside
// ("1e-7", "1.5e+21"); integral values keep ".0"; ".nan", ".inf" and "-.inf" as YAML spells them.
void appendYamlDouble(std::string& out, double v);
// The exact decimal expansion of `value` rounded at `decimals` places, half away from zero.
std::string roundHalfAway(double value, int decimals);
// One decimal, rounded half away from zero, trailing zeros and dot removed: 1.0 -> "1", 1.25 -> "1.3".
std::string fixedText(double value);

} // namespace orbelle
