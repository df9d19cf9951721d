#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zel {

// Reading of one fixed-width field of a line, as the *.wfn format is
// column-based. The field is [column, column + width) clipped at the end of
// the line; nothing outside it is read. Leading white space is skipped, then
// a number is converted; only white space may follow it inside the field, so
// that a malformed number ("1.#QNAN", "0x1p3", "1,5", "1.2.3") fails instead
// of being read as its leading part.
//
// On failure (nothing convertible, text after the number, out of range) the
// functions return false and leave `value` untouched. Both are
// locale-independent.

// Optional sign and decimal digits.
bool ReadIntField(std::string_view line, std::size_t column, std::size_t width, int& value);

// Optional sign, digits with an optional decimal point, optional exponent
// introduced by e, E, d or D (Fortran writes D), or by its sign alone, as
// Fortran writes an exponent beyond +-99 ("0.1234567-100" is 0.1234567e-100).
// Only decimal numbers are accepted: "inf", "nan" and hex floats are not.
// Overflow fails; underflow reads as a signed zero, like strtod.
bool ReadRealField(std::string_view line, std::size_t column, std::size_t width, double& value);

// Strips leading and trailing space, tab, CR, LF, VT and FF.
std::string Trim(std::string_view text);

} // namespace zel
