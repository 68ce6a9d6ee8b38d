// The damage report: the worked kinds of damage, the texts, and the
// tracker against a brute-force model over generated inputs.
#include "DamageModel.h"
#include "Repeated.h"
#include "ScriptedStream.h"
#include "TrackPlaces.h"
#include "seqchk/keep/Tracker.h"
#include "seqchk/report/ReportTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

namespace {

using Seqchk::Testing::Describe;
using Seqchk::Testing::ModelPlaces;
using Seqchk::Testing::TModelPlace;

// The tracker's places, checked for the totals it keeps as well.
template <class TPieces>
std::vector<TModelPlace>
Track(const std::string &Input, const std::string &Master, std::size_t Start,
      TPieces Pieces, const Seqchk::TTrackerLimits &Limits = {}) {
  std::uint64_t Total = 0;
  const auto Places = Seqchk::Testing::TrackPlaces(Input, Master, Start, Pieces,
                                                   &Total, Limits);
  EXPECT_EQ(Total, Input.size());
  return Places;
}

std::vector<TModelPlace> TrackWhole(const std::string &Input,
                                    const std::string &Master) {
  return Track(Input, Master, 0, [] { return std::size_t{1} << 30; });
}

std::string RandomBytes(std::mt19937 &Random, std::size_t Size) {
  std::string Bytes(Size, '\0');
  for (char &C : Bytes)
    C = static_cast<char>(Random() & 0xFF);
  return Bytes;
}

// ------------------------------------------------ the kinds of damage

TEST(DamageKinds, EachKindIsToldApart) {
  std::mt19937 Random(7);
  const std::string Master = RandomBytes(Random, 1000);
  const std::string Clean = Repeated(Master, 20000);
  const auto Flip = [](std::string S, std::size_t At, int Mask) {
    S[At] = static_cast<char>(S[At] ^ Mask);
    return S;
  };
  const auto Drop = [](std::string S, std::size_t At, std::size_t K) {
    return S.erase(At, K);
  };
  const struct {
    const char *Name;
    std::string Input;
    std::vector<TModelPlace> Places;
  } Cases[] = {
      {"clean", Clean, {}},
      {"one flipped bit", Flip(Clean, 5000, 0x10), {{5000, 1, 1, 0, 0}}},
      // Checked from its first byte, as with a master known in advance.
      {"a flip in the first bytes", Flip(Clean, 2, 0x01), {{2, 1, 1, 0, 0}}},
      {"a noise burst",
       Flip(Flip(Flip(Clean, 5000, 0xFF), 5003, 0x01), 5009, 0x03),
       {{5000, 3, 11, 0, 0}}},
      {"an overrun that dropped 17",
       Drop(Clean, 7000, 17),
       {{7000, 0, 0, 17, 0}}},
      {"noise slipped in",
       std::string(Clean).insert(9000, "\x01\x02\x03\x04"),
       {{9000, 0, 0, 0, 4}}},
      {"a stretch sent twice",
       std::string(Clean).insert(9100, Clean.substr(9000, 100)),
       {{9100, 0, 0, 0, 100}}},
      {"a drop then a flip",
       Flip(Drop(Clean, 7000, 20), 7010, 0x80),
       {{7000, 1, 1, 20, 0}}},
      {"a lost repetition and 3 more",
       Drop(Clean, 7000, 1003),
       {{7000, 0, 0, 3, 0}}},
      // Dropping more than half the master reads as the rest of it sent
      // twice.
      {"a drop of 700", Drop(Clean, 7000, 700), {{7000, 0, 0, 0, 300}}},
      // Slips closer than 32 bytes make one place, counted edit by edit.
      {"two drops 20 bytes apart",
       Drop(Drop(Clean, 5020, 1), 5000, 1),
       {{5000, 0, 0, 2, 0}}},
      {"a drop and a byte added 10 bytes on",
       std::string(Drop(Clean, 5000, 1)).insert(5010, "\x5A"),
       {{5000, 0, 0, 1, 1}}},
      {"a flip between two bytes added",
       Flip(std::string(Clean).insert(6020, "\r").insert(6000, "\r"), 6010,
            0x04),
       {{6000, 1, 1, 0, 2}}},
      {"damage near the end",
       Flip(Clean, Clean.size() - 5, 0x01),
       {{Clean.size() - 5, 1, 1, 0, 0}}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(TrackWhole(C.Input, Master), C.Places);
    EXPECT_EQ(ModelPlaces(C.Input, Master, 0), C.Places);
  }
}

TEST(DamageKinds, APlaceOfMoreEditsThanItCountsIsOneRun) {
  // Bytes dropped 10 apart make one place; up to 256 of them are counted
  // edit by edit, and more as one run with the bytes beside it changed.
  std::mt19937 Random(5);
  const std::string Master = RandomBytes(Random, 4096);
  const std::string Clean = Repeated(Master, 40000);
  for (const std::size_t Drops : {255u, 256u, 257u}) {
    SCOPED_TRACE(Drops);
    std::string Input = Clean;
    for (std::size_t K = Drops; K-- > 0;)
      Input.erase(5000 + 10 * K, 1);
    const std::vector<TModelPlace> Places = TrackWhole(Input, Master);
    EXPECT_EQ(Places, ModelPlaces(Input, Master, 0));
    ASSERT_EQ(Places.size(), 1u);
    EXPECT_EQ(Places[0].Missing, Drops);
    EXPECT_EQ(Places[0].Changed == 0, Drops <= 256);
  }
}

TEST(DamageKinds, SlipsAllOverChangeNoByte) {
  // A terminal in cooked mode adds a CR before every LF, and an overrun
  // drops a byte here and there: places of a few slips each, which must
  // count as slips and never as changed bytes between them.
  std::mt19937 Random(11);
  std::string Text;
  while (Text.size() < 4096)
    Text += RandomBytes(Random, 1 + Random() % 60) + "\n";
  Text.resize(4096);
  for (char &C : Text)
    if (C == '\r')
      C = 'r';
  const std::string Lines = Repeated(Text, 200000);
  std::string Cooked;
  std::uint64_t Added = 0;
  // The last bytes left as they are, so that no place runs to the end.
  for (std::size_t At = 0; At < Lines.size(); ++At) {
    const char C = Lines[At];
    if (C == '\n' && At + 100 < Lines.size()) {
      Cooked += '\r';
      ++Added;
    }
    Cooked += C;
  }
  const std::string Master = RandomBytes(Random, 4096);
  std::string Dropped = Repeated(Master, 200000);
  std::uint64_t Lost = 0;
  for (std::size_t At = 0; At + 600 < Dropped.size(); ++Lost)
    Dropped.erase(At += Random() % 500 + 1, 1);
  const struct {
    const char *Name;
    const std::string &Master, &Input;
    std::uint64_t Missing, Extra;
  } Cases[] = {{"a cooked terminal", Text, Cooked, 0, Added},
               {"one byte in 500 dropped", Master, Dropped, Lost, 0}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<TModelPlace> Places = TrackWhole(C.Input, C.Master);
    EXPECT_EQ(Places, ModelPlaces(C.Input, C.Master, 0));
    TModelPlace Sum;
    for (const TModelPlace &P : Places) {
      Sum.Changed += P.Changed;
      Sum.Missing += P.Missing;
      Sum.Extra += P.Extra;
    }
    EXPECT_EQ(Sum.Changed, 0u);
    EXPECT_EQ(Sum.Missing, C.Missing);
    EXPECT_EQ(Sum.Extra, C.Extra);
  }
}

TEST(DamageKinds, InputNeverBackInStepIsOnePlaceToTheEnd) {
  std::mt19937 Random(11);
  const std::string Master = RandomBytes(Random, 4096);
  const std::string Input = Repeated(Master, 10000) + RandomBytes(Random, 3000);
  const auto Places = TrackWhole(Input, Master);
  ASSERT_EQ(Places.size(), 1u);
  EXPECT_EQ(Places[0].Offset, 10000u);
  EXPECT_EQ(Places[0].Missing + Places[0].Extra, 0u);
  EXPECT_EQ(Places, ModelPlaces(Input, Master, 0));
}

TEST(DamageKinds, APeriodicMasterIsBackInStepAtTheNearestPhase) {
  // "abcd" twice: any phase with the same residue modulo 4 fits.
  const std::string Master = "abcdabcd";
  const std::string Clean = Repeated(Master, 400);
  // One byte dropped is one missing; two are as near to two extra (the
  // input went back half a period) as to two missing, and the smaller
  // expected length wins.
  for (const auto &[Dropped, Place] :
       {std::pair{std::string(Clean).erase(100, 1),
                  TModelPlace{100, 0, 0, 1, 0}},
        std::pair{std::string(Clean).erase(100, 2),
                  TModelPlace{100, 0, 0, 0, 2}}}) {
    EXPECT_EQ(TrackWhole(Dropped, Master), std::vector<TModelPlace>{Place});
    EXPECT_EQ(ModelPlaces(Dropped, Master, 0), std::vector<TModelPlace>{Place});
  }
}

TEST(DamageKinds, APlaceLongerThanItsHeadPutsTheRunAtItsEnd) {
  // Past the kept head, a missing or extra run is taken to be at the end
  // of the place, and the rest is compared under the starting phase.
  std::mt19937 Random(13);
  const std::string Master = RandomBytes(Random, 1000);
  const std::size_t Garbage = Seqchk::TTrackerLimits{}.HeadLimit + 12345;
  const std::string Noise = RandomBytes(Random, Garbage);
  const auto Differences = [&](std::size_t Compared) {
    std::uint64_t C = 0, B = 0;
    for (std::size_t J = 0; J < Compared; ++J) {
      const unsigned D = static_cast<unsigned char>(Noise[J]) ^
                         static_cast<unsigned char>(Master[J % 1000]);
      C += D != 0;
      B += static_cast<std::uint64_t>(std::popcount(D));
    }
    return std::pair{C, B};
  };
  for (const int Shift : {3, -5}) {
    SCOPED_TRACE(Shift);
    const std::size_t Resume =
        (Garbage + static_cast<std::size_t>(1000 + Shift)) % 1000;
    const std::string Input = Repeated(Master, 10000) + Noise +
                              Repeated(Master, 5000 + Resume).substr(Resume);
    const auto [C, B] = Differences(Shift > 0 ? Garbage : Garbage + Shift);
    const TModelPlace Expected{10000, C, B,
                               Shift > 0 ? std::uint64_t(Shift) : 0,
                               Shift < 0 ? std::uint64_t(-Shift) : 0};
    EXPECT_EQ(TrackWhole(Input, Master), std::vector<TModelPlace>{Expected});
  }
}

TEST(DamageKinds, AMasterTooLongToIndexWhollyStillFindsADrop) {
  // Only every other window of a master this long is indexed.
  std::mt19937 Random(17);
  const std::size_t N = (std::size_t{1} << 24) + 8;
  const std::string Master = RandomBytes(Random, N);
  std::string Input = Master + Master.substr(0, 3000);
  Input.erase(N + 1001, 10);
  EXPECT_EQ(Track(Input, Master, N, [] { return std::size_t{1} << 20; }),
            (std::vector<TModelPlace>{{N + 1001, 0, 0, 10, 0}}));
}

// ------------------------------------------------------------- texts

TEST(DamageTexts, SayOnlyWhatIsNotZero) {
  const struct {
    Seqchk::TPlace Place;
    const char *Text;
  } Cases[] = {
      {{1000, 1, 1, 0, 0}, "Mismatch at 1000 character: 1 changed (1 bit)"},
      {{204800, 0, 0, 17, 0}, "Mismatch at 204800 character: 17 missing"},
      {{409600, 0, 0, 0, 4}, "Mismatch at 409600 character: 4 extra"},
      {{500000, 3, 11, 2, 0},
       "Mismatch at 500000 character: 3 changed (11 bits), 2 missing"},
      {{7, 2, 2, 0, 5}, "Mismatch at 7 character: 2 changed (2 bits), 5 extra"},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(Seqchk::PlaceText(C.Place), C.Text);
}

TEST(DamageTexts, SummaryCountsEverythingWithSingulars) {
  EXPECT_EQ(Seqchk::SummaryText(1024, 1, {0, 1, 1, 0, 0}),
            "Checked 1024 characters: 1 damaged place, 1 changed (1 bit), 0 "
            "missing, 0 extra, bit error rate 1.2e-04");
  EXPECT_EQ(Seqchk::SummaryText(1073741824, 4, {0, 3, 11, 17, 104}),
            "Checked 1073741824 characters: 4 damaged places, 3 changed (11 "
            "bits), 17 missing, 104 extra, bit error rate 1.3e-09");
  EXPECT_EQ(Seqchk::SummaryText(50, 0, {}),
            "Checked 50 characters: 0 damaged places, 0 changed (0 bits), 0 "
            "missing, 0 extra, bit error rate 0.0e+00");
}

TEST(DamageTexts, BitErrorRateHasTwoExponentDigits) {
  EXPECT_EQ(Seqchk::BitErrorRate(0, 100), "0.0e+00");
  EXPECT_EQ(Seqchk::BitErrorRate(5, 0), "0.0e+00");
  EXPECT_EQ(Seqchk::BitErrorRate(8, 1), "1.0e+00");
  EXPECT_EQ(Seqchk::BitErrorRate(1, 4000000000), "3.1e-11");
  EXPECT_EQ(Seqchk::BitErrorRate(1, 1250000000000000000), "1.0e-19");
  EXPECT_EQ(Seqchk::BitErrorRate(1, UINT64_MAX), "6.8e-21");
  // Bits that stopped at their most, over the fewest bytes that hold as
  // many: 8 x T is past 2^64.
  EXPECT_EQ(Seqchk::BitErrorRate(UINT64_MAX, UINT64_MAX / 8 + 1), "1.0e+00");
}

// ------------------------------------------------------ against the model

// Damage of every kind, alone and close together, anywhere in the input.
std::string Damage(std::mt19937 &Random, std::string Input,
                   const std::string &Master, std::size_t From) {
  const int Count = std::uniform_int_distribution<int>(0, 4)(Random);
  std::size_t Near = std::uniform_int_distribution<std::size_t>(
      From, Input.size() - 1)(Random);
  for (int I = 0; I < Count && Near < Input.size(); ++I) {
    const int Kind = std::uniform_int_distribution<int>(0, 7)(Random);
    const std::size_t K =
        std::uniform_int_distribution<std::size_t>(
            1, std::max<std::size_t>(1, Master.size() + 40))(Random) %
            64 +
        1;
    switch (Kind) {
    case 0: // a flipped bit
      Input[Near] = static_cast<char>(Input[Near] ^ (1 << (Random() % 8)));
      break;
    case 1: // a burst
      for (std::size_t J = Near; J < std::min(Input.size(), Near + K); ++J)
        if (Random() % 2)
          Input[J] = static_cast<char>(Random());
      break;
    case 2: // dropped bytes
      Input.erase(Near, std::min(K, Input.size() - Near));
      break;
    case 3: // noise slipped in
      Input.insert(Near, RandomBytes(Random, K));
      break;
    case 4: // a stretch sent twice
      if (Near >= K)
        Input.insert(Near, Input.substr(Near - K, K));
      break;
    case 7: // single bytes lost and added a few bytes apart
      for (std::size_t J = Near, Slips = 2 + Random() % 5;
           Slips > 0 && J < Input.size(); --Slips, J += 1 + Random() % 24)
        if (Random() % 2)
          Input.erase(J, 1);
        else
          Input.insert(J, 1, static_cast<char>(Random()));
      break;
    case 5: // a lost repetition and a few bytes
      Input.erase(Near, std::min(Master.size() + K % 4, Input.size() - Near));
      break;
    default: // a few bytes that happen to be the master's own
      Input.insert(Near, Master.substr(0, std::min(K, Master.size())));
      break;
    }
    // The next damage close by, or anywhere.
    Near = Random() % 2 ? Near + Random() % 80
                        : std::uniform_int_distribution<std::size_t>(
                              From, std::max(From, Input.size()) - 0)(Random);
    if (Input.size() <= From)
      break;
  }
  return Input;
}

std::string Disagreement(int Case, std::size_t N, std::size_t Start,
                         const std::vector<TModelPlace> &Expected,
                         const std::vector<TModelPlace> &Got) {
  std::string Text = "case " + std::to_string(Case) + ", count " +
                     std::to_string(N) + ", start " + std::to_string(Start) +
                     "\nexpected:";
  for (const auto &P : Expected)
    Text += "\n  " + Describe(P);
  Text += "\ngot:";
  for (const auto &P : Got)
    Text += "\n  " + Describe(P);
  return Text;
}

TEST(DamageModel, TrackerAgreesOverGeneratedInputs) {
  std::mt19937 Random(20261223);
  int WithPlaces = 0, Cases = 0;
  for (int Case = 0; Case < 3000; ++Case) {
    std::size_t N = 0;
    switch (Case % 5) {
    case 0:
      N = 1 + Random() % 8;
      break;
    case 1:
      N = 9 + Random() % 40;
      break;
    case 2:
      N = 60 + Random() % 200;
      break;
    default:
      N = 256 + Random() % 600;
    }
    std::string Master = RandomBytes(Random, N);
    if (Case % 7 == 0) // a master of few letters, full of alike windows
      for (char &C : Master)
        C = static_cast<char>('a' + Random() % 2);
    if (Case % 11 == 0 && N % 2 == 0) // a master with a shorter period
      Master = Repeated(Master.substr(0, N / 2), N);
    const bool Known = Case % 3 == 0;
    const std::size_t Start = Known ? 0 : N;
    const std::size_t Length =
        N + std::uniform_int_distribution<std::size_t>(0, 8 * N + 300)(Random);
    std::string Input = Repeated(Master, Length);
    if (Length > Start)
      Input = Input.substr(0, Start) +
              Damage(Random, Input.substr(Start), Master, 0);
    const std::vector<TModelPlace> Expected = ModelPlaces(Input, Master, Start);
    const int Sizes[] = {1, 3, 31, 32, 33, 4096, 1 << 30};
    const int Size = Sizes[Case % 7];
    const auto Got = Track(Input, Master, Start, [&] {
      return Case % 2 ? std::size_t(Size)
                      : std::size_t(1 + Random() % static_cast<unsigned>(
                                                       std::min(Size, 5000)));
    });
    ++Cases;
    WithPlaces += !Expected.empty();
    if (Got != Expected)
      FAIL() << Disagreement(Case, N, Start, Expected, Got);
  }
  // A generator that made no damage would prove nothing.
  EXPECT_GT(WithPlaces, Cases / 2);
}

TEST(DamageModel, LongPlacesAgreeAtEveryCount) {
  // With limits of a few hundred bytes, places of a few KiB are long: kept
  // whole past the head limit, then with the head let go and only the
  // latest bits kept. The run goes at the end of each; the phase that the
  // kept bits are taken at must wrap right for any count, the smallest
  // ones above all.
  using Seqchk::Testing::SmallRepeatedLimits;
  std::mt19937 Random(20261225);
  for (int Case = 0; Case < 600; ++Case) {
    const std::size_t Counts[] = {1, 2, 3, 7, 8, 9, 31, 100 + Random() % 900};
    const std::size_t N = Counts[Case % 8];
    std::string Master = RandomBytes(Random, N);
    if (Case % 5 == 0)
      for (char &C : Master)
        C = static_cast<char>('a' + Random() % 3);
    const std::size_t Start = Case % 2 ? N : 0;
    std::string Input = Repeated(Master, Start + 400 + Random() % 2000);
    // A long stretch of noise, or of another master, with drops, copies and
    // flips round it.
    const std::size_t At = Start + Random() % (Input.size() - Start);
    const std::size_t Long = 200 + Random() % 3000;
    Input.insert(At, Case % 3 ? RandomBytes(Random, Long)
                              : Repeated(RandomBytes(Random, 5), Long));
    Input = Input.substr(0, At) + Damage(Random, Input.substr(At), Master, 0);
    const auto Expected =
        ModelPlaces(Input, Master, Start, SmallRepeatedLimits.HeadLimit);
    const std::size_t Piece = 1 + Random() % 300;
    const auto Got = Track(
        Input, Master, Start, [&] { return Piece; }, SmallRepeatedLimits);
    if (Got != Expected)
      FAIL() << Disagreement(Case, N, Start, Expected, Got);
  }
}

// Masters whose windows repeat: each distinct window stands at many
// phases, and the phase that fits must still be the nearest.
std::string LowVarietyMaster(std::mt19937 &Random, int Kind, std::size_t N) {
  static const std::string Text =
      "The quick brown fox jumps over the lazy dog. ";
  std::string Master(N, '\0');
  switch (Kind) {
  case 0: // one 1, then zeros
    Master[0] = 1;
    break;
  case 1: // a short pattern whose period does not divide the count
    Master = Repeated("0123456789", N);
    break;
  case 2:
    Master = Repeated("ab", N);
    break;
  case 3:
    Master = Repeated(Text, N);
    break;
  default: // zeros with a few stray bytes
    for (int I = 0; I < 3; ++I)
      Master[Random() % N] = static_cast<char>(Random());
  }
  return Master;
}

TEST(DamageModel, TrackerAgreesOnMastersOfLowVariety) {
  std::mt19937 Random(20261224);
  for (int Case = 0; Case < 600; ++Case) {
    const std::size_t N = 33 + Random() % 3000;
    const std::string Master = LowVarietyMaster(Random, Case % 5, N);
    const bool Known = Case % 2 == 0;
    const std::size_t Start = Known ? 0 : N;
    std::string Input = Repeated(Master, N + Random() % (6 * N + 300));
    if (Input.size() > Start)
      Input = Input.substr(0, Start) +
              Damage(Random, Input.substr(Start), Master, 0);
    const auto Expected = ModelPlaces(Input, Master, Start);
    const std::size_t Piece = Case % 3 == 0 ? 7 : 4096;
    const auto Got = Track(Input, Master, Start, [&] { return Piece; });
    if (Got != Expected)
      FAIL() << Disagreement(Case, N, Start, Expected, Got);
  }
}

TEST(DamageModel, TrackerAgreesAtCountsOfTheSampledIndexes) {
  // Above 4 MiB only every 4th phase is indexed, above 32 MiB every 8th;
  // the places must come out the same as with every phase.
  std::mt19937 Random(99);
  for (const std::size_t N :
       {(std::size_t{1} << 24) + 1, (std::size_t{1} << 25) + 3}) {
    for (const int Variety : {-1, 1}) {
      SCOPED_TRACE(std::to_string(N) + " " + std::to_string(Variety));
      const std::string Master = Variety < 0
                                     ? RandomBytes(Random, N)
                                     : LowVarietyMaster(Random, Variety, N);
      for (int Case = 0; Case < 2; ++Case) {
        std::string Input = Master.substr(0, 20000);
        Input = Damage(Random, Input, Master, 0);
        EXPECT_EQ(Track(Input, Master, 0, [] { return std::size_t{4096}; }),
                  ModelPlaces(Input, Master, 0));
      }
    }
  }
}

TEST(DamageKinds, APlaceNearTheHeadLimitIsExactWhereverTheReadsFall) {
  // A drop of 100, then a flipped bit every 20 bytes: exact up to the
  // limit, however the pieces fall; past it the run goes at the end.
  std::mt19937 Random(11);
  const std::size_t N = 4096;
  const std::string Master = RandomBytes(Random, N);
  const std::size_t Limit = Seqchk::TTrackerLimits{}.HeadLimit;
  for (const std::size_t Body : {Limit - 1001, Limit + 999}) {
    const std::size_t O = 10 * N + 1000, P = O % N;
    const auto From = [&](std::size_t Q, std::size_t Size) {
      return Repeated(Master.substr(Q) + Master.substr(0, Q), Size);
    };
    std::string Flipped = From(P + 100, Body);
    std::uint64_t Flips = 0;
    for (std::size_t J = 0; J < Body; J += 20, ++Flips)
      Flipped[J] = static_cast<char>(Flipped[J] ^ (1 << (Random() % 8)));
    const std::string Input =
        Repeated(Master, O) + Flipped + From((P + 100 + Body) % N, 100000);
    TModelPlace Expected{O, Flips, Flips, 100, 0};
    if (Body > Limit) {
      // Everything up to the last flip, where the place ends, is compared
      // under the phase the place began at.
      Expected.Changed = Expected.Bits = 0;
      for (std::size_t J = 0; J <= (Body - 1) / 20 * 20; ++J) {
        const unsigned D = static_cast<unsigned char>(Flipped[J]) ^
                           static_cast<unsigned char>(Master[(P + J) % N]);
        Expected.Changed += D != 0;
        Expected.Bits += static_cast<std::uint64_t>(std::popcount(D));
      }
    }
    for (const std::size_t Piece : {std::size_t{1000}, std::size_t{2000},
                                    std::size_t{4096}, std::size_t{65537}}) {
      SCOPED_TRACE(std::to_string(Body) + " in pieces of " +
                   std::to_string(Piece));
      EXPECT_EQ(Track(Input, Master, N, [&] { return Piece; }),
                std::vector<TModelPlace>{Expected});
    }
  }
}

TEST(DamageModel, ACheckReadAheadAgreesAcrossChunksAndSlips) {
  // A disk file is read ahead in chunks that the reading threads compare
  // with the master at the input's latest slip; drops and insertions
  // change the slip while chunks compared at the old one are still to
  // come. Every place must still be as the model says.
  std::mt19937 Random(31);
  for (int Case = 0; Case < 7; ++Case) {
    const std::size_t N = Case == 0 ? 1000 : 500 + Random() % 3000;
    const std::string Master = RandomBytes(Random, N);
    std::string Input = Repeated(Master, 3 << 20);
    if (Case == 0) {
      // A slip of 17, then one that brings the input back to its first
      // phase just where a chunk begins (the master's first read takes
      // 256 KiB, the chunks 512 KiB): a thread that compared that chunk
      // before it heard of the first slip finds it clean.
      Input.erase(300000, 17);
      Input.erase(1310720, N - 17);
    } else {
      for (std::size_t At = N + 100000; At < Input.size(); At += 300000)
        Input = Input.substr(0, At) +
                Damage(Random, Input.substr(At, 2000), Master, 0) +
                Input.substr(At + 2000);
    }
    Seqchk::TSettings S =
        Seqchk::Testing::PlainSettings(static_cast<std::int32_t>(N));
    S.Keep = true;
    S.KeepList = 1000000;
    std::string Expected = "out: ";
    const auto Places = ModelPlaces(Input, Master, N);
    Seqchk::TPlace Sums;
    for (const TModelPlace &P : Places) {
      Expected +=
          Seqchk::PlaceText({P.Offset, P.Changed, P.Bits, P.Missing, P.Extra}) +
          "\r\n";
      Sums.Changed += P.Changed;
      Sums.Bits += P.Bits;
      Sums.Missing += P.Missing;
      Sums.Extra += P.Extra;
    }
    Expected =
        Places.empty()
            ? "out: " + Seqchk::SuccessText(Input.size()) + "\r\nerr: "
            : "out: err: " + Expected.substr(5) +
                  Seqchk::SummaryText(Input.size(), Places.size(), Sums) +
                  "\r\n";
    Seqchk::Testing::TScriptedStream Disk(Input, [] { return SIZE_MAX; });
    Disk.Positional = true;
    EXPECT_EQ(Seqchk::Testing::Checked(Disk, S), Expected) << "case " << Case;
  }
}

} // namespace
