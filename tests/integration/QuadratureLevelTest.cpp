#include <gtest/gtest.h>

#include <cmath>

#include "integration/Quadrature.h"

namespace {

// y' = (1 + 10 t e^(-t)) and its square root beside it, integrated over [0, 3]
// and back: the integrals rise from nothing, as a level's do.
struct SIntegrand {
    long calls = 0;
    int operator()(double t, const double*, double* d) {
        ++calls;
        d[0] = 1.0 + 10.0 * t * std::exp(-t);
        d[1] = std::sqrt(d[0]);
        return 0;
    }
};

double Exact(double a, double b) {
    // The antiderivative of 1 + 10 t e^(-t).
    const auto F = [](double t) { return t - 10.0 * (t + 1.0) * std::exp(-t); };
    return F(b) - F(a);
}

} // namespace

// Started from the estimate of its integral, a level meets the same
// tolerance as started from zero, in either direction, and the solver no
// longer creeps up from tiny steps.
TEST(QuadratureLevel, FromAnEstimateMeetsTheToleranceWithFewerEvaluations) {
    struct Case {
        double from, to;
    };
    for (const Case& c : {Case{0.0, 3.0}, Case{3.0, 0.0}}) {
        long calls[2] = {0, 0};
        for (int start = 0; start < 2; ++start) {
            CQuadratureLevel level(2);
            SIntegrand integrand;
            const COdeSolver::Rhs rhs = [&integrand](double t, const double* y, double* d) {
                return integrand(t, y, d);
            };
            double y[2] = {0.0, 0.0};
            ASSERT_TRUE(level.Run(rhs, c.from, c.to, 1e-8, 1e-8, y,
                                  start ? CQuadratureLevel::kFromEstimate : CQuadratureLevel::kFromZero));
            // The local tolerances add up over the steps.
            const double exact = Exact(c.from, c.to);
            EXPECT_NEAR(y[0], exact, 3e-7 * std::fabs(exact)) << c.from << " to " << c.to << ", start " << start;
            calls[start] = integrand.calls;
        }
        EXPECT_LT(calls[1], calls[0]) << c.from << " to " << c.to;
    }
}

// A right-hand side that fails at the start ends the run there, without a
// solver failure to report: the right-hand side has reported its own.
TEST(QuadratureLevel, AFailureAtTheStartOfTheEstimateEndsTheRun) {
    CQuadratureLevel level(1);
    long calls = 0;
    const COdeSolver::Rhs rhs = [&calls](double, const double*, double* d) {
        ++calls;
        d[0] = 0.0;
        return -1;
    };
    double y = 5.0;
    EXPECT_FALSE(level.Run(rhs, 0.0, 1.0, 1e-6, 1e-6, &y, CQuadratureLevel::kFromEstimate));
    EXPECT_FALSE(level.SolverFailed());
    EXPECT_EQ(level.Reached(), 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(calls, 1);
}
