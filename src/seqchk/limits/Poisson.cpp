#include "seqchk/limits/Poisson.h"

#include <cmath>

namespace Seqchk {

namespace {
// Above this many errors the Wilson-Hilferty cube-root approximation of
// the gamma quantile is closer than 1e-9 to it, and the series of the
// incomplete gamma would take millions of terms.
constexpr std::uint64_t LargeCount = 1000000;

// The standard normal quantile of P (0.5 <= P < 1), by bisection on erfc:
// slow but certain, and it is asked for once a run.
long double NormalQuantile(long double P) {
  long double Low = 0, High = 40;
  for (int I = 0; I < 200; ++I) {
    const long double Mid = (Low + High) / 2;
    if (1 - std::erfc(Mid / std::sqrt(2.0L)) / 2 < P)
      Low = Mid;
    else
      High = Mid;
  }
  return (Low + High) / 2;
}

// The regularised lower incomplete gamma P(A, X): by its series below
// A + 1, else by the continued fraction of its complement (Lentz).
long double LowerGamma(long double A, long double X) {
  if (X <= 0)
    return 0;
  const long double Log = A * std::log(X) - X - std::lgamma(A);
  if (X < A + 1) {
    long double Term = 1 / A, Sum = Term;
    for (long double N = 1; N < 1e8L; ++N) {
      Term *= X / (A + N);
      Sum += Term;
      if (Term < Sum * 1e-21L)
        break;
    }
    return Sum * std::exp(Log);
  }
  constexpr long double Tiny = 1e-300L;
  long double B = X + 1 - A, C = 1 / Tiny, D = 1 / B, H = D;
  for (long double N = 1; N < 1e8L; ++N) {
    const long double An = -N * (N - A);
    B += 2;
    D = An * D + B;
    if (std::fabs(D) < Tiny)
      D = Tiny;
    C = B + An / C;
    if (std::fabs(C) < Tiny)
      C = Tiny;
    D = 1 / D;
    const long double Step = D * C;
    H *= Step;
    if (std::fabs(Step - 1) < 1e-21L)
      break;
  }
  return 1 - std::exp(Log) * H;
}
} // namespace

double PoissonUpperMean(std::uint64_t Errors, double Confidence) {
  const long double P = static_cast<long double>(Confidence) / 100;
  if (Errors == 0)
    return static_cast<double>(-std::log1p(-P));
  // P(at most B events; L) = Q(B + 1, L), so L is the P quantile of the
  // gamma distribution of shape B + 1 (half that of chi-square with
  // 2B + 2 degrees of freedom).
  const long double A = static_cast<long double>(Errors) + 1;
  const long double Z = NormalQuantile(P);
  const long double K = 2 * A;
  const long double Root = 1 - 2 / (9 * K) + Z * std::sqrt(2 / (9 * K));
  const long double Start = K * Root * Root * Root / 2;
  if (Errors > LargeCount)
    return static_cast<double>(Start);
  // LowerGamma rises with L: bisect a bracket around the start.
  long double Low = Start / 2, High = Start * 2 + 10;
  while (LowerGamma(A, Low) > P)
    Low /= 2;
  while (LowerGamma(A, High) < P)
    High *= 2;
  for (int I = 0; I < 200 && High - Low > High * 1e-16L; ++I) {
    const long double Mid = (Low + High) / 2;
    if (LowerGamma(A, Mid) < P)
      Low = Mid;
    else
      High = Mid;
  }
  return static_cast<double>((Low + High) / 2);
}

} // namespace Seqchk
