#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zel {

// Reading of one fixed-width field of a line, as the *.wfn format is
// column-based. The field is [column, column + width) clipped at the end of
// the line. Leading white space is skipped, then a number is converted. It
// ends at the end of the field or at a blank, after which the field may hold
// blanks only. In no case may the field hold another number or an exponent
// letter before a sign or a digit (" D-05"), the rest of a number a blank
// has split. So a malformed number ("1.#QNAN", "0x1p3", "1,5", "1.2.3",
// "-0.1002298 D-05") fails instead of being read as its leading part, and so
// does a field that a shifted column splits ("0  0.2216648").
//
// Before the field its neighbour is looked at, where a shifted column would
// cut a number: a sign or a point just before a field whose number begins at
// its first column is that number's own, and so is a digit before a number
// that begins with a 0 before another digit.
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

// Where a line names its numbers ("OCC NO =", "CHARGE =", "NUCLEI"), the
// writers do not keep to the columns: a number may begin before its field,
// right after the label's '=' ("ORB. ENERGY =-104.83561248"), or run past
// its end, where a C format widens it, moving the rest of the line. So the
// field's number is the number that stands in its columns, read whole: the
// field's first character that is no blank (after a label's '=' that has
// moved into it) is the number's, and the number takes in the digits,
// points, signs and exponents that touch it on either side. It must be one
// number ("1.#QNAN", "1,5", "1.2.3" are not), with a blank, the line's end
// or one of the label's characters on each side of it, and no exponent
// (" D-05") or second number after its blanks, except the next field's own
// number, which reaches into that field. A label may follow.
struct NamedField {
    // Where the next field begins; npos for the last of the line.
    std::size_t next = std::string_view::npos;
    // The characters of the labels that may touch the number: the '=' of
    // "CHARGE =", the 'E' and ')' of "(CENTRE100)".
    std::string_view touching = "=";
    // Receives the column after the number, where it is read.
    std::size_t* end = nullptr;
};

// An index or a count, right-aligned: it reaches the field's last column.
bool ReadNamedInt(std::string_view line, std::size_t column, std::size_t width, int& value,
                  const NamedField& where = {});
bool ReadNamedReal(std::string_view line, std::size_t column, std::size_t width, double& value,
                   const NamedField& where = {});

// Whether, after the blanks from `from`, the line holds an exponent or a
// number that does not reach into the field at `next` (npos: none may
// follow): the rest of a number a blank has split, or a second number.
bool StrayNumberAfter(std::string_view line, std::size_t from, std::size_t next);

// Strips leading and trailing space, tab, CR, LF, VT and FF.
std::string Trim(std::string_view text);

} // namespace zel
