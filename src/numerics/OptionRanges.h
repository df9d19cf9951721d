#pragma once
// The ranges the dialogs accept for the option records (Options.h) and for the
// settings of the basin and surface integrations. The dialogs check their
// fields against them, and loading a document holds the options it stores,
// and the settings it stores with integration results, to the same ranges:
// beyond them the integrations evaluate the field as far out as a radius of
// 1e300 asks, and the records print such a number with %f as a line of
// hundreds of digits.

template <class T> struct CRange {
    T Low;
    T High;
    // Any number, not only a T: 360.5 lies outside 0 to 360 degrees. False
    // for NaN.
    template <class U> constexpr bool Contains(U value) const { return value >= Low && value <= High; }
};

// Integrated properties stand far below this: the atom's record squares and
// sums them (the magnitude of the electric field, the trace and the
// localization indices over every pair of orbitals), which stays finite
// below it.
inline constexpr double kMaxIntegral = 1e100;

// The CPU seconds a result stores: no job runs for a century.
inline constexpr CRange<double> kJobSeconds{0.0, 100 * 365.25 * 24 * 3600.0};

namespace OptionRange {

// Linear algebra.
inline constexpr CRange<int> kMaxQLIterations{1, 999999};
inline constexpr CRange<double> kPivotThreshold{0.0, 1.0};

// Critical points.
inline constexpr CRange<double> kMinDistance{0.0, 10.0};
inline constexpr CRange<double> kNewtonTolerance{0.0, 999999.0}; // step and gradient
inline constexpr CRange<int> kMaxIterations{0, 999999};
inline constexpr CRange<double> kStepFactor{0.0, 10.0};

// Basin integration options.
inline constexpr CRange<double> kBasinAccuracy{0.0, 1.0}; // absolute and relative
inline constexpr CRange<double> kSphereRadius{0.0, 100.0};
inline constexpr CRange<double> kBasinStopS{0.0, 1e11};
inline constexpr CRange<int> kMaxIntersections{1, 3};
inline constexpr CRange<double> kStopR{0.0, 100.0};
inline constexpr CRange<double> kRayStep{0.0, 100.0};

// Surface integration options; the circle radius is also the range of the
// surface integration dialog's own radius.
inline constexpr CRange<double> kSurfaceAccuracy{0.0, 1.0}; // absolute and relative
inline constexpr CRange<double> kCircleRadius{0.0, 10.0};
inline constexpr CRange<double> kSurfaceStopS{0.0, 999999999999.0};

// The basin and surface integration dialogs (borders in whole degrees).
inline constexpr CRange<int> kThetaBorder{0, 180};
inline constexpr CRange<int> kPhiLower{0, 360};
inline constexpr CRange<int> kPhiUpper{0, 720};
inline constexpr CRange<double> kBetaRadius{0.1, 24.0};
// The factor counts the wedges of a symmetric molecule that one integration
// stands for (360 for a window of one degree, 2 pi for a single phi). It
// multiplies every stored integral, which must stay below kMaxIntegral for
// the document to open again: a factor of 1e100 made a document that
// saved but did not open.
inline constexpr CRange<double> kSymmetryFactor{-1e6, 1e6};

} // namespace OptionRange
