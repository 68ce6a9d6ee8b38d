// The upper bound of a Poisson mean against values worked out apart from
// the code: with mpmath at 40 digits, as the root of the regularised
// incomplete gamma function (and -ln(1 - C) for no errors).
#include "seqchk/limits/Poisson.h"
#include "seqchk/report/ReportTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(PoissonBound, MatchesIndependentValues) {
  const struct {
    std::uint64_t Errors;
    double Confidence;
    double Mean;
  } Cases[] = {
      {0, 90, 2.30258509299405},          {0, 95, 2.99573227355399},
      {0, 99, 4.60517018598809},          {0, 99.9, 6.90775527898214},
      {1, 90, 3.88972016986743},          {1, 95, 4.74386451839058},
      {1, 99, 6.63835206799381},          {1, 99.9, 9.23341347645159},
      {10, 90, 15.4066411719765},         {10, 95, 16.9622192357219},
      {10, 99, 20.1446802187969},         {10, 99.9, 24.1339711454176},
      {1000, 90, 1041.75456907764},       {1000, 95, 1053.60312213330},
      {1000, 99, 1076.06960743831},       {1000, 99.9, 1101.62694387903},
      {1000000, 90, 1001282.76614040},    {1000000, 99.9, 1003094.08391497},
      {1000000000, 90, 1000040527.43300}, {1000000000, 95, 1000052016.40732},
      {1000000000, 99, 1000073568.04978}, {1000000000, 99.9, 1000097725.57577},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(std::to_string(C.Errors) + " at " +
                 std::to_string(C.Confidence));
    const double Mean = Seqchk::PoissonUpperMean(C.Errors, C.Confidence);
    EXPECT_NEAR(Mean, C.Mean, C.Mean * 1e-10);
  }
}

// Three significant digits, as the line writes them: 10^12 clean bits at
// 95 % bound the rate at 3.00e-12, and a gigabyte at 3.49e-10.
TEST(PoissonBound, WrittenWithThreeDigits) {
  const struct {
    std::uint64_t Errors;
    double Bits;
    double Confidence;
    const char *Line;
  } Cases[] = {
      {0, 1e12, 95, "Bit error rate below 3.00e-12 at 95 % confidence"},
      {0, 8.0 * 1073741824, 95,
       "Bit error rate below 3.49e-10 at 95 % confidence"},
      {1000, 1e12, 99.9, "Bit error rate below 1.10e-09 at 99.9 % confidence"},
      {1000000000000ULL, 1e15, 95,
       "Bit error rate below 1.00e-03 at 95 % confidence"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Line);
    const double Bound =
        Seqchk::PoissonUpperMean(C.Errors, C.Confidence) / C.Bits;
    EXPECT_EQ(Seqchk::BerBoundText(Bound, C.Confidence), C.Line);
  }
}

// At 10^12 errors the bound lies z = 1.6448536 standard deviations above
// the count at 95 %, plus the skew's (z^2 + 2) / 3 (Cornish-Fisher):
// 10^12 + 1644853.6 + 1.57.
TEST(PoissonBound, HugeCountsSitAFewDeviationsAbove) {
  const double Mean = Seqchk::PoissonUpperMean(1000000000000ULL, 95);
  EXPECT_NEAR(Mean - 1e12, 1644855.2, 0.5);
}

} // namespace
