#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "numerics/NodeQuadrature.h"
#include "numerics/OdeSolver.h"

namespace {

// Nodes from a to b with steps that vary by up to `ratio` from one to the next.
std::vector<double> UnevenNodes(double a, double b, int count, double ratio, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> factor(1.0 / ratio, ratio);
    std::vector<double> steps(static_cast<std::size_t>(count - 1));
    double h = 1.0, total = 0.0;
    for (double& step : steps) {
        h *= factor(random);
        step = h;
        total += h;
    }
    std::vector<double> nodes{a};
    for (double step : steps)
        nodes.push_back(nodes.back() + step * (b - a) / total);
    nodes.back() = b;
    return nodes;
}

// The integrals of f's n values over the nodes.
template <class F> std::vector<double> Integrate(const std::vector<double>& nodes, int n, F f) {
    CNodeQuadrature quadrature;
    quadrature.Start(n);
    std::vector<double> values(static_cast<std::size_t>(n));
    for (double t : nodes) {
        f(t, values.data());
        quadrature.Add(t, values.data());
    }
    std::vector<double> out(static_cast<std::size_t>(n));
    quadrature.Total(out.data());
    return out;
}

} // namespace

// The rule is interpolatory on six nodes: polynomials up to the fifth degree
// come out exact on any spacing and with any number of nodes that carries
// their degree, also where the nodes are too few for a full stencil.
TEST(NodeQuadrature, PolynomialsUpToTheFifthDegreeAreExact) {
    for (int count : {2, 3, 4, 6, 7, 40}) {
        const std::vector<double> nodes = UnevenNodes(-0.5, 1.7, count, 1.3, 7u + count);
        const int degree = std::min(count - 1, 5);
        const std::vector<double> got = Integrate(nodes, degree + 1, [degree](double t, double* v) {
            for (int k = 0; k <= degree; ++k)
                v[k] = std::pow(t, k);
        });
        for (int k = 0; k <= degree; ++k) {
            const double exact = (std::pow(1.7, k + 1) - std::pow(-0.5, k + 1)) / (k + 1);
            EXPECT_NEAR(got[static_cast<std::size_t>(k)], exact, 1e-13 * std::max(1.0, std::fabs(exact)))
                << count << " nodes, degree " << k;
        }
    }
}

// A smooth integrand converges at the interpolant's order: e^t over 0..3 on
// 60 uneven nodes to 1e-9, and the error falls by about 2^6 when the steps
// halve.
TEST(NodeQuadrature, SmoothIntegrandsConvergeAtTheSixthOrder) {
    double previous = 0.0;
    for (int count : {31, 61, 121}) {
        std::vector<double> nodes;
        for (int i = 0; i < count; ++i) {
            const double u = static_cast<double>(i) / (count - 1);
            nodes.push_back(3.0 * (u + 0.05 * std::sin(6.0 * u)));
        }
        const double exact = std::exp(nodes.back()) - 1.0;
        const double error =
            std::fabs(Integrate(nodes, 1, [](double t, double* v) { v[0] = std::exp(t); })[0] - exact);
        if (count == 61) {
            EXPECT_LT(error, 1e-9 * exact);
        }
        if (previous > 0.0) {
            EXPECT_GT(previous / error, 40.0) << count;
        }
        previous = error;
    }
}

// All integrals share the weights, so a sum of integrands integrates to the
// sum of their integrals to rounding; and a tiny step beside huge ones (an
// ODE solver's first step, or its steps at a stall) still integrates a
// constant exactly.
TEST(NodeQuadrature, SharedWeightsKeepIdentitiesAndUnevenStepsKeepConstants) {
    std::vector<double> nodes{0.0, 1e-9, 2e-9, 1e-3, 0.1, 0.2, 1.0, 5.0, 5.0 + 1e-6, 6.0, 9.0, 20.0};
    const std::vector<double> got = Integrate(nodes, 3, [](double t, double* v) {
        v[0] = std::exp(-t);
        v[1] = 1.0 / (1.0 + t * t);
        v[2] = v[0] + v[1];
    });
    EXPECT_NEAR(got[2], got[0] + got[1], 1e-15 * got[2]);
    const std::vector<double> constant = Integrate(nodes, 1, [](double, double* v) { v[0] = 2.5; });
    EXPECT_NEAR(constant[0], 50.0, 1e-12);
}

// The solver's accepted steps as nodes: integrating y' = -y step by step and
// the integrand y on its steps gives the integral 1 - e^-t to the solver's
// tolerance.
TEST(NodeQuadrature, OnTheStepsOfTheOdeSolver) {
    COdeSolver solver(1);
    ASSERT_EQ(solver.SetMaxOrder(5), COdeSolver::Status::Success);
    const double y0 = 1.0, absTol = 1e-12;
    ASSERT_EQ(solver.Init(
                  [](double, const double* y, double* d) {
                      d[0] = -y[0];
                      return 0;
                  },
                  0.0, &y0, 1e-10, &absTol),
              COdeSolver::Status::Success);
    CNodeQuadrature quadrature;
    quadrature.Start(1);
    quadrature.Add(0.0, &y0);
    double t = 0.0, y = y0;
    int steps = 0;
    while (t < 8.0 && steps < 10000) {
        ASSERT_EQ(solver.Step(8.0, t, &y), COdeSolver::Status::Success);
        ASSERT_LE(t, 8.0);
        quadrature.Add(t, &y);
        ++steps;
    }
    EXPECT_EQ(t, 8.0);
    double integral = 0.0;
    quadrature.Total(&integral);
    EXPECT_NEAR(integral, 1.0 - std::exp(-8.0), 1e-9);
    EXPECT_EQ(quadrature.Nodes(), steps + 1);
}

// Tabulated values integrated between any two points within the nodes, by the
// same rule: polynomials up to the fifth degree exactly, with the intervals
// that the ends cut integrated over their parts, either way; nodes out of
// order or short of an end are refused.
TEST(TabulatedQuadrature, PolynomialsAreExactBetweenAnyPointsWithinTheNodes) {
    const std::vector<double> nodes = UnevenNodes(-0.5, 1.7, 13, 1.3, 11u);
    std::vector<double> values;
    for (double t : nodes)
        for (int k = 0; k <= 5; ++k)
            values.push_back(std::pow(t, k));
    for (const auto& [a, b] : {std::pair{-0.5, 1.7}, std::pair{-0.31, 1.2}, std::pair{1.2, -0.31},
                               std::pair{0.4, 0.41}}) {
        std::vector<double> got(6);
        ASSERT_TRUE(IntegrateTabulated(nodes, values, 6, a, b, got.data()));
        for (int k = 0; k <= 5; ++k) {
            const double exact = (std::pow(b, k + 1) - std::pow(a, k + 1)) / (k + 1);
            EXPECT_NEAR(got[static_cast<std::size_t>(k)], exact, 1e-13) << a << " " << b << " degree " << k;
        }
    }
    double out[6] = {1.0};
    EXPECT_FALSE(IntegrateTabulated(nodes, values, 6, -0.6, 1.0, out));
    EXPECT_EQ(out[0], 0.0);
    std::vector<double> swapped = nodes;
    std::swap(swapped[3], swapped[4]);
    EXPECT_FALSE(IntegrateTabulated(swapped, values, 6, 0.0, 1.0, out));
}
