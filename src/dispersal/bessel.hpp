#pragma once
// Modified Bessel function of the third kind of real order, K_nu(x), in
// extended precision. The worker K_bessel follows W. J. Cody and L. Stoltz's
// RKBESL (Campbell's form of Temme's method): series for small x, backward
// recurrence for larger x, then forward recurrence in the order. Its
// coefficients and limits are the published double-precision ones; all the
// arithmetic is carried in long double.
#include <span>

#include "common/console.hpp"

namespace gridelle {

// Truncation toward zero: the floor of a non-negative value, the ceiling of a
// negative one.
long double ftrunc(long double x);

// K_{alpha+i}(x) for i = 0 .. nb-1, 0 <= alpha < 1, into bk[0 .. nb-1]
// (bk must hold at least nb entries). ize = 1 gives the function itself,
// ize = 2 the scaled function e^x K. ncalc receives the number of orders
// computed to full accuracy, or a negative value when the arguments are out
// of range or a result would overflow. x <= 0 gives +infinity for every
// order; ize = 1 with x > 705.342 gives 0 for every order.
void K_bessel(const long double& x, const long double& alpha, long nb, long ize,
              std::span<long double> bk, long& ncalc);

// K_nu(x) when expo is 1, e^x K_nu(x) when expo is 2 (expo is truncated to an
// integer); a negative order is replaced by its absolute value. A negative x
// is reported on the console and gives NaN. Range and precision warnings of
// the worker go to the error stream and do not stop the computation. A work
// array that cannot be allocated ends the run with status -1.
long double bessel_k(Console& con, long double x, long double nu, double expo);

}  // namespace gridelle
