#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zel {

// Reading of one fixed-width field of a line, as the *.wfn format is
// column-based. The field is [column, column + width) clipped at the end of
// the line; nothing outside it is read but the character after a sign or a
// point at the field's end. Leading white space is skipped, then a number is
// converted. It ends at the end of the field or at a blank; after the blank
// the field may hold the next label ("THE VIRIAL", as Gaussian writes the
// energy line) but not another number. So a malformed number ("1.#QNAN",
// "0x1p3", "1,5", "1.2.3") fails instead of being read as its leading part,
// and so does a field that a shifted column splits ("0  0.2216648").
//
// On failure (nothing convertible, text running on from the number, a second
// number in the field, out of range) the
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
