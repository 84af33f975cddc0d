// Decimal logarithm and power of ten in double-double arithmetic.
//
// Both are evaluated to about 2^-100 relative and then rounded once, so the
// result is the correctly rounded one unless the exact value lies within
// 2^-100 of the midpoint between two doubles; either way it is the same on
// every platform, as only exact scalings (frexp, ldexp) and correctly
// rounded +, -, *, / enter it.
#include "decimal.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "double_double.h"

namespace meas {
namespace {

// ln 2, ln 10 and log10(2) as double-doubles: the nearest double and the
// nearest double to what it leaves.
constexpr DoubleDouble kLn2{0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
constexpr DoubleDouble kLn10{0x1.26bb1bbb55516p+1, -0x1.f48ad494ea3e9p-53};
constexpr DoubleDouble kLog10Of2{0x1.34413509f79ffp-2, -0x1.9dc1da994fd21p-59};
constexpr DoubleDouble kLog10OfE{0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57};
constexpr double kLog2Of10 = 0x1.a934f0979a371p+1;
constexpr double kSqrtHalf = 0x1.6a09e667f3bcdp-1;
constexpr double kNegligible = 0x1p-110;  // a term below this, relative to the sum, no longer counts

double rounded(DoubleDouble x) noexcept { return x.hi + x.lo; }

// ln(m) for m in [sqrt(1/2), sqrt(2)): 2*atanh(t) with t = (m-1)/(m+1),
// |t| <= 0.172, so each term of t + t^3/3 + t^5/5 + ... is at least 34
// times smaller than the one before.
DoubleDouble logOfMantissa(double m) noexcept {
    const DoubleDouble t = DoubleDouble{m - 1.0, 0.0} / twoSum(m, 1.0);  // m - 1 is exact here
    const DoubleDouble tSquared = t * t;
    DoubleDouble power = t;
    DoubleDouble sum = t;
    for (double k = 3.0; std::fabs(power.hi) > kNegligible * std::fabs(sum.hi); k += 2.0) {
        power = power * tSquared;
        sum = sum + power / k;
    }
    return sum * 2.0;
}

// e^r for |r| <= 0.35 (or so) by its Taylor series.
DoubleDouble exponentialOfReduced(DoubleDouble r) noexcept {
    DoubleDouble term{1.0, 0.0};
    DoubleDouble sum{1.0, 0.0};
    for (double k = 1.0; std::fabs(term.hi) > kNegligible; k += 1.0) {
        term = term * r / k;
        sum = sum + term;
    }
    return sum;
}

// The reciprocals 1/3, 1/5, ..., 1/23 of the series' odd powers.
constexpr double kOddReciprocals[] = {1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11, 1.0 / 13,
                                      1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21, 1.0 / 23};

// log10(x) in plain doubles, for x > 0 and finite: ln(m) by the series of
// logOfMantissa to t^23, whose first omitted term is below 2^-65 of the sum,
// evaluated by Horner's rule, then combined as decimalLog does. With x =
// m * 2^e, |e| <= 1075 and |log10(x)| <= 324, the error is below 2^-42: the
// rounded constants contribute |e| * 2^-54, the products and the final sum
// a few units in the last place of values up to 324, the series 2^-50 of
// its value below 0.35.
double estimatedLog(double x) noexcept {
    int exponent = 0;
    double m = std::frexp(x, &exponent);
    if (m < kSqrtHalf) {
        m *= 2.0;
        exponent -= 1;
    }
    const double t = (m - 1.0) / (m + 1.0);
    const double tSquared = t * t;
    double tail = kOddReciprocals[std::size(kOddReciprocals) - 1];
    for (std::size_t i = std::size(kOddReciprocals) - 1; i-- > 0;) tail = tail * tSquared + kOddReciprocals[i];
    const double lnM = 2.0 * t * (1.0 + tSquared * tail);
    return static_cast<double>(exponent) * kLog10Of2.hi + lnM * kLog10OfE.hi;
}

// Scaled by at most 10000, less an offset of at most 2^20, the estimate
// lies within 2^-28 of the exact value (2^-42 times 10000, plus the
// rounding of a product and a difference below 2^23), and the expression
// of decimalLog within 2^-29. An estimate farther than this from every
// integer truncates as the expression does.
constexpr double kClearOfInteger = 0x1p-20;

}  // namespace

double truncatedScaledLog(double x, double factor, double offset) noexcept {
    const bool estimable = x > 0.0 && !std::isinf(x) && std::fabs(factor) <= 10000.0 && std::fabs(offset) <= 0x1p20;
    if (estimable) {
        const double estimate = factor * estimatedLog(x) - offset;
        const double fraction = estimate - std::floor(estimate);  // exact below 2^52
        if (fraction > kClearOfInteger && fraction < 1.0 - kClearOfInteger) return std::trunc(estimate);
    }
    return std::trunc(factor * decimalLog(x) - offset);
}

double decimalLog(double x) noexcept {
    if (!(x > 0.0))
        return x == 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(x)) return x;
    int exponent = 0;
    double m = std::frexp(x, &exponent);  // x = m * 2^exponent, m in [0.5, 1)
    if (m < kSqrtHalf) {
        m *= 2.0;
        exponent -= 1;
    }
    // log10(x) = exponent * log10(2) + ln(m) * log10(e).
    return rounded(kLog10Of2 * static_cast<double>(exponent) + logOfMantissa(m) * kLog10OfE);
}

double decimalPower(double y) noexcept {
    if (y != y) return y;
    if (y == 0.0) return 1.0;  // what the series gives, without it: a row without level offset
    if (y > 309.0) return std::numeric_limits<double>::infinity();
    if (y < -324.0) return 0.0;
    // 10^y = 2^n * e^r with n the nearest integer to y*log2(10) and
    // r = y*ln(10) - n*ln(2), |r| <= ln(2)/2 plus rounding.
    const double n = std::floor(y * kLog2Of10 + 0.5);
    const DoubleDouble r = kLn10 * y - kLn2 * n;
    const DoubleDouble e = exponentialOfReduced(r);
    const int scale = static_cast<int>(n);
    return std::ldexp(e.hi, scale) + std::ldexp(e.lo, scale);
}

}  // namespace meas
