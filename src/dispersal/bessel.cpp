#include "dispersal/bessel.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "common/fatal.hpp"

namespace gridelle {
namespace {

using LD = long double;

// Coefficients of the published routine, kept as the published doubles.
// P, Q: log(Gamma(1+a))/a + Euler's constant.
constexpr double kP[8] = {0.805629875690432845,  20.4045500205365151,  157.705605106676174,
                          536.671116469207504,   900.382759291288778,  730.923886650660393,
                          229.299301509425145,   0.822467033424113231};
constexpr double kQ[7] = {29.4601986247850434, 277.577868510221208, 1206.70325591027438,
                          2762.91444159791519, 3443.74050506564618, 2210.63190113378647,
                          572.267338359892221};
// R, S: (1 - a*pi/sin(a*pi)) / (2a).
constexpr double kR[5] = {-0.48672575865218401848, 13.079485869097804016, -101.96490580880537526,
                          347.65409106507813131, 3.4958981245219347820e-4};
constexpr double kS[4] = {-25.579105509976461286, 212.57260432226544008, -610.69018684944109624,
                          422.69668805777760407};
// T: sinh(y)/y.
constexpr double kT[6] = {1.6125990452916363814e-10, 2.5051878502858255354e-8,
                          2.7557319615147964774e-6,  1.9841269840928373686e-4,
                          8.3333333333821333319e-3,  0.16666666666666666446};
// Estimates of the number of recurrence steps.
constexpr double kEstm[6] = {52.0583, 5.7607, 2.7782, 14.4303, 185.3004, 9.3715};
constexpr double kEstf[7] = {41.8341, 7.1075, 6.4306, 42.511, 1.35633, 84.5096, 20.0};

constexpr double kA = 0.11593151565841245;     // log(2) - Euler's constant
constexpr double kD = 0.797884560802865364;    // sqrt(2/pi)
constexpr double kTinyX = 1.0e-10;
constexpr double kXMaxUnscaled = 705.342;      // e^-x underflows beyond
constexpr double kSqXMin = 1.49e-154;          // smaller orders are taken as 0
constexpr double kEps = DBL_EPSILON;
constexpr double kXMin = DBL_MIN;
constexpr double kXInf = DBL_MAX;

// Integer part of a step estimate (truncated). A value that is not a number
// (from an argument that is not one) counts as no step.
long to_long(LD v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<LD>(std::numeric_limits<long>::max())) return std::numeric_limits<long>::max();
  if (v <= static_cast<LD>(std::numeric_limits<long>::min())) return std::numeric_limits<long>::min();
  return static_cast<long>(v);
}

}  // namespace

long double ftrunc(long double x) { return x >= 0 ? std::floor(x) : std::ceil(x); }

