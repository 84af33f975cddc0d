// Decimal logarithm and power of ten with the same bits on every platform.
#pragma once

namespace meas {

// log10(x), rounded to the nearest double. Unlike the C library's log10,
// whose last bit differs between platforms (and, on Windows, with the
// system's runtime DLL), this depends on nothing but the argument: a level
// truncated from 10000*log10 falls on the same side of an integer
// everywhere. log10(10^k) is exactly k. x <= 0 gives -infinity for 0 and
// NaN below; +infinity and NaN give themselves.
double decimalLog(double x) noexcept;

// trunc(factor * decimalLog(x) - offset), each operation rounded as written,
// as an integer-valued double: the same value as that expression for every
// argument, the way the return loss forms its terms. For x > 0 and finite,
// |factor| <= 10000 and |offset| <= 2^20 a plain double estimate of the
// logarithm, over ten times faster than decimalLog, decides wherever it
// lies clear of an integer; elsewhere the expression itself is evaluated.
double truncatedScaledLog(double x, double factor, double offset) noexcept;

// 10^y, rounded to the nearest double, with the same guarantee; 10^k is
// exact for the integers k whose power is a double (0 to 22). Beyond the
// range of doubles the result is +infinity or 0.
double decimalPower(double y) noexcept;

}  // namespace meas
