// The latency histogram against an exact sort of the same samples: every
// percentile within 1 %, for spread-out and for heavy-tailed samples, and
// the counts at the 1-2-5 steps exact.
#include "seqchk/latency/Histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

using Seqchk::THistogram;

// The nearest-rank percentile of sorted samples.
std::uint64_t Exact(const std::vector<std::uint64_t> &Sorted,
                    unsigned PerMille) {
  const auto Rank = static_cast<std::size_t>(
      std::ceil(static_cast<double>(Sorted.size()) * PerMille / 1000.0));
  return Sorted[std::max<std::size_t>(Rank, 1) - 1];
}

TEST(LatencyHistogram, EveryPercentileIsWithinOnePercentOfAnExactSort) {
  std::mt19937_64 Random(29);
  // Log-uniform over 1 us to 1000 s, and a Pareto tail (alpha 1.1) from
  // 50 us, which puts a few samples far out.
  std::uniform_real_distribution<double> Exponent(3.0, 12.0);
  std::uniform_real_distribution<double> Unit(0.0, 1.0);
  const struct {
    const char *Name;
    std::function<double()> Draw;
    std::size_t Samples;
  } Cases[] = {
      {"spread out", [&] { return std::pow(10.0, Exponent(Random)); }, 100000},
      {"heavy-tailed",
       [&] { return 50000.0 / std::pow(1.0 - Unit(Random), 1.0 / 1.1); },
       100000},
      {"few", [&] { return std::pow(10.0, Exponent(Random)); }, 7},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    THistogram H;
    std::vector<std::uint64_t> Samples;
    for (std::size_t I = 0; I < C.Samples; ++I) {
      const auto Ns = static_cast<std::uint64_t>(
          std::min(C.Draw(), static_cast<double>(THistogram::Most)));
      Samples.push_back(Ns);
      H.Add(Ns);
    }
    std::sort(Samples.begin(), Samples.end());
    ASSERT_EQ(H.Count(), Samples.size());
    EXPECT_EQ(H.Min(), Samples.front());
    EXPECT_EQ(H.Max(), Samples.back());
    for (unsigned PerMille = 1; PerMille <= 1000; ++PerMille) {
      const auto Want = static_cast<double>(Exact(Samples, PerMille));
      const auto Got = static_cast<double>(H.Percentile(PerMille));
      ASSERT_LE(std::abs(Got - Want), 0.01 * Want) << PerMille;
      // An upper edge: a percentile is never told smaller than it is.
      ASSERT_GE(Got, Want) << PerMille;
    }
  }
}

TEST(LatencyHistogram, CountsAtThe125StepsAreExact) {
  std::mt19937_64 Random(5);
  std::uniform_real_distribution<double> Exponent(4.0, 10.5);
  THistogram H;
  std::vector<std::uint64_t> Samples;
  for (int I = 0; I < 20000; ++I)
    Samples.push_back(
        static_cast<std::uint64_t>(std::pow(10.0, Exponent(Random))));
  // Samples right on a step count as at most it; one past, as above.
  for (const std::uint64_t Edge : {100000ull, 200000ull, 5000000ull})
    for (const std::uint64_t Near : {Edge, Edge + 1})
      Samples.push_back(Near);
  for (const std::uint64_t Ns : Samples)
    H.Add(Ns);
  for (std::uint64_t Decade = 100000; Decade <= 10000000000; Decade *= 10)
    for (const std::uint64_t Step : {1, 2, 5}) {
      const std::uint64_t Bound = Decade * Step;
      const auto Want = static_cast<std::uint64_t>(
          std::count_if(Samples.begin(), Samples.end(),
                        [&](std::uint64_t Ns) { return Ns <= Bound; }));
      EXPECT_EQ(H.CountAtMost(Bound), Want) << Bound;
    }
}

TEST(LatencyHistogram, SamplesOutOfRangeGoToTheEndBucketsAndStillCount) {
  THistogram H;
  EXPECT_EQ(H.Percentile(500), 0u);
  for (const std::uint64_t Ns : {0ull, 1ull, 999ull, 2000000000000ull})
    H.Add(Ns);
  EXPECT_EQ(H.Count(), 4u);
  EXPECT_EQ(THistogram::BucketOf(0), 0u);
  EXPECT_EQ(THistogram::BucketOf(1000), 0u);
  EXPECT_EQ(THistogram::BucketOf(1001), 1u);
  EXPECT_EQ(THistogram::BucketOf(2000000000000),
            THistogram::BucketOf(THistogram::Most));
  EXPECT_EQ(H.Min(), 0u);
  EXPECT_EQ(H.Max(), 2000000000000u);
  EXPECT_EQ(H.Percentile(500), 0u); // up to 1 us: the smallest
  EXPECT_EQ(H.Percentile(1000), 2000000000000u);
  EXPECT_EQ(H.CountAtMost(1000), 3u);
}

} // namespace
