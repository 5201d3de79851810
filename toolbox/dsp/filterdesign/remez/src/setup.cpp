// Design context: work arrays and setup (grid conversion, band table,
// forced points, band signs).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "remez/design.h"

namespace remez {

namespace {

const double kPi = 4.0 * std::atan(1.0);

typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));

// Fixed amplitude factor Q(w) of the four linear-phase types.
double typeFactor(int type, double omega) {
    switch (type) {
    case 2: return std::cos(omega / 2);
    case 3: return std::sin(omega);
    case 4: return std::sin(omega / 2);
    default: return 1.0;
    }
}

// Taylor terms after the first ones: 1/17!, -1/15!, ..., -1/3! for sin and
// -1/18!, 1/16!, ..., 1/4! for cos.
constexpr double kSineTerms[8] = {1.0 / 355687428096000, -1.0 / 1307674368000, 1.0 / 6227020800,
                                  -1.0 / 39916800,       1.0 / 362880,          -1.0 / 5040,
                                  1.0 / 120,             -1.0 / 6};
constexpr double kCosineTerms[8] = {-1.0 / 6402373705728000, 1.0 / 20922789888000, -1.0 / 87178291200,
                                    1.0 / 479001600,         -1.0 / 3628800,       1.0 / 40320,
                                    -1.0 / 720,              1.0 / 24};

}  // namespace

// Grid angles less the nearest multiple k of pi/2 (pi/2 split in two parts,
// so the reduction rounds once), then the Taylor polynomial of cos or sin of
// the rest, which lies within pi/4 (truncation below 1e-19).  Element-wise
// products and sums only, so every processor computes the same values; the
// C library's cosine differs by processor and costs several times as much.
__attribute__((target_clones("avx512f", "avx2", "default")))
void halfTurnCosines(const double* w, int count, double* out) {
    const double halfPiHigh = 1.5707963267948965580e+00;  // pi/2 rounded
    const double halfPiLow = 6.1232339957367660359e-17;   // pi/2 - halfPiHigh
    const Lanes4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    for (int i = 0; i < count; i += 4) {
        // Whole groups load and store in one piece (four scalar stores read
        // back as one vector stall every step); the last group is padded.
        const bool whole = i + 4 <= count;
        double in[4] = {0, 0, 0, 0};
        if (!whole)
            for (int p = 0; i + p < count; ++p) in[p] = w[i + p];
        Lanes4 v;
        std::memcpy(&v, whole ? w + i : in, sizeof v);
        // k = 1 above pi/4 and 2 above 3pi/4, where v - k halfPiHigh is exact.
        const Lanes4 k = (v > halfPiHigh / 2 ? one : zero) + (v > 3 * halfPiHigh / 2 ? one : zero);
        const Lanes4 t = (v - k * halfPiHigh) - k * halfPiLow;
        const Lanes4 z = t * t;
        // Horner's rule in z, highest term first (the sum is passed by
        // reference: a vector value would change the call's ABI per clone).
        auto horner = [&z, &zero](const double (&terms)[8], Lanes4& sum) {
            sum = zero + terms[0];
            for (int n = 1; n < 8; ++n) sum = sum * z + terms[n];
        };
        Lanes4 sine, cosine;
        horner(kSineTerms, sine);
        horner(kCosineTerms, cosine);
        sine = t + t * z * sine;
        cosine = (1 - 0.5 * z) + z * z * cosine;
        // cos(t), cos(pi/2 + t) = -sin t, cos(pi + t) = -cos t.
        const Lanes4 value = k == zero ? cosine : k == one ? -sine : -cosine;
        if (whole) {
            std::memcpy(out + i, &value, sizeof value);
        } else {
            double result[4];
            std::memcpy(result, &value, sizeof value);
            for (int p = 0; i + p < count; ++p) out[i + p] = result[p];
        }
    }
}

int cosineTerms(int filterLength, int filterType) {
    int m = (filterLength + 1) / 2;
    return filterType == 3 ? m - 1 : m;
}

