// The ledger's own rules: receipts of runs of positions in any order,
// against a per-position model, and what its limits on memory decide.
#include "seqchk/keep/Ledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Seqchk::TLedger;
using Seqchk::TLedgerLimits;
using Seqchk::TStreamFigures;

struct TRun {
  std::uint64_t From, Size;
};

TStreamFigures Model(const std::vector<TRun> &Runs) {
  std::vector<int> Seen;
  std::uint64_t High = 0;
  TStreamFigures F;
  for (const TRun &R : Runs)
    for (std::uint64_t P = R.From; P < R.From + R.Size; ++P) {
      if (Seen.size() <= P)
        Seen.resize(static_cast<std::size_t>(P) + 1);
      if (Seen[static_cast<std::size_t>(P)]++ > 0)
        ++F.Duplicated;
      else if (P < High)
        ++F.OutOfOrder;
      High = std::max(High, P + 1);
    }
  F.Positions = High;
  F.Received = static_cast<std::uint64_t>(
      std::count_if(Seen.begin(), Seen.end(), [](int N) { return N > 0; }));
  F.Lost = F.Positions - F.Received;
  return F;
}

void ExpectFigures(const TStreamFigures &Got, const TStreamFigures &Want) {
  EXPECT_EQ(Got.Positions, Want.Positions);
  EXPECT_EQ(Got.Received, Want.Received);
  EXPECT_EQ(Got.Lost, Want.Lost);
  EXPECT_EQ(Got.OutOfOrder, Want.OutOfOrder);
  EXPECT_EQ(Got.Duplicated, Want.Duplicated);
}

// A small window and few runs, so that every rule of deciding is met.
constexpr TLedgerLimits Tight{
    .Window = 100, .Open = 2, .Decided = 4, .Slack = 0};

TEST(Ledger, CountsAsThePositionsSayUnderAnyLimits) {
  const struct {
    const char *Name;
    std::vector<TRun> Runs;
  } Cases[] = {
      {"in order, in pieces", {{0, 10}, {10, 5}, {15, 100}}},
      {"two swapped", {{0, 10}, {20, 10}, {10, 10}, {30, 5}}},
      {"one delayed by two", {{0, 10}, {20, 20}, {10, 10}, {40, 10}}},
      {"one twice", {{0, 10}, {10, 10}, {10, 10}, {20, 10}}},
      {"overlapping", {{0, 10}, {5, 10}, {3, 20}}},
      {"lost", {{0, 10}, {50, 10}}},
      {"a late start", {{3000, 100}}},
      {"a run over old and new", {{0, 10}, {20, 10}, {5, 40}}},
      {"decided lost, then received",
       {{0, 10}, {20, 10}, {300, 10}, {10, 10}, {30, 5}}},
      {"decided received, then again", {{0, 10}, {300, 10}, {0, 10}, {2, 3}}},
      {"many runs open, the oldest decided",
       {{0, 5}, {10, 5}, {20, 5}, {30, 5}, {40, 5}, {7, 2}, {12, 1}, {45, 1}}},
      {"a loss taken back in part", {{0, 5}, {400, 5}, {100, 3}, {2, 200}}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    for (const TLedgerLimits &Limits : {TLedgerLimits{}, Tight}) {
      TLedger Ledger(UINT64_MAX, Limits);
      for (const TRun &R : C.Runs) {
        Ledger.Receive(R.From, R.Size);
        EXPECT_LE(Ledger.OpenRuns(), Limits.Open);
        EXPECT_LE(Ledger.DecidedRuns(), Limits.Decided);
      }
      ExpectFigures(Ledger.Figures(false), Model(C.Runs));
    }
  }
}

TEST(Ledger, ForgetsTheOldestLossesBeyondItsLimit) {
  // Losses past the limit are let go, oldest first: a late receipt there
  // can no longer be told from a repeat, and counts as one; a loss still
  // remembered is taken back.
  TLedger Ledger(UINT64_MAX, Tight);
  for (std::uint64_t K = 0; K < 8; ++K)
    Ledger.Receive(20 * K, 10);
  EXPECT_EQ(Ledger.DecidedRuns(), 4u);
  Ledger.Receive(10, 10); // forgotten
  Ledger.Receive(30, 5);  // remembered
  const TStreamFigures F = Ledger.Figures(false);
  EXPECT_EQ(F.Positions, 150u);
  EXPECT_EQ(F.Received, 85u);
  EXPECT_EQ(F.Lost, 65u);
  EXPECT_EQ(F.OutOfOrder, 5u);
  EXPECT_EQ(F.Duplicated, 10u);
}

TEST(Ledger, CountsUpToTheStreamsEnd) {
  // With the stream's size known, what never came before it is lost, and
  // nothing past it counts.
  TLedger Ledger(50);
  Ledger.Receive(0, 10);
  Ledger.Receive(40, 30);
  ExpectFigures(Ledger.Figures(true), {50, 20, 30, 0, 0});
  ExpectFigures(Ledger.Figures(false), {50, 20, 30, 0, 0});
  TLedger Short(1000);
  Short.Receive(0, 10);
  ExpectFigures(Short.Figures(true), {1000, 10, 990, 0, 0});
  ExpectFigures(Short.Figures(false), {10, 10, 0, 0, 0});
}

} // namespace
