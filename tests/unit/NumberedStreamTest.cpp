// The stream of numbered blocks, pinned byte for byte. The pinned values
// were worked out with an independent implementation of the published
// algorithms (SplitMix64, xoshiro256**) and of the block format.
#include "masters/NumberedStream.h"
#include "NumberedModel.h"
#include "ScriptedSystem.h"
#include "TrackPlaces.h"
#include "WholeRun.h"
#include "masters/Generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>

namespace {

std::string Hex(const std::string &Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string Text;
  for (const char C : Bytes) {
    Text += Digits[static_cast<unsigned char>(C) >> 4];
    Text += Digits[static_cast<unsigned char>(C) & 15];
  }
  return Text;
}

std::string Stream(const Masters::TNumberedStream &S, std::uint64_t From,
                   std::size_t Size) {
  std::string Bytes(Size, '\0');
  S.Fill(From, reinterpret_cast<unsigned char *>(Bytes.data()), Size);
  return Bytes;
}

Masters::TNumberedStream Seeded(std::size_t Count, std::uint64_t Seed) {
  Masters::TNumberedStream S(Count, Seed);
  Masters::FillSeeded(S.Master(), S.MasterLength(), Seed);
  return S;
}

TEST(NumberedStream, IsPinnedForTwoSeedsAndAMasterFile) {
  EXPECT_EQ(Hex(Stream(Seeded(16, 1), 0, 36)),
            "0000000000000000e53ca2141ade2b570100000000000000a2fc496acc22190d"
            "02000000");
  EXPECT_EQ(Hex(Stream(Seeded(20, 7), 0, 44)),
            "000000000000000087d758fb3cfe07440f8de9fa0100000000000000d3df7835"
            "7d951e005b85c93402000000");
  Masters::TNumberedStream File(20, 0);
  std::memcpy(File.Master(), "0123456789ab", 12);
  EXPECT_EQ(Hex(Stream(File, 0, 44)),
            "00000000000000009ffc2f480d9d16d597f47c190100000000000000c4548b92"
            "5eab4e59cc5cd8c302000000");
}

TEST(NumberedStream, AnyPieceIsThePieceOfTheWhole) {
  const Masters::TNumberedStream S = Seeded(37, 5);
  const std::string Whole = Stream(S, 0, 37 * 40);
  for (std::size_t From : {0u, 1u, 7u, 8u, 9u, 15u, 36u, 37u, 45u, 300u})
    for (std::size_t Size : {0u, 1u, 8u, 29u, 37u, 100u, 500u}) {
      SCOPED_TRACE(std::to_string(From) + " " + std::to_string(Size));
      EXPECT_EQ(Stream(S, From, Size), Whole.substr(From, Size));
      for (std::size_t I = 0; I < Size; I += 13)
        EXPECT_EQ(static_cast<char>(S.Byte(From + I)), Whole[From + I]);
    }
  // Far out, the block number shows in the first 8 bytes of its block.
  const std::uint64_t Far = 0x0123456789ULL;
  EXPECT_EQ(Hex(Stream(S, Far * 37, 8)), "8967452301000000");
}

TEST(NumberedStream, MatchCountsTheBytesInStep) {
  const Masters::TNumberedStream S = Seeded(4096, 3);
  std::string Bytes = Stream(S, 1000, 20000);
  const auto *Data = reinterpret_cast<const unsigned char *>(Bytes.data());
  EXPECT_EQ(S.Match(Data, Bytes.size(), 1000), Bytes.size());
  Bytes[12345] = static_cast<char>(Bytes[12345] ^ 1);
  EXPECT_EQ(S.Match(Data, Bytes.size(), 1000), 12345u);
  EXPECT_EQ(S.Match(Data, Bytes.size(), 1001), 0u);
  // A difference anywhere, from any starting position, found where it is:
  // in blocks too short for the wide compare, and at every byte of the
  // wide compare's strides in longer ones.
  for (const auto &[Count, Length, Step] :
       {std::tuple{100u, 400u, 7u}, std::tuple{600u, 1300u, 1u}}) {
    const Masters::TNumberedStream Short = Seeded(Count, 4);
    for (std::uint64_t From : {0u, 3u, 8u, 13u, 99u, 150u})
      for (std::size_t At = 0; At < Length; At += Step) {
        std::string Piece = Stream(Short, From, Length);
        Piece[At] = static_cast<char>(Piece[At] ^ 0x40);
        EXPECT_EQ(
            Short.Match(reinterpret_cast<const unsigned char *>(Piece.data()),
                        Piece.size(), From),
            At)
            << From;
      }
  }
}

} // namespace

