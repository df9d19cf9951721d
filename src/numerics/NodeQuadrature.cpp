#include "numerics/NodeQuadrature.h"

#include <algorithm>
#include <cmath>

namespace {

// The weights w (count of them) with sum_j w_j u_j^i = (hi^(i + 1) - lo^(i +
// 1)) / (i + 1), i < count: the integral over lo..hi (0..1 when not given) of
// the polynomial through the values at u, which is sum_j w_j f_j with w_j the
// integral of the Lagrange polynomial of node j. Each is the node polynomial
// P(x) = prod_k (x - u_k) divided by (x - u_j) (synthetic division) and by
// P'(u_j), integrated term by term: a few dozen operations per weight where
// solving the moment system took a hundred. false when two nodes coincide.
bool InterpolatoryWeights(const double* u, int count, double* w, double lo = 0.0, double hi = 1.0) {
    // hi^i - lo^i, i = 1 .. count: exactly 1 over 0..1.
    double power[CNodeQuadrature::kStencil + 1] = {};
    double hp = 1.0, lp = 1.0;
    for (int i = 1; i <= count; ++i) {
        hp *= hi;
        lp *= lo;
        power[i] = hp - lp;
    }
    // P's coefficients, c[i] of x^i.
    double c[CNodeQuadrature::kStencil + 1] = {1.0};
    for (int k = 0; k < count; ++k) {
        c[k + 1] = c[k];
        for (int i = k; i > 0; --i)
            c[i] = c[i - 1] - u[k] * c[i];
        c[0] *= -u[k];
    }
    for (int j = 0; j < count; ++j) {
        // The quotient's coefficients from the top, q[count - 1] = 1.
        double q = c[count];
        double integral = q * power[count] / count;
        for (int i = count - 1; i >= 1; --i) {
            q = c[i] + u[j] * q;
            integral += q * power[i] / i;
        }
        double derivative = 1.0;
        for (int k = 0; k < count; ++k)
            if (k != j) derivative *= u[j] - u[k];
        if (!(derivative != 0.0)) return false;
        w[j] = integral / derivative;
        if (!std::isfinite(w[j])) return false;
    }
    return true;
}

// Weights whose absolute sum stays below this (the end intervals of even
// steps take 2.35) keep the rule's rounding and
// noise near those of the values; beyond it (nodes far apart against the
// interval's own length) the farthest node is left out.
constexpr double kLargestWeightSum = 4.0;

// The weights of the nodes u (count of them, in increasing order, about an
// interval 0..1 between nodes ends0 and ends1) for lo..hi within it: the interpolatory
// weights of all of them where their absolute sum, against hi - lo, stays
// below kLargestWeightSum; otherwise the farthest from the interval goes,
// until it does (two nodes: the trapezoid over the part). nodes follows the
// nodes left, whose count is returned.
int TameWeights(double* u, long* nodes, int count, long ends0, long ends1, double lo, double hi, double* w) {
    while (true) {
        double total = 0.0;
        const bool ok = count <= 2 || InterpolatoryWeights(u, count, w, lo, hi);
        if (count <= 2) {
            // u holds exactly the interval's ends here: the line through them.
            const double a = hi - lo, m = 0.5 * (hi * hi - lo * lo);
            w[0] = a - m;
            w[1] = m;
        }
        for (int j = 0; ok && j < count; ++j)
            total += std::fabs(w[j]);
        if (ok && total <= kLargestWeightSum * (hi - lo)) return count;
        int far = -1;
        for (int j = 0; j < count; ++j) {
            if (nodes[j] == ends0 || nodes[j] == ends1) continue;
            if (far < 0 || std::fabs(u[j] - 0.5) > std::fabs(u[far] - 0.5)) far = j;
        }
        for (int j = far; j + 1 < count; ++j) {
            nodes[j] = nodes[j + 1];
            u[j] = u[j + 1];
        }
        --count;
    }
}

} // namespace

