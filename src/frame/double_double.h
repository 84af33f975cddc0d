// Double-double arithmetic: a value as the unevaluated sum hi + lo of two
// doubles, about 106 bits, built from error-free transformations.
//
// Only correctly rounded double additions, multiplications and divisions
// are used (no fused multiply-add; the build has -ffp-contract=off and SSE2
// doubles), so every operation gives the same bits on every platform.
#pragma once

namespace meas {

struct DoubleDouble {
    double hi;
    double lo;
};

// a + b exactly, for any a and b (Knuth).
inline DoubleDouble twoSum(double a, double b) noexcept {
    const double s = a + b;
    const double bVirtual = s - a;
    const double aVirtual = s - bVirtual;
    return {s, (a - aVirtual) + (b - bVirtual)};
}

// a + b exactly, for |a| >= |b| (or a == 0).
inline DoubleDouble quickTwoSum(double a, double b) noexcept {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a * b exactly (Dekker): each factor split into two halves of 26 bits,
// whose products are exact. Valid for |a|, |b| below 2^995.
inline DoubleDouble twoProduct(double a, double b) noexcept {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double ta = kSplitter * a;
    const double aHigh = ta - (ta - a);
    const double aLow = a - aHigh;
    const double tb = kSplitter * b;
    const double bHigh = tb - (tb - b);
    const double bLow = b - bHigh;
    const double p = a * b;
    return {p, ((aHigh * bHigh - p) + aHigh * bLow + aLow * bHigh) + aLow * bLow};
}

inline DoubleDouble operator-(DoubleDouble x) noexcept { return {-x.hi, -x.lo}; }

inline DoubleDouble operator+(DoubleDouble x, DoubleDouble y) noexcept {
    DoubleDouble s = twoSum(x.hi, y.hi);
    const DoubleDouble t = twoSum(x.lo, y.lo);
    s = quickTwoSum(s.hi, s.lo + t.hi);
    return quickTwoSum(s.hi, s.lo + t.lo);
}

inline DoubleDouble operator-(DoubleDouble x, DoubleDouble y) noexcept { return x + -y; }

inline DoubleDouble operator*(DoubleDouble x, DoubleDouble y) noexcept {
    const DoubleDouble p = twoProduct(x.hi, y.hi);
    return quickTwoSum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}

inline DoubleDouble operator*(DoubleDouble x, double b) noexcept {
    const DoubleDouble p = twoProduct(x.hi, b);
    return quickTwoSum(p.hi, p.lo + x.lo * b);
}

// Long division: three quotient digits, each from the remainder so far.
inline DoubleDouble operator/(DoubleDouble x, DoubleDouble y) noexcept {
    const double q1 = x.hi / y.hi;
    DoubleDouble r = x - y * q1;
    const double q2 = r.hi / y.hi;
    r = r - y * q2;
    const double q3 = r.hi / y.hi;
    return quickTwoSum(q1, q2) + DoubleDouble{q3, 0.0};
}

inline DoubleDouble operator/(DoubleDouble x, double b) noexcept { return x / DoubleDouble{b, 0.0}; }

}  // namespace meas
