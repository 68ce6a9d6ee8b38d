// Faults injected on purpose: the list of them, bytes that depend on the seed
// and the rates alone, a master left alone, and counts that a checker of the
// damaged stream finds exactly when the faults lie apart.
#include "sending/Inject.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "masters/Generator.h"
#include "masters/NumberedStream.h"
#include "masters/RepeatedMaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Sending::TFaultRates;
using Sending::TInjector;

// Names are taken in either case and in the order given, and a kind left out has rate 0. The table
// brackets the highest rate: 0.01 passes and 0.0101 does not. A kind given twice, a comma at the
// end and a minus sign before 0 each make the whole list invalid.
TEST(Inject, FaultLists) {
  const struct {
    const char *Text;
    bool Valid;
    // Compared only where Valid is true; the refused texts leave it at its defaults.
    TFaultRates Rates;
  } Cases[] = {
      {"flip:1e-6", true, {1e-6, 0, 0}},
      {"DROP:0.001,extra:0.01", true, {0, 0.001, 0.01}},
      {"extra:0,flip:0.005,drop:1e-9", true, {0.005, 1e-9, 0}},
      {"", false, {}},
      {"flip", false, {}},
      {"flip:", false, {}},
      {"flip:0.0101", false, {}},
      {"flip:1", false, {}},
      {"flip:-0", false, {}},
      {"flip:nan", false, {}},
      {"flip:1e-6,flip:1e-6", false, {}},
      {"flip:1e-6,", false, {}},
      {"swap:1e-6", false, {}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Text);
    const auto Rates = Sending::ParseFaults(C.Text);
    // Validity is settled first: a text wrongly accepted or refused ends the test here, so the
    // rates below are compared only for a text that should parse.
    ASSERT_EQ(Rates.has_value(), C.Valid);
    if (Rates) {
      EXPECT_EQ(Rates->Flip, C.Rates.Flip);
      EXPECT_EQ(Rates->Drop, C.Rates.Drop);
      EXPECT_EQ(Rates->Extra, C.Rates.Extra);
    }
  }
}

// A stream to damage: the master of Count bytes of seed Seed repeated, or
// the numbered blocks of Count bytes.
class TStream {
public:
  // Exactly one of FPattern and FNumbered is set, and Source tells the two kinds apart by whether
  // FPattern is null.
  TStream(std::size_t Count, std::uint64_t Seed, bool Numbered) {
    if (Numbered) {
      FNumbered = std::make_unique<Masters::TNumberedStream>(Count, Seed);
      Masters::FillSeeded(FNumbered->Master(), FNumbered->MasterLength(), Seed);
      FBuffer.resize(Sending::WriteSize);
    } else {
      FPattern =
          std::make_unique<Masters::TRepeatedMaster>(Count, Sending::WriteSize);
      Masters::FillSeeded(FPattern->Data(), Count, Seed);
      // Repeat has to follow the fill, since Source hands out runs that go on past the end of one
      // master.
      FPattern->Repeat();
    }
  }
  // The function returned holds this object by its address, so the stream must outlive it and stay
  // where it is.
  Sending::TSource Source() {
    return [this](std::uint64_t At, std::size_t Part) {
      // A position is reduced to its place in the master: with a length of 7, position 10 reads
      // from offset 3 on.
      if (FPattern)
        return static_cast<const unsigned char *>(
            FPattern->Data() +
            static_cast<std::size_t>(At % FPattern->Length()));
      // Numbered reads share one buffer of WriteSize bytes. Part must not exceed that, and the
      // next call overwrites what an earlier pointer shows.
      FNumbered->Fill(At, FBuffer.data(), Part);
      return static_cast<const unsigned char *>(FBuffer.data());
    };
  }

private:
  std::unique_ptr<Masters::TRepeatedMaster> FPattern;
  std::unique_ptr<Masters::TNumberedStream> FNumbered;
  std::vector<unsigned char> FBuffer;
};

// Size bytes through Injector, asked for in parts of Part bytes of which
// only Taken are written each time (as a write cut short would).
std::string Damaged(TInjector &Injector, TStream &Stream, std::size_t Size,
                    std::size_t Part, std::size_t Taken) {
  const Sending::TSource Source = Stream.Source();
  std::string Out;
  // The bytes kept so far are the next position, so what was asked for but not taken is asked for
  // again. With Part 4096 and Taken 100 the asks begin at 0, 100, 200 and so on. Taken must be
  // above 0, or the loop would not end.
  while (Out.size() < Size) {
    // The last ask is cut to what is left, so the result has exactly Size bytes. For 200000 bytes
    // with Taken 65535, three rounds give 196605 and the fourth asks for 3395.
    const std::size_t Want = std::min(Part, Size - Out.size());
    const unsigned char *Bytes = Injector.Bytes(Source, Out.size(), Want);
    Out.append(reinterpret_cast<const char *>(Bytes), std::min(Want, Taken));
  }
  return Out;
}

