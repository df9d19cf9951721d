#pragma once
// Integrals of tabulated values on nodes that arrive one at a time in
// increasing order at any spacing, such as the accepted steps of an ODE
// solver: each interval between two nodes is integrated by the polynomial
// through up to six nodes about it (its two ends, two before and two after
// where there are), so that the rule gains the interpolant's order on the
// smooth values of a solution, whatever the steps. Many integrals share the
// nodes and the weights, so that linear identities among the integrands hold
// among the integrals to rounding. Only the last six nodes are kept; each
// node's values are added once, with the sum of its weights, when no further
// interval can use it.

#include <vector>

class CNodeQuadrature {
public:
    static constexpr int kStencil = 6;

    // n >= 1 integrals; forgets every node.
    void Start(int n);
    // The next node: t beyond the last node's, scale times f the n values
    // there.
    void Add(double t, const double* f, double scale = 1.0);
    // The n integrals from the first node to the last (0 with fewer than two).
    void Total(double* out) const;
    long Nodes() const { return m_count; }

private:
    // Adds h times the weights of interval k (node k to node k + 1), by the
    // stencil of nodes first .. last, to the nodes' weights in `weights`
    // (indexed as the rows).
    void AddInterval(long k, long first, long last, double* weights) const;
    // Adds the node's values, times weight, to sum.
    void AddNode(long node, double weight, double* sum) const;

    int m_n = 0;
    long m_count = 0;
    long m_committed = 0; // intervals 0 .. m_committed - 1 are in the weights
    long m_added = 0;     // nodes 0 .. m_added - 1 are in m_sum
    double m_t[kStencil] = {};
    double m_weight[kStencil] = {}; // the committed intervals' weights of the nodes kept
    std::vector<double> m_f;        // kStencil rows of n values, node i in row i % kStencil
    std::vector<double> m_sum;      // the nodes added
};

// The n integrals from a to b (either way; both within the nodes' range) of
// values tabulated at nodes t (increasing), node i's in f[i * n .. i * n +
// n - 1]: each interval by the polynomial through up to six nodes about it
// (its ends and two before and three after, shifted inwards at the ends of
// the table), as CNodeQuadrature integrates, an interval that a or b cuts
// over its part. false (out zero) where the nodes do not increase or do not
// reach from a to b.
bool IntegrateTabulated(const std::vector<double>& t, const std::vector<double>& f, int n, double a, double b,
                        double* out);