bool IntegrateTabulated(const std::vector<double>& t, const std::vector<double>& f, int n, double a, double b,
                        double* out) {
    const long count = static_cast<long>(t.size());
    std::fill(out, out + std::max(n, 0), 0.0);
    if (n < 1 || count < 2 || f.size() != static_cast<std::size_t>(count) * static_cast<std::size_t>(n)) return false;
    const double sign = b < a ? -1.0 : 1.0;
    if (b < a) std::swap(a, b);
    for (long i = 0; i + 1 < count; ++i)
        if (!(t[static_cast<std::size_t>(i)] < t[static_cast<std::size_t>(i + 1)])) return false;
    if (!(t.front() <= a && b <= t.back())) return false;
    constexpr long stencil = CNodeQuadrature::kStencil, before = (stencil - 2) / 2;
    for (long k = 0; k + 1 < count; ++k) {
        const double x0 = t[static_cast<std::size_t>(k)], x1 = t[static_cast<std::size_t>(k + 1)];
        const double from = std::max(a, x0), to = std::min(b, x1);
        if (!(from < to)) continue;
        const double h = x1 - x0;
        // The interval's ends and the nodes about them, shifted inwards at
        // the ends of the table.
        const long first = std::max(0L, std::min(k - before, count - stencil));
        const long last = std::min(count - 1, first + stencil - 1);
        long nodes[CNodeQuadrature::kStencil];
        double u[CNodeQuadrature::kStencil], w[CNodeQuadrature::kStencil];
        int m = 0;
        for (long i = first; i <= last; ++i) {
            nodes[m] = i;
            u[m] = (t[static_cast<std::size_t>(i)] - x0) / h;
            ++m;
        }
        m = TameWeights(u, nodes, m, k, k + 1, (from - x0) / h, (to - x0) / h, w);
        for (int j = 0; j < m; ++j) {
            const double* row = f.data() + static_cast<std::size_t>(nodes[j]) * static_cast<std::size_t>(n);
            for (int i = 0; i < n; ++i)
                out[i] += sign * h * w[j] * row[i];
        }
    }
    return true;
}

void CNodeQuadrature::Start(int n) {
    m_n = std::max(n, 1);
    m_count = 0;
    m_committed = 0;
    m_added = 0;
    std::fill(std::begin(m_weight), std::end(m_weight), 0.0);
    m_f.assign(static_cast<std::size_t>(kStencil) * static_cast<std::size_t>(m_n), 0.0);
    m_sum.assign(static_cast<std::size_t>(m_n), 0.0);
}

void CNodeQuadrature::AddNode(long node, double weight, double* sum) const {
    const double* __restrict f =
        m_f.data() + static_cast<std::size_t>(node % kStencil) * static_cast<std::size_t>(m_n);
    double* __restrict out = sum;
    for (int i = 0; i < m_n; ++i)
        out[i] += weight * f[i];
}

void CNodeQuadrature::Add(double t, const double* f, double scale) {
    // The row of the node that leaves the window: its weight is complete.
    const long row = m_count % kStencil;
    if (m_count >= kStencil) {
        AddNode(m_added, m_weight[row], m_sum.data());
        m_weight[row] = 0.0;
        ++m_added;
    }
    m_t[row] = t;
    double* __restrict to = m_f.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_n);
    const double* __restrict from = f;
    for (int i = 0; i < m_n; ++i)
        to[i] = scale * from[i];
    const long last = m_count++;
    // Interval k takes the nodes k - 2 .. k + 3 once they are all there.
    while (last >= kStencil - 1 && m_committed < last - 2) {
        const long k = m_committed;
        const long first = std::max(0L, std::min(k - 2, last - (kStencil - 1)));
        AddInterval(k, first, first + kStencil - 1, m_weight);
        ++m_committed;
    }
}

void CNodeQuadrature::Total(double* out) const {
    std::copy(m_sum.begin(), m_sum.end(), out);
    double weight[kStencil];
    std::copy(std::begin(m_weight), std::end(m_weight), weight);
    const long last = m_count - 1;
    const long first = std::max(0L, last - (kStencil - 1));
    for (long k = m_committed; k < last; ++k)
        AddInterval(k, first, last, weight);
    for (long node = m_added; node <= last; ++node)
        AddNode(node, weight[node % kStencil], out);
}

void CNodeQuadrature::AddInterval(long k, long first, long last, double* weights) const {
    const double a = m_t[k % kStencil], b = m_t[(k + 1) % kStencil];
    const double h = b - a;
    long nodes[kStencil];
    double u[kStencil], w[kStencil];
    int count = 0;
    for (long i = first; i <= last; ++i) {
        nodes[count] = i;
        u[count] = (m_t[i % kStencil] - a) / h;
        ++count;
    }
    // The interval's own ends always stay; the others go, farthest first,
    // until the weights are tame (two nodes: the trapezoid).
    count = TameWeights(u, nodes, count, k, k + 1, 0.0, 1.0, w);
    for (int j = 0; j < count; ++j)
        weights[nodes[j] % kStencil] += h * w[j];
}
