// The tracker against a brute-force model over generated inputs.
#include "DamageCases.h"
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
using Seqchk::Testing::RandomBytes;
using Seqchk::Testing::TModelPlace;
using Seqchk::Testing::Track;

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
    for (const unsigned Threads : {1u, 2u, 3u, 8u}) {
      Seqchk::Testing::TScriptedStream Disk(Input, [] { return SIZE_MAX; });
      Disk.Positional = true;
      EXPECT_EQ(Seqchk::Testing::Checked(Disk, S, Threads), Expected)
          << "case " << Case << ", " << Threads << " threads";
    }
  }
}

} // namespace