namespace {

using Seqchk::Testing::TModelPlace;

// The model of damaged places on numbered blocks gives the worked
// examples: whatever the tracker is to be, it must agree with these.
TEST(NumberedModel, CountsLossesAndRepeatsOfAnySizeExactly) {
  constexpr std::size_t N = 256;
  const Masters::TNumberedStream S = Seeded(N, 7);
  const std::string Clean = Stream(S, 0, 40 * N);
  const auto Cut = [&](std::string Bytes, std::size_t At, std::size_t Size) {
    return Bytes.erase(At, Size);
  };
  const std::string Block5 = Clean.substr(5 * N, N);
  std::string Swapped = Clean;
  std::copy_n(Clean.begin() + 6 * N, N, Swapped.begin() + 5 * N);
  std::copy_n(Clean.begin() + 5 * N, N, Swapped.begin() + 6 * N);
  std::string TenDrops = Clean;
  for (int D = 9; D >= 0; --D)
    TenDrops.erase(static_cast<std::size_t>(D) * 3 * N + 100, 300);
  const struct {
    const char *Name;
    std::string Input;
    std::vector<TModelPlace> Places;
  } Cases[] = {
      {"clean", Clean, {}},
      {"three whole blocks lost",
       Cut(Clean, 5 * N, 3 * N),
       {{5 * N, 0, 0, 3 * N, 0}}},
      {"a block sent twice",
       Clean.substr(0, 6 * N) + Block5 + Clean.substr(6 * N),
       {{6 * N, 0, 0, 0, N}}},
      {"a block sent again later",
       Clean.substr(0, 20 * N) + Block5 + Clean.substr(20 * N),
       {{20 * N, 0, 0, 0, N}}},
      {"two blocks swapped",
       Swapped,
       {{5 * N, 0, 0, N, 0}, {6 * N, 0, 0, 0, N}}},
      {"a late start", Clean.substr(3000), {{0, 0, 0, 3000, 0}}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<TModelPlace> Got =
        Seqchk::Testing::NumberedModelPlaces(C.Input, S);
    ASSERT_EQ(Got.size(), C.Places.size());
    for (std::size_t I = 0; I < Got.size(); ++I)
      EXPECT_EQ(Got[I], C.Places[I]) << Seqchk::Testing::Describe(Got[I]);
  }
  // Ten drops of 300 bytes, more than half a block each: ten places of
  // 300 missing.
  const std::vector<TModelPlace> Drops =
      Seqchk::Testing::NumberedModelPlaces(TenDrops, S);
  ASSERT_EQ(Drops.size(), 10u);
  for (const TModelPlace &P : Drops)
    EXPECT_EQ(P.Missing, 300u) << Seqchk::Testing::Describe(P);
}

} // namespace

namespace {

// The tracker against the model, over generated damage of every kind the
// numbered stream is for, fed in pieces of every size.
TEST(NumberedTracker, AgreesWithTheModel) {
  std::mt19937 Random(17);
  for (int Case = 0; Case < 1000; ++Case) {
    SCOPED_TRACE(Case);
    // Mostly short blocks; now and then blocks long enough that a block
    // number's last byte is always 0.
    const bool Long = Case % 8 == 0;
    const std::size_t N = Long ? 256 + Random() % 300 : 16 + Random() % 48;
    const Masters::TNumberedStream S = Seeded(N, Random() % 5);
    std::string Input = Stream(S, 0, N * (4 + Random() % (Long ? 4 : 20)));
    const int Edits = static_cast<int>(Random() % 4);
    for (int E = 0; E < Edits && Input.size() > 2 * N; ++E) {
      const std::size_t At = Random() % Input.size();
      const std::size_t Size = 1 + Random() % (3 * N);
      switch (Random() % 5) {
      case 0: // a flip, on a number or not
        Input[At] = static_cast<char>(Input[At] ^ (1 + Random() % 255));
        break;
      case 1: // bytes lost
        Input.erase(At, Size);
        break;
      case 2: // bytes sent again
        Input.insert(At, Input.substr(At - std::min(At, Size), Size));
        break;
      case 3: // a block from far away
        Input.insert(At, Stream(S, N * (100 + Random() % 1000), N));
        break;
      case 4: // a late start
        Input.erase(0, std::min(Input.size(), Size));
        break;
      }
    }
    // Every other case with limits of a few hundred bytes, under which
    // the longer places let their heads go; some with a long stretch of
    // noise in place of the stream, or in it with a loss after it.
    const bool Small = Case % 2 == 1;
    if (Small && Case % 4 == 1 && Input.size() > N) {
      const std::size_t At = Random() % Input.size();
      const int Kind = static_cast<int>(Random() % 3);
      // The third kind ends its place with an extra run longer than the
      // latest bits a long place keeps, its changed bytes in the head's.
      std::string Noise((Kind == 2 ? 4300 : 500) + Random() % 3000, '\0');
      for (char &C : Noise)
        C = static_cast<char>(Random());
      if (Kind == 0)
        Input.replace(At, Noise.size(), Noise);
      else if (Kind == 1)
        Input.insert(At, Noise).erase(At + Noise.size(), Random() % 50);
      else
        Input.replace(At, Random() % 1500, Noise);
    }
    const Seqchk::TTrackerLimits Limits =
        Small ? Seqchk::Testing::SmallNumberedLimits : Seqchk::NumberedLimits;
    std::uint64_t Total = 0;
    const std::vector<TModelPlace> Got = Seqchk::Testing::TrackNumbered(
        Input, S, [&] { return std::size_t{1} + Random() % 100; }, &Total,
        Limits);
    EXPECT_EQ(Total, Input.size());
    const std::vector<TModelPlace> Want =
        Seqchk::Testing::NumberedModelPlaces(Input, S, Limits.HeadLimit);
    std::string Said;
    for (const auto &P : Got)
      Said += "got " + Seqchk::Testing::Describe(P) + "\n";
    for (const auto &P : Want)
      Said += "want " + Seqchk::Testing::Describe(P) + "\n";
    ASSERT_EQ(Got.size(), Want.size()) << Said << " N=" << N;
    for (std::size_t I = 0; I < Got.size(); ++I)
      ASSERT_EQ(Got[I], Want[I]) << Seqchk::Testing::Describe(Got[I]) << " / "
                                 << Seqchk::Testing::Describe(Want[I]);
  }
}

} // namespace

namespace {

std::string HexLine(const std::string &Bytes) {
  std::string Text;
  for (std::size_t I = 0; I < Bytes.size(); ++I)
    Text += (I ? " " : "") + Hex(Bytes.substr(I, 1));
  return Text;
}

// A loss of 5 GB is one place, counted exactly, and the dump shows the
// stream where the input was.
TEST(NumberedRun, ALossOfFiveGigabytesIsOnePlace) {
  const Masters::TNumberedStream S = Seeded(4096, 7);
  constexpr std::uint64_t Lost = 5000000000;
  TScriptedSystem Sys;
  Sys.Arrive(0, Stream(S, 0, 10000) + Stream(S, 10000 + Lost, 20000));
  const TRun R =
      RunSeqchk(Sys, {"-numbered", "-count=4096", "-seed=7", "-keep", "-dump"});
  EXPECT_EQ(
      R.Err,
      "Mismatch at 10000 character: 5000000000 missing\r\n"
      "  expected: " +
          HexLine(Stream(S, 10000, 16)) +
          "\r\n"
          "  received: " +
          HexLine(Stream(S, 10000 + Lost, 16)) +
          "\r\n"
          "Stream: 5000030000 positions, 30000 received, 5000000000 lost, 0 "
          "out of order, 0 duplicated\r\n"
          "Checked 30000 characters: 1 damaged place, 0 changed (0 "
          "bits), 5000000000 missing, 0 extra, bit error rate 0.0e+00\r\n");
}

} // namespace