Design::Design(WorkMemory& allocator, const DesignInput& input)
    : memory_(allocator),
      in_(input),
      N_(input.filterLength),
      T_(input.filterType),
      M_(cosineTerms(input.filterLength, input.filterType)),
      D_(input.rippleGroups),
      givenD_(input.rippleGroups),
      R_(M_ + input.rippleGroups),
      G_(static_cast<int>(input.gridCount)),
      B_(input.bandCount),
      lower_(input.gridLower),
      upper_(input.gridUpper),
      omega_(allocator, G_), xGrid_(allocator, G_), Dq_(allocator, G_), Wq_(allocator, G_),
      signedWq_(allocator, G_),
      group_(allocator, G_), sign_(allocator, G_),
      single_(allocator, G_), used_(allocator, G_),
      bands_(allocator, B_),
      current_(allocator, 2 * R_), candidate_(allocator, 2 * R_),
      delta_(allocator, D_), deltaPrev_(allocator, D_),
      nodeP_(allocator, R_), nodeW_(allocator, R_), nodeX_(allocator, R_), nodeOmega_(allocator, R_),
      nodeIndex_(allocator, R_), nodePos_(allocator, R_), terms_(allocator, 4 * std::size_t(R_)),
      pCache_(allocator, G_), solvedIndex_(allocator, R_), solvedP_(allocator, R_), pStamp_(allocator, G_),
      excess_(allocator, G_),
      chebCos_(allocator, std::size_t(R_ + 8) + 4 * std::size_t(R_)), chebCoef_(allocator, R_), chebSample_(allocator, R_ + 8),
      chebPhase_(allocator, 2 * std::size_t(R_ + 8)),
      chebRows_(allocator, R_ <= kCosineMatrixNodes ? std::size_t(R_) * (R_ + 8) : 0), yGrid_(allocator, G_),
      classic_(allocator, R_), factorX_(allocator, R_),
      factorSkip_(allocator, R_), rowCoef_(allocator, R_), rowTarget_(allocator, R_),
      matrix_(allocator, (D_ > 1 && B_ > 1 && !input.fastSolve) ? std::size_t(R_) * (R_ + 1) : 0),
      work_(allocator, std::size_t(D_ + 2) * (R_ + 1)),
      rowRefs_(allocator, R_ + 1), multipliers_(allocator, R_ + 1),
      detBlock_(allocator, std::size_t(D_ + 1) * (D_ + 1)) {}

void Design::appendForced(int index) {
    ExtremalRecord r = recordAt(index);
    r.flags = kExtForced;
    current_[F_] = r;
    candidate_[F_] = r;
    ++F_;
}

