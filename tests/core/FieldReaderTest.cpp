#include "platform/core/FieldReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>

using zel::FieldRest;
using zel::ReadIntField;
using zel::ReadRealField;

namespace {

// Where a case reads: in a line of numbers, or only beside a label, as a
// named number.
enum Reads { kEither, kWithLabel, kInNumbers };

struct IntCase {
    std::string line;
    std::size_t column;
    std::size_t width;
    std::optional<int> expected; // nullopt: the read fails
    Reads reads = kEither;
};

const IntCase kIntCases[] = {
    {"  3", 0, 3, 3},
    {"\t 42", 0, 4, 42},
    {"123456", 0, 3, 123, kInNumbers}, // only the field is read
    {"123456", 3, 3, 456},
    {"12345678", 2, 4, 3456, kInNumbers},
    {"  -7  ", 0, 6, -7},
    {"+5", 0, 2, 5},
    {"-0", 0, 2, 0},
    {"12ab", 0, 4, std::nullopt}, // text after the number
    {" 1 2", 0, 4, std::nullopt},
    {"1.5", 0, 3, std::nullopt},
    {" 12 ab", 0, 4, 12}, // the text lies outside the field
    {" 12 ab", 0, 6, 12, kWithLabel}, // a label after a blank ends the number
    {"12 #", 0, 4, 12, kWithLabel},
    {" 12 D+3", 0, 7, std::nullopt}, // an exponent split off by a blank
    {" 12 e5", 0, 6, std::nullopt},
    {" 12 ENERGY", 0, 10, 12, kWithLabel},
    {" 1 -2", 0, 5, std::nullopt}, // a second number in the field
    {"  1  +7", 0, 6, std::nullopt}, // its sign in the field, its digit beyond
    {"  7\t ", 0, 5, 7},
    {"12", 1, 3, 2}, // clipped at the end of the line
    {"2147483647", 0, 10, INT_MAX},
    {"-2147483648", 0, 11, INT_MIN},
    {"00000000000000000042", 0, 20, 42},
    {"2147483648", 0, 10, std::nullopt},
    {"-2147483649", 0, 11, std::nullopt},
    {"99999999999999999999", 0, 20, std::nullopt},
    {"  4", 0, 2, std::nullopt}, // the digit lies outside the field
    {"   ", 0, 3, std::nullopt},
    {"", 0, 3, std::nullopt},
    {"12", 2, 3, std::nullopt},
    {"12", 50, 3, std::nullopt},
    {"12", 0, 0, std::nullopt},
    {"-", 0, 1, std::nullopt},
    {"+ 5", 0, 3, std::nullopt},
    {"+-5", 0, 3, std::nullopt},
    {"--5", 0, 3, std::nullopt},
    {"abc", 0, 3, std::nullopt},
    {"x12", 0, 3, std::nullopt},
};

// Every case is read as a field of a line of numbers; those that read only
// beside a label fail there.
TEST(FieldReader, Int) {
    for (const IntCase& c : kIntCases) {
        const bool reads = c.expected.has_value() && c.reads != kWithLabel;
        const int expected = reads ? *c.expected : -999;
        int value = -999;
        const bool ok = ReadIntField(c.line, c.column, c.width, value);
        SCOPED_TRACE("'" + c.line + "' at " + std::to_string(c.column) + " width " + std::to_string(c.width));
        EXPECT_EQ(ok, reads);
        EXPECT_EQ(value, expected); // untouched on failure
    }
}

struct RealCase {
    std::string line;
    std::size_t column;
    std::size_t width;
    std::optional<double> expected;
    Reads reads = kEither;
};

const RealCase kRealCases[] = {
    {"0.10000000D+01", 0, 14, 1.0},
    {"0.10000000d+01", 0, 14, 1.0},
    {"0.10000000E+01", 0, 14, 1.0},
    {"0.10000000e+01", 0, 14, 1.0},
    {"1.5D-3", 0, 6, 0.0015},
    {"1.5d3", 0, 5, 1500.0},
    {"   -2.5E+02", 0, 11, -250.0},
    {"\t+5", 0, 3, 5.0},
    {"5.", 0, 2, 5.0},
    {".5", 0, 2, 0.5},
    {"-.5", 0, 3, -0.5},
    {"7", 0, 1, 7.0},
    {"123.456789012", 0, 12, 123.45678901, kInNumbers}, // cut inside the fraction
    {"  0.22143053  CHARGE =  8.0", 0, 12, 0.22143053},
    {"1.2345678D+01-9.8765432D-02", 0, 13, 12.345678, kInNumbers}, // adjacent Fortran fields
    {"1.2345678D+01-9.8765432D-02", 13, 14, -0.098765432},
    // Malformed numbers: text after the number fails the field instead of
    // leaving its leading part.
    {"1.5D-3", 0, 4, std::nullopt}, // the exponent's digits lie outside the field
    {"1.5E", 0, 4, std::nullopt},
    {"1.5E+", 0, 5, std::nullopt},
    {"1.5D-x", 0, 6, std::nullopt},
    {"1.5Q3", 0, 5, std::nullopt},
    {"1.5 7", 0, 5, std::nullopt},
    {"1.5.7", 0, 5, std::nullopt},
    {"1.2.3", 0, 5, std::nullopt},
    {"1,5", 0, 3, std::nullopt},
    {"0x1p3", 0, 5, std::nullopt},
    {"1.#QNAN", 0, 7, std::nullopt},
    {"-1.#IND", 0, 7, std::nullopt},
    {"1.#INF", 0, 6, std::nullopt},
    {"1.0E+01E", 0, 8, std::nullopt},
    {"1.0-", 0, 4, std::nullopt},
    {"1.0+-5", 0, 6, std::nullopt},
    {"1.0 -100", 0, 8, std::nullopt},
    {"1.5 7", 0, 3, 1.5, kInNumbers}, // the rest lies outside the field: beside a label, a number there is cut
    {"-3.56748-981E04", 0, 15, std::nullopt},
    // A blank ends the number: what follows it in the field is the next
    // label, as in Gaussian's energy line, unless it is another number, as
    // where a shifted column puts two numbers into one field, or the
    // exponent of a number that a blank has split.
    {"    -74.965901217080 THE VIRIAL", 0, 24, -74.965901217080, kWithLabel},
    {"  135.840069049169 T", 0, 20, 135.840069049169, kWithLabel},
    {"   0.3 bohr ", 0, 12, 0.3, kWithLabel},
    {"  -0.5 a.u.", 0, 11, -0.5, kWithLabel},
    {"1.5 -x", 0, 6, 1.5, kWithLabel},
    {"1.5\t.", 0, 5, 1.5, kWithLabel},
    {"1.5 Dx", 0, 6, 1.5, kWithLabel},
    {"1.5 D", 0, 5, 1.5, kWithLabel},
    {"-1.0 ENERGY", 0, 11, -1.0, kWithLabel},
    {" -0.1002298 D-05", 0, 16, std::nullopt},
    {"1.5 E+01", 0, 8, std::nullopt},
    {"1.5 d05", 0, 7, std::nullopt},
    {"1.5 e-", 0, 6, std::nullopt},
    {"1.5  D+00  CHARGE", 0, 12, std::nullopt},
    {"1.5 D-05", 0, 5, std::nullopt}, // the letter in the field, its sign beyond
    {"0  0.2216648", 0, 12, std::nullopt},
    {"1.5 .5", 0, 6, std::nullopt},
    {"1.5  -.5", 0, 8, std::nullopt},
    {"2.0   -", 0, 7, 2.0, kWithLabel}, // a sign alone begins no number
    {"2.0    -1.5", 0, 8, std::nullopt}, // a sign that does, with its digits beyond the field
    {"2.0    +.5", 0, 8, std::nullopt},
    {"  2.5   ", 0, 8, 2.5},
    // Fortran writes an exponent beyond +-99 without its letter.
    {"0.1234567-100", 0, 13, 0.1234567e-100},
    {" 1.0-100", 0, 8, 1e-100},
    {"-0.25+101", 0, 9, -0.25e101},
    {"0.5+3", 0, 5, std::nullopt}, // a sign without its letter comes before three digits
    {"2.0-476898", 0, 10, std::nullopt}, // a sign in a digit's place
    {"2.00054-39", 0, 10, std::nullopt},
    {"1.999942+6", 0, 10, std::nullopt},
    {"-0.+3644562", 0, 11, std::nullopt},
    {"0.1234567-1000", 0, 14, std::nullopt},
    {"0.1234567-100", 0, 12, std::nullopt}, // its third digit beyond the field
    // Fortran's exponents of a double reach -324 and 309: beyond them a
    // sign has replaced a digit.
    {"0.4940656-323", 0, 13, 0.4940656e-323},
    {"0.1797693+309", 0, 13, 0.1797693e309},
    {"1.0-400", 0, 7, std::nullopt},
    {"-2.0103-822", 0, 11, std::nullopt},
    {"0.1000000+310", 0, 13, std::nullopt},
    {"0.1+400", 0, 7, std::nullopt},
    {"1.7976931348623157e308", 0, 22, 1.7976931348623157e308},
    {"4.9406564584124654e-324", 0, 23, 4.9406564584124654e-324},
    {"1e-400", 0, 6, 0.0}, // underflow reads as zero
    {"0." + std::string(400, '0') + "1", 0, 403, 0.0},
    {"1e400", 0, 5, std::nullopt},
    {"-1D+999", 0, 7, std::nullopt},
    {"1" + std::string(400, '0'), 0, 401, std::nullopt},
    {"0.0001e99999999999999999999", 0, 27, std::nullopt},
    {"0.1e-99999999999999999999", 0, 25, 0.0},
    {".", 0, 1, std::nullopt},
    {"-", 0, 1, std::nullopt},
    {"+.", 0, 2, std::nullopt},
    {"+-1.0", 0, 5, std::nullopt},
    {"e5", 0, 2, std::nullopt},
    {"D+01", 0, 4, std::nullopt},
    {"inf", 0, 3, std::nullopt},
    {"nan", 0, 3, std::nullopt},
    {"abc", 0, 3, std::nullopt},
    {"", 0, 12, std::nullopt},
    {"            ", 0, 12, std::nullopt},
    {"   1.25", 0, 3, std::nullopt}, // the number starts after the field
    {"1.0", 3, 12, std::nullopt},
    {"1.0", 40, 12, std::nullopt},
};

// Every case is read as a field of a line of numbers, where those that read
// only beside a label fail, and those read as a named number, where they
// give the same value.
TEST(FieldReader, Real) {
    for (const RealCase& c : kRealCases) {
        for (const bool named : {false, true}) {
            if (named && c.reads != kWithLabel) continue;
            const bool reads = c.expected.has_value() && (named || c.reads != kWithLabel);
            const double expected = reads ? *c.expected : -999.0;
            double value = -999.0;
            const bool ok = named ? zel::ReadNamedReal(c.line, c.column, c.width, value)
                                  : ReadRealField(c.line, c.column, c.width, value);
            SCOPED_TRACE("'" + c.line.substr(0, 40) + "' at " + std::to_string(c.column) + " width " +
                         std::to_string(c.width) + (named ? ", named" : ", numbers only"));
            EXPECT_EQ(ok, reads);
            EXPECT_EQ(value, expected); // exact: both sides are correctly rounded
        }
    }
}

template <class T> struct EdgeCase {
    std::string line;
    std::size_t column, width;
    FieldRest rest;
    std::optional<T> expected;
};

template <class T, std::size_t N>
void ExpectEdges(const EdgeCase<T> (&cases)[N],
                 bool (*read)(std::string_view, std::size_t, std::size_t, T&, FieldRest)) {
    for (const EdgeCase<T>& c : cases) {
        SCOPED_TRACE("'" + c.line + "' at " + std::to_string(c.column) + " width " + std::to_string(c.width) +
                     " rest " + std::to_string(static_cast<int>(c.rest)));
        T value = -999;
        EXPECT_EQ(read(c.line, c.column, c.width, value, c.rest), c.expected.has_value());
        EXPECT_EQ(value, c.expected.value_or(-999));
    }
}

// What stands beyond a field, where a shifted column cuts a number: the
// next number may touch a number of a line of numbers, and no number begins
// before its field.
TEST(FieldReader, NumbersCutAtTheEdgesOfTheirFields) {
    constexpr FieldRest kNothing = FieldRest::kNothing;
    constexpr FieldRest kBlank = FieldRest::kBlank;
    const EdgeCase<double> reals[] = {
        {"0.00000000100.15548504", 0, 10, kBlank, 0.0}, // coordinates that touch
        {"0.00000000100.15548504", 10, 12, kBlank, 100.15548504},
        {"0.00000000100.15548504", 11, 11, kBlank, std::nullopt}, // a blank lost before them
        {"0.00000000 00.15548504", 11, 11, kBlank, 0.15548504},
        {"   2.0000069", 0, 11, kBlank, 2.000006},
        {"   62.41641 8", 0, 12, kBlank, 62.41641},
        {"= -26.09321253", 3, 11, kBlank, std::nullopt}, // its sign before the field
        {"= -26.09321253", 6, 8, kBlank, std::nullopt},  // its point before the field
        {"1.0D+00 .5", 8, 2, kBlank, 0.5},
    };
    ExpectEdges(reals, &ReadRealField);
    const EdgeCase<int> ints[] = {
        {"110111111111", 3, 3, kNothing, 111}, // indices that touch
        {"110011111", 3, 3, kNothing, std::nullopt}, // "011": a digit lost before it
        {"  8 88", 0, 3, kNothing, 8},
        {" 8  88", 0, 3, kNothing, std::nullopt}, // not right-aligned: a digit lost after it
        {" 8  88", 0, 3, kBlank, 8},
        {" 87 8 88", 3, 3, kNothing, std::nullopt},
        {"11111", 3, 3, kNothing, std::nullopt}, // a last field cut short by the line's end
        {"11111", 3, 3, kBlank, 11},
        {"GTO   50 MOL", 4, 3, kBlank, 5},
        {"-26", 1, 2, kNothing, std::nullopt},
    };
    ExpectEdges(ints, &ReadIntField);
}

// A named number is the one that stands in its field's columns, read whole:
// from before the field, after a label's '=' or a blank, to beyond it, where
// a wider format put it. Another character touching it, a second number or
// an exponent after its blanks, and a field without a number fail.
TEST(FieldReader, NamedNumbersAreReadWholeWhereTheyStand) {
    constexpr std::size_t npos = std::string_view::npos;
    const struct {
        std::string line;
        std::size_t column, width;
        std::size_t next;
        std::optional<double> expected;
        std::size_t end = 0; // the column after the number, where it reads
    } reals[] = {
        {"ORB. ENERGY =-104.83561248", 14, 12, npos, -104.83561248, 26}, // its sign before the field
        {"ORB. ENERGY = -104.83561248", 14, 12, npos, -104.83561248, 27}, // one column past it
        {"= -26.09321253", 3, 11, npos, -26.09321253, 14},
        {"   2.0000069", 0, 11, npos, 2.0000069, 12},
        {"  2.5E+01", 0, 6, npos, 25.0, 9},
        {"  2.5-100", 0, 5, npos, 2.5e-100, 9},
        {"    -74.965901217080 THE VIRIAL", 0, 20, npos, -74.965901217080, 20}, // a label after a blank
        {"  14 MOL ORBITALS     96", 0, 4, npos, 14.0, 4},
        {"VIRIAL(-V/T)=2.0", 12, 4, npos, 2.0, 16},
        {"  2.5 ", 0, 5, npos, 2.5, 5},
        {"= -26.09321253", 2, 12, npos, -26.09321253, 14},
        // A label's '=' moved into the field by the number before it.
        {"OCC NO  = 1.5", 8, 5, npos, 1.5, 13},
        // The next field's own number may follow, reaching into that field.
        {"  1.5   -0.5", 0, 6, 8, 1.5, 5},
        {"  1.5   -0.5", 0, 6, 11, 1.5, 5},
        {"  1.5   -0.5", 0, 6, 12, std::nullopt},
        {"  1.5   -0.5", 0, 6, npos, std::nullopt},
        {"   62.41641 8", 0, 12, npos, std::nullopt},
        // Cut by another character, split by a blank, or not there.
        {"0.00000000100.15548504", 0, 10, npos, std::nullopt},
        {"  1.99965D469", 0, 12, npos, std::nullopt},
        {"  2.5.", 0, 5, npos, std::nullopt},
        {"  2.5-", 0, 5, npos, std::nullopt},
        {"  2.0000000ORB. ENERGY", 0, 11, npos, std::nullopt},
        {"  2.000006X", 0, 10, npos, std::nullopt},
        {"  X2.000006", 0, 10, npos, std::nullopt},
        {"  1.5   D+00", 0, 6, npos, std::nullopt},
        {"1.2345678D+01-9.8765432D-02", 13, 14, npos, std::nullopt}, // named numbers do not touch
        {"(CENTRE  1)", 8, 2, npos, std::nullopt}, // ')' is no label's end here
        {"  energy    ", 0, 12, npos, std::nullopt},
        {"   00000736", 0, 11, npos, std::nullopt}, // a point a digit has replaced
        {"  -04.984676", 0, 12, npos, std::nullopt}, // a sign a digit has replaced
        {"   0.0000736", 0, 12, npos, 0.0000736, 12},
        {"  =  ", 0, 5, npos, std::nullopt},
        {"", 0, 5, npos, std::nullopt},
    };
    for (const auto& c : reals) {
        SCOPED_TRACE("'" + c.line + "' at " + std::to_string(c.column));
        double value = -999.0;
        std::size_t end = 0;
        EXPECT_EQ(zel::ReadNamedReal(c.line, c.column, c.width, value, {c.next, "=", &end}), c.expected.has_value());
        EXPECT_EQ(value, c.expected.value_or(-999.0));
        EXPECT_EQ(end, c.end);
    }
    const struct {
        std::string line;
        std::size_t column, width;
        std::string_view touching;
        std::optional<int> expected;
    } ints[] = {
        {"GTO   50 MOL", 4, 3, "=", 50}, // widened past its field
        {"GTO  50 MOL", 4, 3, "=", 50},
        {"GAUSSIAN           1000 MOL", 20, 3, "=", 1000}, // filling its field leftwards
        {"-26", 1, 2, "=", -26},
        {"(CENTRE100)", 7, 3, "E)", 100},
        {"(CENTRE 100)", 8, 3, "E)", 100},
        {"(CENTRE100)", 7, 3, "=", std::nullopt},
        {"(CENTRE1 )", 7, 3, "E)", std::nullopt}, // not reaching the field's last column
        {"  1.5", 2, 3, "=", std::nullopt},
        {"99999999999", 0, 11, "=", std::nullopt},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE("'" + c.line + "' at " + std::to_string(c.column));
        int value = -999;
        EXPECT_EQ(zel::ReadNamedInt(c.line, c.column, c.width, value, {npos, c.touching}), c.expected.has_value());
        EXPECT_EQ(value, c.expected.value_or(-999));
    }
}

TEST(FieldReader, RealKeepsTheSignOfZero) {
    const char* negativeZeros[] = {"-0.0", "-0D+00", "-1e-400"};
    for (const char* text : negativeZeros) {
        double value = 1.0;
        ASSERT_TRUE(ReadRealField(text, 0, 10, value)) << text;
        EXPECT_EQ(value, 0.0) << text;
        EXPECT_TRUE(std::signbit(value)) << text;
    }
    double value = -1.0;
    ASSERT_TRUE(ReadRealField("+0.0", 0, 4, value));
    EXPECT_FALSE(std::signbit(value));
}

TEST(FieldReader, Trim) {
    EXPECT_EQ(zel::Trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(zel::Trim("\v\fx\f\v"), "x");
    EXPECT_EQ(zel::Trim("x"), "x");
    EXPECT_EQ(zel::Trim(" \t\r\n\v\f"), "");
    EXPECT_EQ(zel::Trim(""), "");
}

} // namespace
