#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zel {

// Reading of one fixed-width field of a line, as the *.wfn format is
// column-based. The field is [column, column + width) clipped at the end of
// the line. Leading white space is skipped, then a number is converted. It
// ends at the end of the field or at a blank. What the field may hold after
// that blank, and what may stand beyond it, is the caller's `rest`. In no
// case may the field hold another number or an exponent letter before a
// sign or a digit (" D-05"), the rest of a number a blank has split. So a
// malformed number ("1.#QNAN", "0x1p3", "1,5", "1.2.3", "-0.1002298 D-05")
// fails instead of being read as its leading part, and so does a field that
// a shifted column splits ("0  0.2216648").
//
// Beyond the field its neighbours are looked at, where a shifted column
// would cut a number: a sign or a point just before a field whose number
// begins at its first column is that number's own, and so is a digit before
// a number that begins with a 0 before another digit; beside a label, what
// follows the field up to the next label must not be a number's.
//
// On failure (nothing convertible, text running on from the number, text
// after it that the field may not hold, out of range) the functions return
// false and leave `value` untouched. Both are locale-independent.

// What a field may hold after its number, and what may follow the field.
enum class FieldRest {
    // The number ends at the field's end: an index, right-aligned as
    // Fortran writes it. The next field's number may touch it.
    kNothing,
    // Blanks may follow the number in its field: a line of numbers only,
    // where the next field's number may touch it ("0.00000000100.15548504").
    kBlank,
    // A label may follow the number in its field after a blank, or beyond
    // it: the lines that name their numbers ("-74.965901217080 THE VIRIAL").
    // Nothing beyond the field continues the number: a digit, a point or an
    // exponent there is a number cut by a shifted column.
    kLabel,
};

// Optional sign and decimal digits.
bool ReadIntField(std::string_view line, std::size_t column, std::size_t width, int& value,
                  FieldRest rest = FieldRest::kBlank);

// Optional sign, digits with an optional decimal point, optional exponent
// introduced by e, E, d or D (Fortran writes D), or by its sign alone before
// three digits, as Fortran writes an exponent beyond +-99 ("0.1234567-100"
// is 0.1234567e-100; "2.0-47" is no number).
// Only decimal numbers are accepted: "inf", "nan" and hex floats are not.
// Overflow fails; underflow reads as a signed zero, like strtod.
bool ReadRealField(std::string_view line, std::size_t column, std::size_t width, double& value,
                   FieldRest rest = FieldRest::kBlank);

// Strips leading and trailing space, tab, CR, LF, VT and FF.
std::string Trim(std::string_view text);

} // namespace zel