TEST(Inject, TheSameBytesWhateverTheWrites) {
  const TFaultRates Rates{1e-3, 1e-3, 1e-3};
  TStream Stream(4096, 7, false);
  TInjector Whole(Rates, 7, 4096);
  const std::string Reference =
      Damaged(Whole, Stream, 600000, Sending::WriteSize, Sending::WriteSize);
  const struct {
    std::size_t Part, Taken;
  } Writes[] = {{1, 1}, {4096, 100}, {65536, 65535}, {Sending::WriteSize, 1}};
  for (const auto &W : Writes) {
    SCOPED_TRACE(std::to_string(W.Part) + " " + std::to_string(W.Taken));
    // Rates, seed and count equal those of Whole, so only the sizes of the asks and of what is
    // taken can make a difference.
    TInjector Injector(Rates, 7, 4096);
    const std::string Out = Damaged(Injector, Stream, 200000, W.Part, W.Taken);
    EXPECT_EQ(Out, Reference.substr(0, Out.size()));
  }
  // Another seed, or other rates, damage other places.
  TInjector Seeded(Rates, 8, 4096);
  EXPECT_NE(
      Damaged(Seeded, Stream, 600000, Sending::WriteSize, Sending::WriteSize),
      Reference);
  // Only the rate of extra bytes differs from the reference here.
  TInjector Other({1e-3, 1e-3, 2e-3}, 7, 4096);
  EXPECT_NE(
      Damaged(Other, Stream, 600000, Sending::WriteSize, Sending::WriteSize),
      Reference);
}

// The injector's third argument is the length of the clean start: even at rates of 0.01 the first
// Count bytes must come out unchanged, and damage must show in the 4096 after them.
TEST(Inject, TheMasterIsLeftAlone) {
  for (const std::size_t Count : {7u, 4096u, 65537u}) {
    SCOPED_TRACE(Count);
    TStream Stream(Count, 1, false);
    TInjector Injector({0.01, 0.01, 0.01}, 1, Count);
    const std::string Out = Damaged(Injector, Stream, Count + 4096, 4096, 4096);
    // Read after the damage was made, so a master altered by the injector would differ from the
    // clean start of Out.
    const unsigned char *Clean = Stream.Source()(0, Count);
    EXPECT_EQ(Out.substr(0, Count),
              std::string(reinterpret_cast<const char *>(Clean), Count));
    EXPECT_NE(Out.substr(Count, 4096),
              std::string(
                  reinterpret_cast<const char *>(Stream.Source()(Count, 4096)),
                  4096));
  }
}

// The truth the lab relies on: seqchk -keep counts F changed bits, D
// missing and X extra bytes. The rates and seeds keep the faults of each
// stream at least 64 bytes apart, which the flips show directly.
TEST(Inject, TheCheckerCountsWhatWasInjected) {
  constexpr std::size_t Size = 2 * 1024 * 1024;
  const struct {
    const char *Kind;
    TFaultRates Rates;
  } Kinds[] = {{"flip", {5e-7, 0, 0}},
               {"drop", {0, 4e-6, 0}},
               {"extra", {0, 0, 4e-6}},
               {"all", {3e-7, 2e-6, 2e-6}}};
  const struct {
    std::size_t Count;
    bool Numbered;
  } Streams[] = {{7, false}, {4096, false}, {65537, false}, {4096, true}};
  for (const auto &K : Kinds)
    for (const auto &S : Streams) {
      SCOPED_TRACE(std::string(K.Kind) + " " + std::to_string(S.Count) +
                   (S.Numbered ? " numbered" : ""));
      TStream Stream(S.Count, 3, S.Numbered);
      TInjector Injector(K.Rates, 3, S.Count);
      const std::string Out = Damaged(Injector, Stream, Size,
                                      Sending::WriteSize, Sending::WriteSize);
      const Sending::TInjected Injected = Injector.Injected(Size);
      // At least three faults must have gone in, so that the counts compared below say something.
      EXPECT_GT(Injected.Flips + Injected.Dropped + Injected.Extra, 2u);
      // Only with flips alone does byte N of the output still stand for byte N of the source; one
      // dropped or extra byte would shift all that follow.
      if (K.Rates.Drop == 0 && K.Rates.Extra == 0) {
        const Sending::TSource Source = Stream.Source();
        std::uint64_t Last = 0, Flips = 0;
        for (std::size_t At = 0; At < Size; At += 4096) {
          const unsigned char *Clean = Source(At, 4096);
          for (std::size_t J = 0; J < 4096; ++J)
            if (static_cast<unsigned char>(Out[At + J]) != Clean[J]) {
              // The first flip has no earlier one to be measured from.
              EXPECT_TRUE(Flips == 0 || At + J - Last >= 64);
              Last = At + J;
              ++Flips;
            }
        }
        // The loop counts differing bytes and the injector counts bits, so the two agree only if
        // no byte was flipped twice.
        EXPECT_EQ(Flips, Injected.Flips);
      }
      TScriptedSystem Sys;
      Sys.Arrive(0, Out);
      // The checker makes its own copy of the stream from these options, so count and seed must be
      // those given to TStream.
      std::vector<std::string> Args = {"-count=" + std::to_string(S.Count),
                                       "-seed=3", "-keep=0"};
      if (S.Numbered)
        Args.push_back("-numbered");
      const TRun R = RunSeqchk(Sys, Args);
      const std::vector<std::string> Sums = LinesStarting(R.Err, "Checked ");
      ASSERT_EQ(Sums.size(), 1u) << R.Err;
      // The number of changed bytes, which stands before this text, is not compared. The text
      // starts at " changed (" and runs on unbroken, so a count of 1 cannot match the end of 11.
      // One flip reads "1 bit", two read "2 bits".
      const std::string Counts = " changed (" + std::to_string(Injected.Flips) +
                                 " bit" + (Injected.Flips == 1 ? "" : "s") +
                                 "), " + std::to_string(Injected.Dropped) +
                                 " missing, " + std::to_string(Injected.Extra) +
                                 " extra, ";
      EXPECT_NE(Sums[0].find(Counts), std::string::npos)
          << Sums[0] << " for" << Counts;
    }
}

} // namespace
