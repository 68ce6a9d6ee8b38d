// Jumps of the stream of numbered blocks as far as they go: to every block
// below 2^63 and back, counted exactly, and sums of such jumps that stop
// at 2^64 - 1 rather than wrap. The inputs are a few real blocks of the
// stream at those positions.
#include "NumberedModel.h"
#include "ScriptedSystem.h"
#include "TrackPlaces.h"
#include "WholeRun.h"
#include "masters/Generator.h"
#include "masters/NumberedStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Seqchk::Testing::Describe;
using Seqchk::Testing::TModelPlace;

Masters::TNumberedStream Seeded(std::size_t Count, std::uint64_t Seed) {
  Masters::TNumberedStream S(Count, Seed);
  Masters::FillSeeded(S.Master(), S.MasterLength(), Seed);
  return S;
}

// Size bytes of the stream from the start of block Block.
struct TPiece {
  std::uint64_t Block, Size;
};

std::string Blocks(const Masters::TNumberedStream &S,
                   const std::vector<TPiece> &Pieces) {
  std::string Input;
  for (const TPiece &P : Pieces) {
    std::string Bytes(static_cast<std::size_t>(P.Size), '\0');
    S.Fill(P.Block * S.Count(), reinterpret_cast<unsigned char *>(Bytes.data()),
           Bytes.size());
    Input += Bytes;
  }
  return Input;
}

// The last block a jump can reach: its start is below 2^63, the next
// block's is not.
std::uint64_t LastBlock(std::uint64_t N) {
  return static_cast<std::uint64_t>(INT64_MAX) / N;
}

// Where each place is, and what it lost or repeated; a place that never
// came back in step has neither.
struct TJump {
  std::uint64_t Offset, Missing, Extra;
  bool operator==(const TJump &) const = default;
};

TEST(NumberedJumps, ReachEveryBlockBelowTwoToThe63AndNoFurther) {
  // A count whose block numbers' last byte may be anything up to the
  // last block's, and one long enough that it is always 0.
  for (const std::uint64_t N : {16u, 200u}) {
    SCOPED_TRACE(N);
    const Masters::TNumberedStream S = Seeded(static_cast<std::size_t>(N), 7);
    const std::uint64_t Top = LastBlock(N);
    const struct {
      const char *Name;
      std::vector<TPiece> Input;
      std::vector<TJump> Places;
    } Cases[] = {
        {"forward to the last block below 2^63",
         {{0, 2 * N}, {Top, 3 * N}},
         {{2 * N, Top * N - 2 * N, 0}}},
        {"forward to the last block, the input ending 40 bytes on",
         {{0, 2 * N}, {Top, 40}},
         {{2 * N, Top * N - 2 * N, 0}}},
        {"forward to the first block at 2^63: no jump",
         {{0, 2 * N}, {Top + 1, 3 * N}},
         {{2 * N, 0, 0}}},
        {"on in step past 2^63, then back to a block below it",
         {{0, 2 * N}, {Top - 3, 6 * N}, {Top - 3, 2 * N}},
         {{2 * N, (Top - 3) * N - 2 * N, 0}, {8 * N, 0, 6 * N}}},
        {"on in step past 2^63, then back to a block past it: no jump",
         {{0, 2 * N}, {Top - 3, 8 * N}, {Top + 1, 2 * N}},
         {{2 * N, (Top - 3) * N - 2 * N, 0}, {10 * N, 0, 0}}},
        // From block Top + 3, the jump back to block 3 repeats Top x N
        // bytes, still below 2^63; to block 2 it would repeat N more,
        // which no count below 2^63 holds.
        {"from past 2^63 back to the first block within 2^63 - 1",
         {{0, 2 * N}, {Top, 3 * N}, {3, 2 * N}},
         {{2 * N, Top * N - 2 * N, 0}, {5 * N, 0, Top * N}}},
        {"from past 2^63 back to the block before it: no jump",
         {{0, 2 * N}, {Top, 3 * N}, {2, 2 * N}},
         // (At count 16 block Top + 3's number, 2^59 + 2, begins with
         // the 7 bytes of block 2's.)
         {{2 * N, Top * N - 2 * N, 0}, {5 * N + (N == 16 ? 7 : 0), 0, 0}}},
    };
    for (const auto &C : Cases) {
      SCOPED_TRACE(C.Name);
      const std::string Input = Blocks(S, C.Input);
      const std::vector<TModelPlace> Want =
          Seqchk::Testing::NumberedModelPlaces(Input, S);
      std::uint64_t Total = 0;
      // In odd pieces, so that a jump's block and the next number come in
      // more than one.
      const std::vector<TModelPlace> Got = Seqchk::Testing::TrackNumbered(
          Input, S, [] { return std::size_t{13}; }, &Total);
      EXPECT_EQ(Total, Input.size());
      std::vector<TJump> Jumps;
      for (const TModelPlace &P : Want)
        Jumps.push_back({P.Offset, P.Missing, P.Extra});
      EXPECT_EQ(Jumps, C.Places);
      ASSERT_EQ(Got.size(), Want.size());
      for (std::size_t I = 0; I < Got.size(); ++I)
        EXPECT_EQ(Got[I], Want[I])
            << Describe(Got[I]) << " / " << Describe(Want[I]);
    }
  }
}