void Design::setup() {
    if (T_ < 1 || T_ > 4) throw DesignError("Signal:remez", "Unknown filter type");

    bool halfTurn = true;  // every angle within [0, pi]
    for (int i = 0; i < G_; ++i) {
        omega_[i] = in_.gridFreq[i] * kPi;
        halfTurn = halfTurn && omega_[i] >= 0 && omega_[i] <= kPi;
    }
    if (halfTurn)
        halfTurnCosines(omega_.data(), G_, xGrid_.data());
    else
        for (int i = 0; i < G_; ++i) xGrid_[i] = std::cos(omega_[i]);
    // Type 1 has Q = 1, by which dividing and multiplying change nothing.
    if (T_ == 1) {
        std::copy(in_.gridDesired, in_.gridDesired + G_, Dq_.data());
        std::copy(in_.gridWeight, in_.gridWeight + G_, Wq_.data());
    } else {
        for (int i = 0; i < G_; ++i) {
            double q = typeFactor(T_, omega_[i]);
            Dq_[i] = in_.gridDesired[i] / q;
            Wq_[i] = in_.gridWeight[i] * q;
        }
    }
    for (int i = 0; i < G_; ++i) {
        group_[i] = static_cast<std::int16_t>(std::trunc(in_.gridGroup[i] - 1));
        single_[i] = 0;
    }

    // Band table.  One grid cursor walks all bands; it never passes the
    // last grid point, so edges beyond the grid cannot index past it.
    F_ = 0;
    int i = 0;
    for (int b = 0; b < B_; ++b) {
        BandRecord& band = bands_[b];
        double e0 = in_.bandEdges[2 * b], e1 = in_.bandEdges[2 * b + 1];
        double c0 = in_.edgeCodes[2 * b], c1 = in_.edgeCodes[2 * b + 1];
        band = BandRecord{};
        band.bandWeight = in_.bandWeights[b];
        band.lo = e0 * kPi;
        while (i < G_ - 1 && band.lo > omega_[i]) ++i;
        band.first = i;
        band.Dstart = Dq_[band.first];
        if (c0 == -1 && e0 != e1) appendForced(band.first);
        band.hi = e1 * kPi;
        if (band.hi == band.lo) {
            band.flags |= kBandSinglePoint;
            band.last = band.first;
            band.Dend = band.Dstart;
            continue;
        }
        if (c0 != 0)
            band.flags |= kBandLowerCoded;
        else if (b > 0)
            band.flags |= kBandLowerExtremal;
        if (b == B_ - 1) {
            band.last = G_ - 1;
        } else {
            while (i < G_ - 1 && band.hi > omega_[i]) ++i;
            band.last = i;
        }
        band.Dend = Dq_[band.last];
        if (c1 == -1) appendForced(band.last);
        if (c1 != 0)
            band.flags |= kBandUpperCoded;
        else if (b < B_ - 1)
            band.flags |= kBandUpperExtremal;
    }

    // Band signs: the error sign flips where a coded edge lets the desired
    // response jump between bands.
    int s = 1;
    i = 0;
    for (int b = 0; b < B_; ++b) {
        const BandRecord& band = bands_[b];
        bool single = (band.flags & kBandSinglePoint) != 0;
        double c0 = in_.edgeCodes[2 * b], c1 = in_.edgeCodes[2 * b + 1];
        if (b > 0 && c0 != 0 && !single && band.Dstart != bands_[b - 1].Dend) s = -s;
        while (i < G_ - 1 && band.hi > omega_[i]) sign_[i++] = static_cast<std::int8_t>(s);
        if (b < B_ - 1 && c1 == 1) {
            while (i < G_ && bands_[b + 1].lo > omega_[i]) sign_[i++] = static_cast<std::int8_t>(s);
            if (!single && band.Dend != bands_[b + 1].Dstart) s = -s;
        } else {
            while (i < G_ - 1 && band.hi >= omega_[i]) sign_[i++] = static_cast<std::int8_t>(s);
        }
        sign_[G_ - 1] = static_cast<std::int8_t>(s);
    }

    // Multiplying by the sign is exact, so signedWq_ times an error equals
    // the error times Wq_ times the sign.
    for (int k = 0; k < G_; ++k) signedWq_[k] = Wq_[k] * sign_[k];
    for (int g = 0; g < givenD_; ++g) delta_[g] = deltaPrev_[g] = 0;

    // The variable of fillGrid's series: the grid's x range onto [-1, 1].
    double xMax = -2, xMin = 2;
    maxWq_ = 0;
    for (int k = 0; k < G_; ++k) {
        xMax = xGrid_[k] > xMax ? xGrid_[k] : xMax;
        xMin = xGrid_[k] < xMin ? xGrid_[k] : xMin;
        const double w = std::fabs(Wq_[k]);
        maxWq_ = w > maxWq_ ? w : maxWq_;
    }
    chebCentre_ = (xMax + xMin) / 2;
    chebHalf_ = G_ > 1 ? (xMax - xMin) / 2 : 0;
    if (chebHalf_ > 0)
        for (int k = 0; k < G_; ++k) yGrid_[k] = (xGrid_[k] - chebCentre_) / chebHalf_;
    else
        std::fill(yGrid_.data(), yGrid_.data() + G_, 0.0);
    chebTerms_ = 0;
}

}  // namespace remez