void K_bessel(const long double& x, const long double& alpha, long nb, long ize,
              std::span<long double> bk, long& ncalc) {
  const LD ex = x;
  LD nu = alpha;
  ncalc = std::min(nb, 0L) - 2;
  if (!(nb > 0 && nu >= 0 && nu < 1 && ize >= 1 && ize <= 2)) return;
  if (bk.size() < static_cast<std::size_t>(nb)) throw std::invalid_argument("K_bessel: bk too short");
  // bk(i) is the order alpha + i - 1, i = 1 .. nb.
  auto BK = [&bk](long i) -> LD& { return bk[static_cast<std::size_t>(i - 1)]; };

  if (ex <= 0) {
    for (long i = 1; i <= nb; ++i) BK(i) = std::numeric_limits<LD>::infinity();
    ncalc = nb;
    return;
  }
  if (ize == 1 && ex > kXMaxUnscaled) {
    for (long i = 1; i <= nb; ++i) BK(i) = 0;
    ncalc = nb;
    return;
  }

  // Multiplies the ratios K(a+i)/K(a+i-1) held from bk(ncalc+1) on into the
  // function values, stopping before an overflow.
  auto ratios_to_values = [&]() {
    for (long i = ncalc + 1; i <= nb; ++i) {
      if (BK(ncalc) >= kXInf / BK(i)) return;
      BK(i) = BK(ncalc) * BK(i);
      ncalc = i;
    }
  };

  long k = 0;
  if (nu < kSqXMin) nu = 0;
  if (nu > 0.5L) {
    k = 1;
    nu = nu - 1;
  }
  LD twonu = nu + nu;
  const long iend = nb + k - 1;
  LD c = nu * nu;
  LD d3 = -c;
  LD d1 = 0, d2 = 0, t1 = 0, t2 = 0, f0 = 0, f1 = 0, f2 = 0, p0 = 0, q0 = 0;
  LD bk1 = 0, bk2 = 0, ratio = 0, wminf = 0;

  if (ex <= 1) {
    // p0 = Gamma(1+a) (2/x)^a, q0 = Gamma(1-a) (x/2)^a.
    d1 = 0;
    d2 = kP[0];
    t1 = 1;
    t2 = kQ[0];
    for (int i = 2; i <= 7; i += 2) {
      d1 = c * d1 + kP[i - 1];
      d2 = c * d2 + kP[i];
      t1 = c * t1 + kQ[i - 1];
      t2 = c * t2 + kQ[i];
    }
    d1 = nu * d1;
    t1 = nu * t1;
    f1 = std::log(ex);
    f0 = kA + nu * (kP[7] - nu * (d1 + d2) / (t1 + t2)) - f1;
    q0 = std::exp(-nu * (kA - nu * (kP[7] + nu * (d1 - d2) / (t1 - t2)) - f1));
    f1 = nu * f0;
    p0 = std::exp(f1);
    // f0, the first term of the series.
    d1 = kR[4];
    t1 = 1;
    for (int i = 0; i < 4; ++i) {
      d1 = c * d1 + kR[i];
      t1 = c * t1 + kS[i];
    }
    if (std::fabs(f1) <= 0.5L) {
      f1 = f1 * f1;
      d2 = 0;
      for (int i = 0; i < 6; ++i) d2 = f1 * d2 + kT[i];
      d2 = f0 + f0 * f1 * d2;
    } else {
      d2 = std::sinh(f1) / nu;
    }
    f0 = d2 - nu * d1 / (t1 * p0);
    if (ex <= kTinyX) {
      // K(a,x) and x K(a+1,x)/K(a,x) from the leading terms.
      BK(1) = f0 + ex * f0;
      if (ize == 1) BK(1) = BK(1) - ex * BK(1);
      ratio = p0 / f0;
      c = ex * static_cast<LD>(kXInf);
      if (k != 0) {
        // a >= 1/2: one step up to the order a.
        ncalc = -1;
        if (BK(1) >= c / ratio) return;
        BK(1) = ratio * BK(1) / ex;
        twonu = twonu + 2;
        ratio = twonu;
      }
      ncalc = 1;
      if (nb == 1) return;
      // K(a+l,x)/K(a+l-1,x), l = 1 .. nb-1.
      ncalc = -1;
      for (long i = 2; i <= nb; ++i) {
        if (ratio >= c) return;
        BK(i) = ratio / ex;
        twonu = twonu + 2;
        ratio = twonu;
      }
      ncalc = 1;
      ratios_to_values();
      return;
    }
    // 1e-10 < x <= 1: the series of K(a,x) and K(a+1,x).
    c = 1;
    const LD x2by4 = ex * ex / 4;
    p0 = 0.5L * p0;
    q0 = 0.5L * q0;
    d1 = -1;
    d2 = 0;
    bk1 = 0;
    bk2 = 0;
    f1 = f0;
    f2 = p0;
    do {
      d1 = d1 + 2;
      d2 = d2 + 1;
      d3 = d1 + d3;
      c = x2by4 * c / d2;
      f0 = (d2 * f0 + p0 + q0) / d3;
      p0 = p0 / (d2 - nu);
      q0 = q0 / (d2 + nu);
      t1 = c * f0;
      t2 = c * (p0 - d2 * f0);
      bk1 = bk1 + t1;
      bk2 = bk2 + t2;
    } while (std::fabs(t1 / (f1 + bk1)) > kEps || std::fabs(t2 / (f2 + bk2)) > kEps);
    bk1 = f1 + bk1;
    bk2 = 2 * (f2 + bk2) / ex;
    if (ize == 2) {
      d1 = std::exp(ex);
      bk1 = bk1 * d1;
      bk2 = bk2 * d1;
    }
    wminf = kEstf[0] * ex + kEstf[1];
  } else if (kEps * ex > 1) {
    // x > 1/eps: the leading term of the asymptotic expansion (scaled).
    ncalc = nb;
    bk1 = 1 / (kD * std::sqrt(ex));
    for (long i = 1; i <= nb; ++i) BK(i) = bk1;
    return;
  } else {
    // x > 1.
    const LD twox = ex + ex;
    LD blpha = 0;
    ratio = 0;
    if (ex <= 4) {
      // K(a+1,x)/K(a,x) by backward recurrence, 1 < x <= 4.
      d2 = ftrunc(kEstm[0] / ex + kEstm[1]);
      long m = to_long(d2);
      d1 = d2 + d2;
      d2 = d2 - 0.5L;
      d2 = d2 * d2;
      for (long i = 2; i <= m; ++i) {
        d1 = d1 - 2;
        d2 = d2 - d1;
        ratio = (d3 + d2) / (twox + d1 - ratio);
      }
      // I(|a|,x) and I(|a|+1,x) by backward recurrence, K(a,x) from the
      // Wronskian.
      d2 = ftrunc(kEstm[2] * ex + kEstm[3]);
      m = to_long(d2);
      c = std::fabs(nu);
      d3 = c + c;
      d1 = d3 - 1;
      f1 = kXMin;
      f0 = (2 * (c + d2) / ex + 0.5L * ex / (c + d2 + 1)) * static_cast<LD>(kXMin);
      for (long i = 3; i <= m; ++i) {
        d2 = d2 - 1;
        f2 = (d3 + d2 + d2) * f0;
        blpha = (1 + d1 / d2) * (f2 + blpha);
        f2 = f2 / ex + f1;
        f1 = f0;
        f0 = f2;
      }
      f1 = (d3 + 2) * f0 / ex + f1;
      d1 = 0;
      t1 = 1;
      for (int i = 0; i < 7; ++i) {
        d1 = c * d1 + kP[i];
        t1 = c * t1 + kQ[i];
      }
      p0 = std::exp(c * (kA + c * (kP[7] - c * d1 / t1) - std::log(ex))) / ex;
      f2 = (c + 0.5L - ratio) * f1 / ex;
      bk1 = p0 + (d3 * f0 - f2 + f0 + blpha) / (f2 + f1 + f0) * p0;
      if (ize == 1) bk1 = bk1 * std::exp(-ex);
      wminf = kEstf[2] * ex + kEstf[3];
    } else {
      // K(a,x) and K(a+1,x)/K(a,x) by backward recurrence, x > 4.
      LD dm = ftrunc(kEstm[4] / ex + kEstm[5]);
      const long m = to_long(dm);
      d2 = dm - 0.5L;
      d2 = d2 * d2;
      d1 = dm + dm;
      for (long i = 2; i <= m; ++i) {
        dm = dm - 1;
        d1 = d1 - 2;
        d2 = d2 - d1;
        ratio = (d3 + d2) / (twox + d1 - ratio);
        blpha = (ratio + ratio * blpha) / dm;
      }
      bk1 = 1 / ((kD + kD * blpha) * std::sqrt(ex));
      if (ize == 1) bk1 = bk1 * std::exp(-ex);
      wminf = kEstf[4] * (ex - std::fabs(ex - kEstf[6])) + kEstf[5];
    }
    // K(a+1,x) from K(a,x) and the ratio.
    bk2 = bk1 + bk1 * (nu + 0.5L - ratio) / ex;
  }

  // K(a+i,x) for i = 0 .. ncalc-1 by forward recurrence while it cannot
  // overflow, then the ratios K(a+i,x)/K(a+i-1,x) for the remaining orders.
  ncalc = nb;
  BK(1) = bk1;
  if (iend == 0) return;
  long j = 2 - k;
  if (j > 0) BK(j) = bk2;
  if (iend == 1) return;
  long m = std::min(to_long(wminf - nu), iend);
  long itemp = 1;  // last step of the forward recurrence that was taken
  for (long i = 2; i <= m; ++i) {
    t1 = bk1;
    bk1 = bk2;
    twonu = twonu + 2;
    if (ex < 1) {
      if (bk1 >= (static_cast<LD>(kXInf) / twonu) * ex) break;
    } else {
      if (bk1 / ex >= static_cast<LD>(kXInf) / twonu) break;
    }
    bk2 = twonu / ex * bk1 + t1;
    itemp = i;
    ++j;
    if (j > 0) BK(j) = bk2;
  }
  m = itemp;
  if (m == iend) return;
  ratio = bk2 / bk1;
  const long mplus1 = m + 1;
  ncalc = -1;
  for (long i = mplus1; i <= iend; ++i) {
    twonu = twonu + 2;
    ratio = twonu / ex + 1 / ratio;
    ++j;
    if (j > 1) {
      BK(j) = ratio;
    } else {
      if (bk2 >= static_cast<LD>(kXInf) / ratio) return;
      bk2 = ratio * bk2;
    }
  }
  ncalc = std::max(mplus1 - k, 1L);
  if (ncalc == 1) BK(1) = bk2;
  if (nb == 1) return;
  ratios_to_values();
}