// Each round trip is a jump forward to the last block below 2^63 and one
// back to block 3, each of nearly 2^63 bytes: two of them still add up
// exactly, three stop at 2^64 - 1, in the summary and in the JSON alike,
// and the bit error rate stays that of the one flipped bit.
TEST(NumberedJumps, SumsStopAtTheirMostRatherThanWrap) {
  constexpr std::size_t N = 16;
  const Masters::TNumberedStream S = Seeded(N, 7);
  const std::uint64_t Top = LastBlock(N); // Top x N = 2^63 - 16
  const struct {
    int Trips;
    std::string Summary, Sums, Stream;
  } Cases[] = {
      {2,
       "Checked 224 characters: 5 damaged places, 1 changed (1 bit), "
       "18446744073709551440 missing, 18446744073709551584 extra, bit error "
       "rate 5.6e-04",
       "\"places\":5,\"changed_bytes\":1,\"changed_bits\":1,"
       "\"missing_bytes\":18446744073709551440,"
       "\"extra_bytes\":18446744073709551584,\"bit_error_rate\":5.580e-04",
       "Stream: 9223372036854775840 positions, 128 received, "
       "9223372036854775712 lost, 16 out of order, 96 duplicated"},
      {3,
       "Checked 304 characters: 7 damaged places, 1 changed (1 bit), "
       "18446744073709551615 missing, 18446744073709551615 extra, bit error "
       "rate 4.1e-04",
       "\"places\":7,\"changed_bytes\":1,\"changed_bits\":1,"
       "\"missing_bytes\":18446744073709551615,"
       "\"extra_bytes\":18446744073709551615,\"bit_error_rate\":4.112e-04",
       "Stream: 9223372036854775840 positions, 128 received, "
       "9223372036854775712 lost, 16 out of order, 176 duplicated"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Trips);
    std::vector<TPiece> Pieces = {{0, 4 * N}};
    for (int T = 0; T < C.Trips; ++T) {
      Pieces.push_back({Top, 3 * N});
      Pieces.push_back({3, 2 * N});
    }
    std::string Input = Blocks(S, Pieces);
    Input[9] = static_cast<char>(Input[9] ^ 0x10);
    const auto Run = [&](const char *Json) {
      TScriptedSystem Sys;
      Sys.Arrive(0, Input);
      return RunSeqchk(Sys,
                       {"-numbered", "-count=16", "-seed=7", "-keep", Json});
    };
    const TRun Plain = Run("-status");
    EXPECT_EQ(Plain.Status, 1);
    const std::vector<std::string> Lines = LinesStarting(Plain.Err, "");
    ASSERT_EQ(Lines.size(), 2 * static_cast<std::size_t>(C.Trips) + 3);
    EXPECT_EQ(Lines[0], "Mismatch at 9 character: 1 changed (1 bit)");
    EXPECT_EQ(Lines[1], "Mismatch at 64 character: " +
                            std::to_string(Top * N - 4 * N) + " missing");
    EXPECT_EQ(Lines[2], "Mismatch at 112 character: " +
                            std::to_string(Top * N) + " extra");
    EXPECT_EQ(Lines[3], "Mismatch at 144 character: " +
                            std::to_string(Top * N - 5 * N) + " missing");
    // Past 2^63 the positions are counted as exactly as below it.
    EXPECT_EQ(Lines[Lines.size() - 2], C.Stream);
    EXPECT_EQ(Lines.back(), C.Summary);
    const TRun Json = Run("-json");
    EXPECT_NE(Json.Out.find(C.Sums), std::string::npos) << Json.Out;
    EXPECT_NE(Json.Out.find("\"message\":\"" + C.Summary + "\""),
              std::string::npos);
  }
}

} // namespace
