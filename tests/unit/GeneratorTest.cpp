// seqgen's bytes: the pinned generator, and exactly how much is written
// and what a failed write does, over a fake system.
#include "masters/Generator.h"
#include "FakeSystem.h"
#include "ScriptedSystem.h"
#include "masters/RepeatedMaster.h"
#include "platform/Error.h"
#include "sending/Send.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Hex(const std::vector<unsigned char> &Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string Text;
  for (unsigned char B : Bytes) {
    Text += Digits[B >> 4];
    Text += Digits[B & 15];
  }
  return Text;
}

TEST(Generator, GivesThePinnedBytesForEachSeed) {
  // Worked out by hand from the published xoshiro256** and SplitMix64;
  // a master must never change.
  const struct {
    std::uint64_t Seed;
    std::size_t Length;
    const char *Bytes;
  } Cases[] = {{0, 16, "b4f275cb365fec992a455649781f6ebf"},
               {1, 16, "c510c70f6daff2b3ea4c364796553b85"},
               {2, 16, "57d0a8a80d69281a8ad5edda4280bbb9"},
               {2147483647, 16, "4ffe916d6d8d7d433294d9ce6e88378d"},
               // A length that is not a multiple of 8 cuts the last word.
               {1, 11, "c510c70f6daff2b3ea4c36"},
               {1, 1, "c5"}};
  for (const auto &C : Cases) {
    std::vector<unsigned char> Bytes(C.Length);
    Masters::FillSeeded(Bytes.data(), Bytes.size(), C.Seed);
    EXPECT_EQ(Hex(Bytes), C.Bytes) << "seed " << C.Seed;
  }
}

// Accepts writes until Limit bytes have gone, then fails with Error.
class TLimitedSink : public TFakeSystem {
public:
  Rtl::TIoResult WriteFile(Rtl::THandle Handle, const void *Buffer,
                           std::size_t Count) override {
    if (Handle != Out)
      return TFakeSystem::WriteFile(Handle, Buffer, Count);
    const std::size_t Take = std::min(Count, Limit - Bytes.size());
    Bytes.append(static_cast<const char *>(Buffer), Take);
    ++Calls;
    return {Take, Take < Count ? Error : 0};
  }
  const Rtl::THandle Out = 424242;
  std::size_t Limit = std::string::npos;
  std::int32_t Error = Rtl::ReaderGoneCode();
  std::string Bytes;
  int Calls = 0;
};

TEST(Generate, WritesExactlyTheSizeAroundMasterAndWriteBoundaries) {
  const std::string Master = "0123456789abcdefg"; // 17 bytes
  constexpr std::uint64_t W = 256 * 1024;
  for (const std::uint64_t Size :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{16},
        std::uint64_t{17}, std::uint64_t{18}, std::uint64_t{34}, W - 1, W,
        W + 1, 3 * W + 17 * 5 + 3}) {
    SCOPED_TRACE(Size);
    TLimitedSink Sink;
    Sending::TOutputPlan Plan;
    Plan.Endless = false;
    Plan.Size = Size;
    Masters::TRepeatedMaster Pattern(Master.size(), Sending::WriteSize);
    std::copy(Master.begin(), Master.end(), Pattern.Data());
    EXPECT_EQ(Sending::Generate(Sink.Out, Pattern, Plan).Outcome,
              Sending::TGenerated::Complete);
    ASSERT_EQ(Sink.Bytes.size(), Size);
    for (std::size_t I = 0; I < Size; ++I)
      if (Sink.Bytes[I] != Master[I % Master.size()])
        FAIL() << "byte " << I;
  }
}

TEST(Generate, EndsAsTheReaderAndTheSizeSay) {
  Masters::TRepeatedMaster Pattern(3, Sending::WriteSize);
  std::copy_n("abc", 3, Pattern.Data());
  using Sending::TGenerated;
  const struct {
    const char *Name;
    bool Endless;
    std::int32_t Error;
    TGenerated Outcome;
  } Cases[] = {
      // An endless run ends when its reader leaves: that is success.
      {"endless, reader gone", true, Rtl::ReaderGoneCode(),
       TGenerated::ReaderGone},
      {"sized, reader gone early", false, Rtl::ReaderGoneCode(),
       TGenerated::WriteFailed},
      {"endless, disk full", true, ENOSPC, TGenerated::WriteFailed},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TLimitedSink Sink;
    Sink.Limit = 1000;
    Sink.Error = C.Error;
    Sending::TOutputPlan Plan;
    Plan.Endless = C.Endless;
    Plan.Size = 5000;
    const Sending::TGenerateResult R =
        Sending::Generate(Sink.Out, Pattern, Plan);
    EXPECT_EQ(R.Outcome, C.Outcome);
    EXPECT_EQ(R.Sent, 1000u);
    EXPECT_EQ(R.Error, C.Error);
    EXPECT_EQ(Sink.Bytes.size(), 1000u);
  }
}

