// One index serves every place of a run: the table of a block's windows
// stands for each block round the place, and the windows that reach into
// a number or into the next block are indexed for each place. Every
// position of a place's blocks must be found where it is, whichever place
// the index served before, near the starts of blocks above all.
#include "seqchk/keep/BlockIndex.h"
#include "masters/Generator.h"
#include "masters/NumberedStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Seqchk::TBlockIndex;

// The positions the index visits for the stream's own window at Q.
std::vector<std::uint64_t> Visited(const TBlockIndex &Index,
                                   const Masters::TNumberedStream &Stream,
                                   std::uint64_t Q) {
  std::vector<unsigned char> Window(TBlockIndex::WindowSize);
  Stream.Fill(Q, Window.data(), Window.size());
  const std::uint64_t H = Index.HashOf(Window.data());
  std::vector<std::uint64_t> At;
  if (Index.MayHold(H))
    Index.ForEach(H, Window.data(), [&](std::uint64_t P) { At.push_back(P); });
  return At;
}

TEST(BlockIndex, FindsEveryPositionOfEachPlaceItServes) {
  // Blocks too short for the table (all their windows depend on the
  // block), just long enough, and long.
  for (const std::size_t Count : {16u, 24u, 25u, 40u, 64u, 4096u}) {
    SCOPED_TRACE(Count);
    Masters::TNumberedStream Stream(Count, 7);
    Masters::FillSeeded(Stream.Master(), Stream.MasterLength(), 7);
    TBlockIndex Index(Stream);
    EXPECT_FALSE(Index.Crowded());
    // Places one after another: the first blocks, far on, back, and
    // overlapping the one before.
    for (const std::uint64_t Block : {0u, 1u, 9u, 3u, 4u, 1000000u}) {
      SCOPED_TRACE(Block);
      const std::uint64_t Low = Block > 0 ? (Block - 1) * Count : 0;
      const std::uint64_t High = (Block + 2) * Count + 32;
      Index.Build(Stream, Low, High);
      for (std::uint64_t Q = Low; Q < High; ++Q) {
        const auto At = Visited(Index, Stream, Q);
        EXPECT_NE(std::find(At.begin(), At.end(), Q), At.end()) << Q;
        for (const std::uint64_t P : At)
          EXPECT_TRUE(P >= Low && P < High) << Q << " " << P;
      }
      // The same bytes in a block outside the place: not found.
      const std::uint64_t Far = Low + 100 * Count;
      for (std::uint64_t Q = Far; Q < Far + Count; ++Q)
        EXPECT_TRUE(Visited(Index, Stream, Q).empty()) << Q;
    }
  }
}

TEST(BlockIndex, SparseOnLongBlocksStillFindsEveryAgreement) {
  // Past 4 MiB a block's offsets are sampled: every stretch of 32 bytes
  // must still hold a looked-up window at a sampled offset, so each
  // position is found from one of the lookups it covers.
  constexpr std::uint64_t Count = 5u * 1024 * 1024 + 3;
  Masters::TNumberedStream Stream(Count, 3);
  Masters::FillSeeded(Stream.Master(), Stream.MasterLength(), 3);
  TBlockIndex Index(Stream);
  ASSERT_GT(Index.Stride(), 1u);
  ASSERT_LE(Index.Stride() + Index.Width(), 33u);
  const std::uint64_t Low = 4 * Count, High = 7 * Count + 32;
  Index.Build(Stream, Low, High);
  // Round the starts of blocks, and in their middle.
  for (const std::uint64_t From :
       {Low, 5 * Count - 40, 6 * Count - 40, Low + Count / 2, 7 * Count - 40}) {
    // (A place's agreements begin before the last 32 positions indexed.)
    for (std::uint64_t Back = From; Back < std::min(From + 80, High - 32);
         ++Back) {
      bool Found = false;
      for (std::uint64_t J = 0; J <= Index.Reach() && !Found; ++J)
        if ((Back + J) % Index.Stride() == 0) {
          const auto At = Visited(Index, Stream, Back + J);
          Found = std::find(At.begin(), At.end(), Back + J) != At.end();
        }
      EXPECT_TRUE(Found) << Back;
    }
  }
}

TEST(BlockIndex, AMasterOfLittleVarietyIsCrowded) {
  constexpr std::size_t Count = 4096;
  Masters::TNumberedStream Zeros(Count, 0);
  std::memset(Zeros.Master(), 0, Zeros.MasterLength());
  EXPECT_TRUE(TBlockIndex(Zeros).Crowded());
  Masters::TNumberedStream Digits(Count, 0);
  for (std::size_t I = 0; I < Digits.MasterLength(); ++I)
    Digits.Master()[I] = static_cast<unsigned char>('0' + I % 10);
  EXPECT_TRUE(TBlockIndex(Digits).Crowded());
}

} // namespace