long double bessel_k(Console& con, long double x, long double nu, double expo) {
  if (x < 0) {
    con.out() << "bessel_k's 'x' argument<0: " << x;
    return std::numeric_limits<long double>::quiet_NaN();
  }
  if (nu < 0) nu = -nu;
  const long double whole = std::floor(nu);
  const long double alpha = nu - whole;
  const long ize = static_cast<long>(expo);
  // An order too large for the work array is an allocation failure; an order
  // that is not a number leaves one entry, which the worker refuses.
  long nb = 1;
  std::vector<long double> work;
  try {
    if (whole >= static_cast<long double>(std::numeric_limits<long>::max() / 16)) throw std::bad_alloc();
    if (whole >= 0) nb = static_cast<long>(whole) + 1;
    work.assign(static_cast<std::size_t>(nb), 0.0L);
  } catch (const std::bad_alloc&) {
    con.err() << "bessel_k allocation error";
    fatal(-1, "bessel_k allocation error");
  } catch (const std::length_error&) {
    con.err() << "bessel_k allocation error";
    fatal(-1, "bessel_k allocation error");
  }
  long ncalc = 0;
  K_bessel(x, alpha, nb, ize, work, ncalc);
  if (ncalc != nb) {
    if (ncalc < 0) {
      con.err() << "bessel_k(" << x << "): ncalc (=" << ncalc << ") != nb (=" << nb
                << "); alpha=" << alpha << ". Arg. out of range?";
    } else {
      con.err() << "bessel_k(" << x << ",nu=" << (alpha + static_cast<long double>(nb) - 1)
                << "): precision lost in result";
    }
  }
  return work[static_cast<std::size_t>(nb - 1)];
}

}  // namespace gridelle
