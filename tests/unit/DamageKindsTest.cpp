// The worked kinds of damage and their texts: what each fault makes of a
// place.
#include "DamageCases.h"
#include "DamageModel.h"
#include "Repeated.h"
#include "seqchk/keep/Tracker.h"
#include "seqchk/report/ReportTexts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Seqchk::Testing::ModelPlaces;
using Seqchk::Testing::RandomBytes;
using Seqchk::Testing::TModelPlace;
using Seqchk::Testing::Track;
using Seqchk::Testing::TrackWhole;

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

} // namespace
