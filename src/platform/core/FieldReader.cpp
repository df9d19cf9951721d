#include "platform/core/FieldReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace zel {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsExponentLetter(char c) {
    return c == 'e' || c == 'E' || c == 'd' || c == 'D';
}

// The field's text after its leading white space. `whole` tells whether
// the line reaches the field's end.
std::string_view FieldText(std::string_view line, std::size_t column, std::size_t width, bool& whole) {
    whole = column < line.size() && line.size() - column >= width;
    if (column >= line.size()) return {};
    std::string_view field = line.substr(column, width);
    std::size_t first = 0;
    while (first < field.size() && IsSpace(field[first]))
        ++first;
    return field.substr(first);
}

std::size_t CountDigits(std::string_view text, std::size_t from) {
    std::size_t n = 0;
    while (from + n < text.size() && IsDigit(text[from + n]))
        ++n;
    return n;
}

// Whether a number begins at `at` of the line: a digit, or a sign or a
// point before one. The digit may lie beyond the field: a sign at its end is
// where the next number begins.
bool BeginsNumber(std::string_view line, std::size_t at) {
    const auto digitAt = [line](std::size_t i) { return i < line.size() && IsDigit(line[i]); };
    const auto pointAt = [line](std::size_t i) { return i < line.size() && line[i] == '.'; };
    if (digitAt(at)) return true;
    if (pointAt(at)) return digitAt(at + 1);
    if (at < line.size() && (line[at] == '+' || line[at] == '-'))
        return digitAt(at + 1) || (pointAt(at + 1) && digitAt(at + 2));
    return false;
}

// Whether an exponent begins at `at` of the line: its letter before a sign
// or a digit, which may lie beyond the field.
bool BeginsExponent(std::string_view line, std::size_t at) {
    if (at + 1 >= line.size()) return false;
    const char letter = line[at];
    const char next = line[at + 1];
    return IsExponentLetter(letter) && (next == '+' || next == '-' || IsDigit(next));
}

// Whether the number that stops at `end` of the field's text ends there. It
// ends at the end of the field, or at a blank after which the field holds
// nothing. Characters that run on from the number ("1.#QNAN", "1,5"), a
// second number in the field (a shifted column: "0  0.2216648" where one
// coordinate should stand) and the exponent of a number split by a blank
// ("-0.1002298 D-05") do not end it.
bool NumberEnds(std::string_view text, std::size_t end, bool whole, FieldRest rest) {
    if (end == text.size()) return rest == FieldRest::kBlank || whole;
    if (rest == FieldRest::kNothing || !IsSpace(text[end])) return false;
    std::size_t next = end;
    while (next < text.size() && IsSpace(text[next]))
        ++next;
    return next == text.size();
}

// Whether the number of a field begins before it: the field's first column
// holds a digit or a point, and the column before it a sign, or a point
// before a digit. No number ends in a sign or touches a field with a point.
// Nor does a number that touches the one before begin with a 0 before
// another digit, which no writer puts there: "0.00000000100.15548504" with
// a blank lost before it reads "0.000000001" and "00.15548504".
bool BeginsBefore(std::string_view line, std::size_t column) {
    if (column == 0 || column >= line.size()) return false;
    const char first = line[column];
    const char before = line[column - 1];
    const bool leadingZero = first == '0' && column + 1 < line.size() && IsDigit(line[column + 1]);
    return (IsDigit(first) || first == '.') &&
           (before == '+' || before == '-' || (before == '.' && IsDigit(first)) || (IsDigit(before) && leadingZero));
}

} // namespace

