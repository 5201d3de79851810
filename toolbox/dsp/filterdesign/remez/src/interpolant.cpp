#include "interpolant.h"

#include "kernels.h"

namespace remez {

Interpolant::Interpolant(WorkMemory& memory, int records)
    : value(memory, records),
      weight(memory, records),
      x(memory, records),
      omega(memory, records),
      gridIndex(memory, records),
      position(memory, records),
      terms_(memory, 4 * std::size_t(records)) {}

void Interpolant::build(const ExtremalSet& set, WeightProducts& products, int terms) {
    count = 0;
    forced = 0;
    for (int j = 0; j < set.size; ++j) {
        const ExtremalRecord& r = set.current[j];
        if (r.flags & kExtRippleNode) continue;
        x[count] = r.x;
        omega[count] = r.omega;
        gridIndex[count] = r.index;
        position[count] = j;
        if (j < set.forcedCount) ++forced;
        ++count;
    }
    ascending = true;
    for (int k = forced + 1; k < count; ++k)
        if (gridIndex[k] <= gridIndex[k - 1]) ascending = false;
    products.compute(x.data(), position.data(), count, set.size, terms, weight.data());
    ++version;
}

int Interpolant::split(int at) const {
    int lo = forced, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (gridIndex[mid] < at)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The front sum runs over the forced nodes and the nodes below i in list
// order, the back sum over the nodes above i from the last node down; the
// two sums are accumulated side by side.
double Interpolant::atGridPoint(const Grid& grid, int at) {
    const double xAt = grid.x[at];
    if (!ascending) return anyOrder(at, xAt);
    for (int k = 0; k < forced; ++k)
        if (gridIndex[k] == at) return value[k];
    const int splitAt = split(at);
    if (splitAt < count && gridIndex[splitAt] == at) return value[splitAt];

    double* t = terms_.data();
    const double* w = weight.data();
    const double* xn = x.data();
    const double* P = value.data();
    const int n = count;
    kernels::barycentricTerms(w, xn, xAt, t, n);
    double numFront = 0, denFront = 0, numBack = 0, denBack = 0;
    int f = 0, b = n - 1;
    const int common = splitAt < n - splitAt ? splitAt : n - splitAt;
    for (int c = 0; c < common; ++c, ++f, --b) {
        denFront += t[f];
        numFront += P[f] * t[f];
        denBack += t[b];
        numBack += P[b] * t[b];
    }
    for (; f < splitAt; ++f) {
        denFront += t[f];
        numFront += P[f] * t[f];
    }
    for (; b >= splitAt; --b) {
        denBack += t[b];
        numBack += P[b] * t[b];
    }
    return (numBack + numFront) / (denBack + denFront);
}

// The same sums for a node list that is not in ascending order (only after
// an exchange that could not fill every position).
double Interpolant::anyOrder(int at, double xAt) const {
    double numFront = 0, denFront = 0, numBack = 0, denBack = 0;
    for (int k = 0; k < count; ++k) {
        const int index = gridIndex[k];
        if (index == at) return value[k];
        if (k < forced || index < at) {
            const double t = weight[k] / (xAt - x[k]);
            denFront += t;
            numFront += value[k] * t;
        }
    }
    for (int k = count - 1; k >= 0; --k) {
        if (k >= forced && gridIndex[k] > at) {
            const double t = weight[k] / (xAt - x[k]);
            denBack += t;
            numBack += value[k] * t;
        }
    }
    return (numBack + numFront) / (denBack + denFront);
}

void Interpolant::atFourPoints(const double* xs, int splitAt, double* out) {
    kernels::barycentricBatch4(weight.data(), x.data(), value.data(), count, splitAt, xs, terms_.data(), out);
}

double Interpolant::atFrequency(double at, double xAt) const {
    for (int k = 0; k < count; ++k)
        if (std::fabs(omega[k] - at) < 1e-8) return value[k];
    return kernels::barycentricQuotient(weight.data(), x.data(), value.data(), count, xAt);
}

double Interpolant::sampleAt(double xAt) const {
    const double p = kernels::barycentricQuotient(weight.data(), x.data(), value.data(), count, xAt);
    if (std::isfinite(p)) return p;
    for (int k = 0; k < count; ++k)
        if (x[k] == xAt) return value[k];
    return p;
}

// At node k: sin(w_k) sum_j (P_k - P_j) w_j / (x_k - x_j) / w_k; elsewhere
// the derivative of the quotient, with u_j = 1 / (x - x_j).
double Interpolant::slopeAt(const Grid& grid, int at) const {
    for (int k = 0; k < count; ++k) {
        if (gridIndex[k] != at) continue;
        double sum = 0;
        for (int j = 0; j < count; ++j)
            if (j != k) sum += (value[k] - value[j]) * weight[j] / (x[k] - x[j]);
        return std::sin(omega[k]) * sum / weight[k];
    }
    const double w = grid.omega[at];
    const double xAt = std::cos(w);
    double S1 = 0, S2 = 0, T1 = 0, T2 = 0;
    for (int j = 0; j < count; ++j) {
        const double u = 1 / (xAt - x[j]);
        S1 += weight[j] * value[j] * u;
        S2 += weight[j] * value[j] * u * u;
        T1 += weight[j] * u;
        T2 += weight[j] * u * u;
    }
    return (std::sin(w) * S2 * T1 - std::sin(w) * T2 * S1) / (T1 * T1);
}

std::vector<Extended> Interpolant::extendedWeights() const {
    const int n = count;
    std::vector<Extended> v(n);
    // Two nodes' products side by side (two independent chains of
    // products); each runs over the other nodes in order, renormalised
    // after every 32nd of them.
    for (int k = 0; k < n; k += 2) {
        const int k1 = k + 1 < n ? k + 1 : k;
        const Extended x0 = x[k], x1 = x[k1];
        Extended product0 = 1, product1 = 1;
        int exponent0 = 0, exponent1 = 0;
        auto times = [&](Extended& product, int& exponent, Extended at, int j) {
            product *= 2 * (at - x[j]);
            if (j % 32 == 31) product = scaledDown(product, exponent);
        };
        for (int j = 0; j < n; ++j) {
            if (j != k) times(product0, exponent0, x0, j);
            if (j != k1) times(product1, exponent1, x1, j);
        }
        v[k] = std::ldexp(1 / product0, -exponent0);
        v[k1] = std::ldexp(1 / product1, -exponent1);
    }
    return v;
}

}  // namespace remez
