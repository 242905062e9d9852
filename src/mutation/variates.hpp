#pragma once
// Non-uniform random variates of the mutation models. Every one of them is
// built from uniform draws U on [0, 1] of the run's generator; the number and
// order of those draws is part of each variate's definition, since a run is
// reproducible from its seed only if they never change.
#include <cstdint>

#include "random/mtrand.hpp"

namespace gridelle {

// ln Gamma(x) for x > 0: the six-term Lanczos series (Numerical Recipes, first
// edition form) with the program's own coefficient table. No draw.
double gammln(double x);

// Number of generator words r whose uniform U(r), kept in double, is below
// p: "U < p" is "r < words_below(p)".
std::uint64_t words_below(double p);

// Binomial deviate: the number of successes in n trials of probability pp, a
// whole number in 0..n held in a double. With p = min(pp, 1 - pp):
//  - n <= 0: 0, no draw;
//  - n <= 999: n draws, counting those below p;
//  - n >= 1000 and n*p < 1: product of uniforms against exp(-n*p), at most
//    n + 1 draws;
//  - otherwise rejection under a Lorentzian envelope (pairs of draws per
//    attempt, the first pair member possibly repeated).
// When pp > 0.5 the count of the complementary event is returned as n - count.
double binom(double pp, int n, MTRand& rng);

// Geometric step size on 1, 2, 3, ... with variance v (mean (1 + sqrt(4v+1))/2),
// by shifted inversion: each attempt draws one U (U = 0 is drawn again) and
// succeeds with probability 1/mean. v must be positive: with v = 0 no attempt
// can succeed.
int geometric_step(double v, MTRand& rng);

// Per-locus mutation rate: four normal deviates from two Box-Muller pairs
// (both deviates of a pair in the cosine form, uniforms and logarithms in
// single precision), squared, summed and scaled by x/2; drawn again until
// positive. Its mean is 2x. x must be positive.
double gamma_mut(double x, MTRand& rng);

}  // namespace gridelle
