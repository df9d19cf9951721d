#pragma once
// The numbers a wavefunction may hold, from a *.wfn file or a document alike,
// with the reader's message for each field. The bounds lie far beyond any
// real wavefunction and keep every field finite: within them the primitives
// and their derivatives up to the fourth order (powers of the exponent up to
// the fourth times powers of the distance up to the eighth, the exponential
// taking over beyond) stay below about 1e26 at any distance, so that the
// density, its derivatives and the orbital sums of the integrands, squared
// coefficients times occupations times as many terms as the counts allow,
// stay below about 1e160. Every predicate is false for NaN.
struct CWfnLimits {
    // Nuclei, bohr: a tenth of the bound of the points found in the field.
    static constexpr double kMaxCoordinate = 1e14;
    static constexpr double kMaxCharge = 1e3;
    static constexpr double kMinExponent = 1e-12; // decays within a million bohr
    static constexpr double kMaxExponent = 1e12;
    static constexpr double kMaxCoefficient = 1e30;
    static constexpr double kMaxOccupation = 1e3;
    static constexpr double kMaxOrbitalEnergy = 1e6; // hartree
    // In absolute value: the ratio is near 2, but the integrands only need
    // -2 (1 - virial) / virial and (1 - virial) to stay far from overflow.
    static constexpr double kMinVirial = 1e-100;
    static constexpr double kMaxVirial = 1e100;

    // Points found in the field (critical points, path points, envelope
    // points), bohr, as a plot's coordinates: the field underflows to 0
    // within 3e7 bohr of the nuclei (the smallest exponent), so every point
    // where it does not lies well within this.
    static constexpr double kMaxPointCoordinate = 1e15;

    static bool Within(double v, double limit) { return v >= -limit && v <= limit; }
    static bool IsPoint(double x, double y, double z) {
        return Within(x, kMaxPointCoordinate) && Within(y, kMaxPointCoordinate) && Within(z, kMaxPointCoordinate);
    }
    static bool IsCoordinate(double v) { return Within(v, kMaxCoordinate); }
    static bool IsCharge(double v) { return Within(v, kMaxCharge); }
    static bool IsExponent(double v) { return v >= kMinExponent && v <= kMaxExponent; }
    static bool IsCoefficient(double v) { return Within(v, kMaxCoefficient); }
    static bool IsOccupation(double v) { return Within(v, kMaxOccupation); }
    static bool IsOrbitalEnergy(double v) { return Within(v, kMaxOrbitalEnergy); }
    static bool IsVirial(double v) { return Within(v, kMaxVirial) && (v >= kMinVirial || v <= -kMinVirial); }

    static constexpr const char* kBadX = "Error in nuclear x-coordinate";
    static constexpr const char* kBadY = "Error in nuclear y-coordinate";
    static constexpr const char* kBadZ = "Error in nuclear z-coordinate";
    static constexpr const char* kBadCharge = "Error in nuclear charge";
    static constexpr const char* kBadExponent = "Error in Exponent";
    static constexpr const char* kBadOccupation = "Error in PO-value";
    static constexpr const char* kBadEnergy = "Error in EORB-value";
    static constexpr const char* kBadCoefficient = "Error in CO-value";
    static constexpr const char* kBadVirial = "Error in virial";
};

class CWavefunction;

// The first number of the wavefunction's records outside CWfnLimits, in the
// order of a *.wfn file (nuclei, exponents, orbitals, virial), as the reader's
// message for its field; null when every number is inside or there are no
// records.
const char* CheckWavefunctionValues(const CWavefunction& wavefunction);