bool ReadIntField(std::string_view line, std::size_t column, std::size_t width, int& value, FieldRest rest) {
    bool whole = false;
    const std::string_view text = FieldText(line, column, width, whole);
    if (BeginsBefore(line, column)) return false;
    std::size_t pos = 0;
    const bool hasSign = !text.empty() && (text[0] == '+' || text[0] == '-');
    if (hasSign) ++pos;
    const std::size_t digits = CountDigits(text, pos);
    if (digits == 0 || !NumberEnds(text, pos + digits, whole, rest)) return false;

    // from_chars takes '-' but not '+'.
    const char* first = text.data() + (hasSign && text[0] == '+' ? 1 : 0);
    const char* last = text.data() + pos + digits;
    int parsed = 0;
    if (std::from_chars(first, last, parsed).ec != std::errc()) return false;
    value = parsed;
    return true;
}

bool ReadRealField(std::string_view line, std::size_t column, std::size_t width, double& value, FieldRest rest) {
    bool whole = false;
    const std::string_view text = FieldText(line, column, width, whole);
    if (BeginsBefore(line, column)) return false;
    std::size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++pos;

    const std::size_t mantissaBegin = pos;
    const std::size_t integerDigits = CountDigits(text, pos);
    pos += integerDigits;
    std::size_t fractionDigits = 0;
    if (pos < text.size() && text[pos] == '.') {
        fractionDigits = CountDigits(text, pos + 1);
        ++pos;
        pos += fractionDigits;
    }
    if (integerDigits + fractionDigits == 0) return false;
    const std::string_view mantissa = text.substr(mantissaBegin, pos - mantissaBegin);

    // The exponent: a letter, then an optional sign and digits; or, as
    // Fortran writes three exponent digits, a sign and three digits without
    // the letter. A letter without digits is text after the number, and so
    // is a sign before other than three digits: a sign that has taken a
    // digit's place ("2.00054-39"). Fortran writes that form only for the
    // exponents of a double beyond +-99, from -324 (a denormal) to 309: a
    // sign with three digits beyond them is a digit a sign has replaced
    // ("-2.0103-822" from -2.01038822), which would read as zero.
    std::string_view exponent;
    const bool letter = pos < text.size() && IsExponentLetter(text[pos]);
    const bool signOnly = pos < text.size() && (text[pos] == '+' || text[pos] == '-');
    if (letter || signOnly) {
        const std::size_t begin = letter ? pos + 1 : pos;
        std::size_t end = begin;
        if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
        const std::size_t exponentDigits = CountDigits(text, end);
        const auto fortranRange = [&] {
            const int e = (text[end] - '0') * 100 + (text[end + 1] - '0') * 10 + (text[end + 2] - '0');
            return text[begin] == '-' ? e <= 324 : e <= 309;
        };
        if (letter ? exponentDigits > 0 : end > begin && exponentDigits == 3 && fortranRange()) {
            exponent = text.substr(begin, end + exponentDigits - begin);
            pos = end + exponentDigits;
        }
    }
    if (!NumberEnds(text, pos, whole, rest)) return false;

    // Rebuilt in the form from_chars accepts: no leading '+', 'e' for the
    // Fortran 'D'.
    std::string number;
    number.reserve(mantissa.size() + exponent.size() + 2);
    if (negative) number += '-';
    number += mantissa;
    if (!exponent.empty()) {
        number += 'e';
        number += exponent;
    }

    double parsed = 0.0;
    const std::from_chars_result result =
        std::from_chars(number.data(), number.data() + number.size(), parsed, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike. Decide from the
        // decimal order of the leading digit: below 1 means underflow,
        // which strtod turns into zero; overflow is a bad field.
        std::size_t leading = 0;
        while (leading < mantissa.size() && (mantissa[leading] == '0' || mantissa[leading] == '.'))
            ++leading;
        const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
        long order =
            leading < point ? static_cast<long>(point - leading) - 1 : -static_cast<long>(leading - point);
        // Exponents beyond any double range are clamped; only the sign of
        // the total matters.
        long exponentValue = 0;
        std::size_t i = 0;
        const bool exponentNegative = !exponent.empty() && exponent[0] == '-';
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) ++i;
        for (; i < exponent.size(); ++i)
            if (exponentValue < 100000) exponentValue = exponentValue * 10 + (exponent[i] - '0');
        order += exponentNegative ? -exponentValue : exponentValue;
        if (order >= 0) return false;
        value = negative ? -0.0 : 0.0;
        return true;
    }
    if (result.ec != std::errc() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

namespace {

// Whether `c` may stand in a number's text: digits, points, signs and
// exponent letters, whose order the conversion checks.
bool InNumber(char c) {
    return IsDigit(c) || c == '.' || c == '+' || c == '-' || IsExponentLetter(c);
}

// The text of the number a named field holds, [begin, end) of the line, or
// an empty view where the field holds none that stands alone.
std::string_view NamedNumber(std::string_view line, std::size_t column, std::size_t width,
                             const NamedField& where, std::size_t& end) {
    if (column >= line.size()) return {};
    const std::size_t limit = std::min(line.size(), column + width);
    const auto touches = [&where](char c) { return where.touching.find(c) != std::string_view::npos; };
    std::size_t at = column;
    while (at < limit && IsSpace(line[at]))
        ++at;
    // A label's '=' moved into the field by a wider number before it.
    if (at < limit && line[at] == '=' && touches('=')) {
        ++at;
        while (at < limit && IsSpace(line[at]))
            ++at;
    }
    if (at == limit || !InNumber(line[at])) return {};
    std::size_t begin = at;
    // Begun before the field: its sign, digits or point, and an exponent
    // letter after a digit or a point ("CENTRE" ends in no number).
    if (at == column)
        while (begin > 0) {
            const char c = line[begin - 1];
            const bool exponent =
                IsExponentLetter(c) && begin >= 2 && (IsDigit(line[begin - 2]) || line[begin - 2] == '.');
            if (!exponent && !(IsDigit(c) || c == '.' || c == '+' || c == '-')) break;
            --begin;
        }
    end = at;
    while (end < line.size() && InNumber(line[end]))
        ++end;
    const bool openBefore = begin == 0 || IsSpace(line[begin - 1]) || touches(line[begin - 1]);
    const bool openAfter = end == line.size() || IsSpace(line[end]) || touches(line[end]);
    if (!openBefore || !openAfter) return {};
    std::size_t after = end;
    while (after < line.size() && (IsSpace(line[after]) || touches(line[after])))
        ++after;
    if (StrayNumberAfter(line, after, where.next)) return {};
    return line.substr(begin, end - begin);
}

} // namespace

bool StrayNumberAfter(std::string_view line, std::size_t from, std::size_t next) {
    while (from < line.size() && IsSpace(line[from]))
        ++from;
    if (BeginsExponent(line, from)) return true;
    if (!BeginsNumber(line, from)) return false;
    std::size_t end = from;
    while (end < line.size() && InNumber(line[end]))
        ++end;
    return next == std::string_view::npos || end <= next;
}

bool ReadNamedInt(std::string_view line, std::size_t column, std::size_t width, int& value,
                  const NamedField& where) {
    std::size_t end = 0;
    const std::string_view number = NamedNumber(line, column, width, where, end);
    if (number.empty() || end < column + width) return false;
    if (!ReadIntField(number, 0, number.size(), value, FieldRest::kNothing)) return false;
    if (where.end) *where.end = end;
    return true;
}

bool ReadNamedReal(std::string_view line, std::size_t column, std::size_t width, double& value,
                   const NamedField& where) {
    std::size_t end = 0;
    const std::string_view number = NamedNumber(line, column, width, where, end);
    if (number.empty()) return false;
    // No writer puts a 0 before another digit of a real ("00000736" is a
    // point a digit has replaced, "04.98" a sign).
    const std::size_t lead = number[0] == '+' || number[0] == '-' ? 1 : 0;
    if (lead + 1 < number.size() && number[lead] == '0' && IsDigit(number[lead + 1])) return false;
    if (!ReadRealField(number, 0, number.size(), value, FieldRest::kNothing)) return false;
    if (where.end) *where.end = end;
    return true;
}

std::string Trim(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsSpace(text[first]))
        ++first;
    while (last > first && IsSpace(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

} // namespace zel