// -rate on a clock of its own: each write is stamped with the moment it
// began, and the writes that Stalls names are held up for a second.
class TPacedSink : public TScriptedSystem {
public:
  Rtl::TIoResult WriteFile(Rtl::THandle Handle, const void *,
                           std::size_t Count) override {
    if (Handle != Out)
      return {Count, 0};
    Sent.emplace_back(Now, Count);
    if (Stalls.count(Sent.size()))
      Now += 1000 * Ms;
    return {Count, 0};
  }
  const Rtl::THandle Out = 424243;
  std::map<std::size_t, bool> Stalls;
  std::vector<std::pair<std::int64_t, std::size_t>> Sent;
};

TEST(Generate, PacingGoesOnEvenlyAfterAStall) {
  constexpr std::int64_t Ms = TScriptedSystem::Ms;
  constexpr std::uint64_t Rate = 100000; // 100 bytes a write
  const struct {
    const char *Name;
    std::map<std::size_t, bool> Stalls;
  } Cases[] = {{"no stall", {}},
               {"one stall", {{1000, true}}},
               {"two stalls", {{500, true}, {1500, true}}}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TPacedSink Sink;
    Sink.Stalls = C.Stalls;
    Masters::TRepeatedMaster Pattern(7, Sending::WriteSize);
    Sending::TOutputPlan Plan;
    Plan.Endless = false;
    Plan.Size = 3 * Rate;
    Plan.Rate = Rate;
    ASSERT_EQ(Sending::Generate(Sink.Out, Pattern, Plan).Outcome,
              Sending::TGenerated::Complete);
    // Every tenth of a second that starts where a write began, and that
    // neither overlaps a held-up write nor runs past the end, carries its
    // share; the bytes count when their write began.
    std::vector<std::pair<std::int64_t, std::int64_t>> Held;
    for (std::size_t I = 0; I < Sink.Sent.size(); ++I)
      if (C.Stalls.count(I + 1))
        Held.emplace_back(Sink.Sent[I].first, Sink.Sent[I].first + 1000 * Ms);
    const std::int64_t Last = Sink.Sent.back().first;
    std::size_t Windows = 0;
    for (std::size_t I = 0; I < Sink.Sent.size(); I += 7) {
      const std::int64_t From = Sink.Sent[I].first, To = From + 100 * Ms;
      if (To > Last || std::any_of(Held.begin(), Held.end(), [&](auto H) {
            return From < H.second && To > H.first;
          }))
        continue;
      std::uint64_t Bytes = 0;
      for (const auto &[At, Count] : Sink.Sent)
        if (At >= From && At < To)
          Bytes += Count;
      ++Windows;
      EXPECT_GE(Bytes, Rate / 10 * 95 / 100) << "from " << From;
      EXPECT_LE(Bytes, Rate / 10 * 105 / 100) << "from " << From;
    }
    EXPECT_GT(Windows, 200u);
  }
}

TEST(Pacer, DueTimesHoldUpToTheLargestRate) {
  constexpr std::uint64_t Max = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::uint64_t Rate, Sent;
    std::int64_t Due;
  } Cases[] = {
      {1, 1, 1000000000},
      {3, 1, 333333333},
      {1000, 2500, 2500000000},
      {Max, Max, 1000000000},
      {Max, Max / 2, 499999999},
      {Max, 3 * (Max / 4), 749999999},
      {Max / 3, Max, 3000000000},
      // A schedule that runs past the clock's range is never due.
      {1, Max, std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto &C : Cases) {
    const Sending::TPacer Pacer(C.Rate, 0);
    EXPECT_NEAR(static_cast<double>(Pacer.DueAt(C.Sent)),
                static_cast<double>(C.Due), 2.0)
        << C.Rate << " " << C.Sent;
  }
}

} // namespace
