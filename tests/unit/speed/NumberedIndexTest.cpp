// The index of the blocks round a place is built again in the memory of
// the one before: it must find just what a fresh index of the same blocks
// finds, whatever range the one before had.
#include "seqchk/keep/NumberedIndex.h"
#include "masters/Generator.h"
#include "masters/NumberedStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Seqchk::TNumberedIndex;

// Every position each window of [Low, High) is found at, window by window.
std::vector<std::vector<std::uint64_t>>
Found(const TNumberedIndex &Index, const Masters::TNumberedStream &Stream) {
  std::vector<std::vector<std::uint64_t>> All;
  std::vector<unsigned char> Window(TNumberedIndex::WindowSize);
  for (std::uint64_t Q = Index.Low(); Q < Index.High(); ++Q) {
    Stream.Fill(Q, Window.data(), Window.size());
    const std::uint64_t H = Index.HashOf(Window.data());
    std::vector<std::uint64_t> At;
    if (Index.MayHold(H))
      Index.ForEach(H, [&](std::uint64_t P) { At.push_back(P); });
    std::sort(At.begin(), At.end());
    All.push_back(std::move(At));
  }
  return All;
}

TEST(NumberedIndex, BuiltAgainFindsWhatAFreshIndexFinds) {
  constexpr std::size_t Count = 64;
  Masters::TNumberedStream Stream(Count, 7);
  Masters::FillSeeded(Stream.Master(), Stream.MasterLength(), 7);
  struct TCase {
    std::uint64_t FirstLow, FirstHigh, Low, High;
  };
  const TCase Cases[] = {
      {0, 3 * Count + 32, 5 * Count, 8 * Count + 32},     // same size, later
      {0, 9 * Count + 32, 2 * Count, 4 * Count + 32},     // smaller
      {Count, 2 * Count + 32, 0, 6 * Count + 32},         // larger
      {4 * Count, 7 * Count + 32, Count, 4 * Count + 32}, // overlapping
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Low);
    TNumberedIndex Again(Stream, C.FirstLow, C.FirstHigh);
    Again.Build(Stream, C.Low, C.High);
    const TNumberedIndex Fresh(Stream, C.Low, C.High);
    EXPECT_EQ(Again.Low(), C.Low);
    EXPECT_EQ(Again.High(), C.High);
    const auto Rebuilt = Found(Again, Stream);
    EXPECT_EQ(Rebuilt, Found(Fresh, Stream));
    // Each window is found at least where it is.
    for (std::size_t I = 0; I < Rebuilt.size(); ++I)
      EXPECT_TRUE(
          std::binary_search(Rebuilt[I].begin(), Rebuilt[I].end(), C.Low + I));
  }
}

} // namespace
