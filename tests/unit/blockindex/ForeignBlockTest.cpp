// Input that is a block from outside the place (one out of order, one sent
// from far away) is looked up only among the windows that depend on the
// block, for as far as it stays that block. It must stay that block no
// further than it really does: where the input turns back to the blocks
// round the place, in the middle of a block or at its start, the search
// finds the agreement there as it did without.
#include "NumberedModel.h"
#include "TrackPlaces.h"
#include "masters/Generator.h"
#include "masters/NumberedStream.h"
#include "seqchk/keep/BlockIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Seqchk::TBlockIndex;

Masters::TNumberedStream Seeded(std::size_t Count, std::uint64_t Seed) {
  Masters::TNumberedStream S(Count, Seed);
  Masters::FillSeeded(S.Master(), S.MasterLength(), Seed);
  return S;
}

std::string Stream(const Masters::TNumberedStream &S, std::uint64_t From,
                   std::size_t Size) {
  std::string Bytes(Size, '\0');
  S.Fill(From, reinterpret_cast<unsigned char *>(Bytes.data()), Size);
  return Bytes;
}

TEST(BlockIndex, ForeignCountsTheBytesOfTheBlockUpToItsEnd) {
  constexpr std::size_t Count = 4096;
  const Masters::TNumberedStream S = Seeded(Count, 5);
  const TBlockIndex Index(S);
  constexpr std::uint64_t Block = 777;
  constexpr std::size_t None = ~std::size_t{0};
  const struct {
    std::uint32_t Offset;
    std::size_t Size, Flip, Want;
  } Cases[] = {
      {8, 5000, None, Count - 8},             // to the block's end, no further
      {100, 50, None, 50},                    // as far as the input goes
      {4090, 100, None, 6},                   // the last bytes of the block
      {8, 5000, 0, 0},                        // a difference in the first word
      {8, 5000, 7, 7},                        // at its last byte
      {13, 5000, 8, 8},                       // in the second word, out of line
      {13, 5000, 13, 13},                     // past it
      {8, 5000, 4000, 4000},                  // far on
      {9, Count - 9, Count - 10, Count - 10}, // the block's last byte
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Offset << " " << C.Flip);
    std::string In = Stream(S, Block * Count + C.Offset, C.Size);
    if (C.Flip != None)
      In[C.Flip] = static_cast<char>(In[C.Flip] ^ 0x20);
    EXPECT_EQ(Index.Foreign(reinterpret_cast<const unsigned char *>(In.data()),
                            In.size(), C.Offset, S.Word(Block)),
              C.Want);
  }
}

TEST(BlockIndex, DistinctOnlyWhereEveryWindowOfTheMasterIsItsOwn) {
  constexpr std::size_t Count = 4096;
  EXPECT_TRUE(TBlockIndex(Seeded(Count, 5)).Distinct());
  // One stretch of 16 bytes again elsewhere, out of line with the first:
  // its windows stand for two offsets.
  Masters::TNumberedStream Again = Seeded(Count, 5);
  std::memcpy(Again.Master() + 2003, Again.Master() + 100, 16);
  const TBlockIndex Twice(Again);
  EXPECT_FALSE(Twice.Crowded());
  EXPECT_FALSE(Twice.Distinct());
  Masters::TNumberedStream Zeros(Count, 0);
  std::memset(Zeros.Master(), 0, Zeros.MasterLength());
  EXPECT_FALSE(TBlockIndex(Zeros).Distinct());
}

// Where the input, for a while a block from outside the place, turns back
// to the stream in the middle of a block, in step or with bytes lost: the
// place ends right there (the earliest 32 bytes that agree with the
// blocks round it), and the places are the model's.
TEST(NumberedTracker, InputOfAForeignBlockTurningBackIsFoundWhereItTurns) {
  std::mt19937 Random(23);
  for (const std::size_t N : {64u, 200u, 517u}) {
    const Masters::TNumberedStream S = Seeded(N, N);
    const std::size_t At = 4 * N;
    const std::string Far = Stream(S, 300 * N, N);
    for (std::size_t L = 9; L < N; L += L < 60 ? 1 : 37)
      for (const std::size_t Lost : {0u, 5u}) {
        SCOPED_TRACE(testing::Message() << N << " " << L << " " << Lost);
        std::string Input = Stream(S, 0, 9 * N);
        Input.replace(At, L + Lost, Far, 0, L);
        // The earliest offset from which 32 bytes agree with the stream
        // Lost on (the far block agrees with the blocks round the place
        // nowhere, but its last bytes may agree with the stream's by
        // chance).
        std::size_t Back = At + L;
        while (Input[Back - 1] == static_cast<char>(S.Byte(Back - 1 + Lost)))
          --Back;
        for (const bool Small : {false, true}) {
          const Seqchk::TTrackerLimits Limits =
              Small ? Seqchk::Testing::SmallNumberedLimits
                    : Seqchk::NumberedLimits;
          const auto Tracker = Seqchk::NumberedTracker(S, Limits);
          std::vector<std::uint64_t> Ends;
          std::vector<Seqchk::Testing::TModelPlace> Got;
          Tracker->OnPlace = [&](const Seqchk::TPlace &P,
                                 const Seqchk::TPlaceView &V) {
            Ends.push_back(P.Offset + V.Length);
            Got.push_back({P.Offset, P.Changed, P.Bits, P.Missing, P.Extra});
          };
          const auto *Bytes =
              reinterpret_cast<const unsigned char *>(Input.data());
          for (std::size_t From = 0; From < Input.size();) {
            const std::size_t Part =
                std::min(Input.size() - From, 1 + Random() % 300);
            Tracker->Feed({Bytes + From, Part});
            From += Part;
          }
          Tracker->Finish();
          ASSERT_EQ(Ends.size(), 1u) << Small;
          EXPECT_EQ(Ends[0], Back) << Small;
          EXPECT_EQ(Got, Seqchk::Testing::NumberedModelPlaces(Input, S,
                                                              Limits.HeadLimit))
              << Small;
        }
      }
  }
}

} // namespace
