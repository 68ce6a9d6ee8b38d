// Limits on what the other figures measure, in whole runs on the scripted
// clock: the latency's percentiles, a numbered stream's lost, reordered
// and repeated bytes, and a PRBS's bit error rate over the bits it judged;
// each at its boundary, and each refused where the run has no such figure.
#include "Repeated.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "masters/Generator.h"
#include "masters/NumberedStream.h"
#include "masters/Prbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t Ms = TScriptedSystem::Ms;

std::string LastLine(const std::string &Text) {
  const std::vector<std::string> Lines = LinesStarting(Text, "");
  return Lines.empty() ? "" : Lines.back();
}

// 1000 bytes of "abcd" in pieces of 100 at 1000 bytes a second; one piece
// is held up 200 ms, so the delay varies by p50 0 us, p90 100 ms, p99 200
// ms, max 200 ms. Damaged: every piece's last byte is wrong, and no read
// ends in step.
void Paced(TScriptedSystem &Sys, bool Damaged = false) {
  const std::int64_t Late[] = {14, 10, 10, 10, 210, 10, 10, 10, 12, 10};
  std::int64_t At = 0;
  for (std::size_t I = 0; I < 10; ++I) {
    std::string Piece = Repeated("abcd", 100);
    if (Damaged)
      Piece[99] = 'X';
    const auto Due = static_cast<std::int64_t>(100 * I + 99) * Ms;
    At = std::max(At, Due + Late[I] * Ms);
    Sys.Arrive(At, Piece);
  }
  Sys.EndAt = At;
}

TEST(FigureLimits, LatencyAtItsBoundary) {
  const struct {
    const char *Limits;
    bool Damaged;
    const char *Last;
  } Cases[] = {
      {"p99:200ms", false, "Limits met: p99 200 ms <= 200ms"},
      {"p99:199.9ms", false, "Limits not met: p99 200 ms > 199.9ms"},
      {"P90:0.1S", false, "Limits met: p90 100 ms <= 0.1S"},
      {"p90:99999us", false, "Limits not met: p90 100 ms > 99999us"},
      {"p50:0us,p999:1s,max:0.2s", false,
       "Limits met: p50 0 us <= 0us, p999 200 ms <= 1s, max 200 ms <= 0.2s"},
      {"max:0.19s,p50:5ms", false, "Limits not met: max 200 ms > 0.19s"},
      // No read ended in step: nothing shows the latency is within bounds.
      {"p99:1s", true, "Limits not met: p99 no samples > 1s"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Limits);
    TScriptedSystem Sys;
    Paced(Sys, C.Damaged);
    const TRun R = RunSeqchk(Sys, {"-count=4", "-latency", "-rate=1000",
                                   std::string("-limit=") + C.Limits});
    EXPECT_EQ(LastLine(R.Err), C.Last) << R.Err;
    EXPECT_EQ(R.Status, std::string(C.Last).starts_with("Limits met") ? 0 : 1);
  }
}

// The end event has the value and the figure in seconds, as the latency's
// own object does; with no samples the figure is null.
TEST(FigureLimits, LatencyInTheEndEvent) {
  const struct {
    bool Damaged;
    const char *Limits;
  } Cases[] = {
      {false, "{\"met\":true,\"checked\":[{\"name\":\"p99\",\"value\":0.25,"
              "\"figure\":0.2,\"met\":true}]}"},
      {true, "{\"met\":false,\"checked\":[{\"name\":\"p99\",\"value\":0.25,"
             "\"figure\":null,\"met\":false}]}"},
  };
  for (const auto &C : Cases) {
    TScriptedSystem Sys;
    Paced(Sys, C.Damaged);
    const TRun R = RunSeqchk(Sys, {"-count=4", "-latency", "-rate=1000",
                                   "-limit=p99:250ms", "-json"});
    EXPECT_NE(R.Out.find(std::string("\"limits\":") + C.Limits),
              std::string::npos)
        << R.Out;
  }
}

// Numbered datagrams of one block each, blocks 0 to 19 in Order.
std::string Datagrams(const std::vector<std::uint64_t> &Order) {
  constexpr std::size_t Count = 1400;
  Masters::TNumberedStream S(Count, 7);
  Masters::FillSeeded(S.Master(), S.MasterLength(), 7);
  std::string Input;
  for (const std::uint64_t K : Order) {
    std::string Block(Count, '\0');
    S.Fill(K * Count, reinterpret_cast<unsigned char *>(Block.data()), Count);
    Input += Block;
  }
  return Input;
}

TEST(FigureLimits, LedgerAtItsBoundary) {
  std::vector<std::uint64_t> Swapped, Twice, Lost;
  for (std::uint64_t K = 0; K < 20; ++K) {
    Swapped.push_back(K);
    Twice.push_back(K);
    if (K != 9)
      Lost.push_back(K);
  }
  std::swap(Swapped[5], Swapped[6]);
  Twice.insert(Twice.begin() + 8, 7);
  const struct {
    const char *Limits;
    const std::vector<std::uint64_t> &Order;
    const char *Last;
  } Cases[] = {
      {"outoforder:1400", Swapped, "Limits met: outoforder 1400 <= 1400"},
      {"outoforder:1399", Swapped, "Limits not met: outoforder 1400 > 1399"},
      // A swap loses nothing and repeats nothing, though it has places.
      {"LOST:0,duplicated:0", Swapped,
       "Limits met: lost 0 <= 0, duplicated 0 <= 0"},
      {"duplicated:1400", Twice, "Limits met: duplicated 1400 <= 1400"},
      {"duplicated:1399", Twice, "Limits not met: duplicated 1400 > 1399"},
      {"lost:1400,outoforder:0", Lost,
       "Limits met: lost 1400 <= 1400, outoforder 0 <= 0"},
      {"lost:1399", Lost, "Limits not met: lost 1400 > 1399"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Limits);
    TScriptedSystem Sys;
    Sys.Arrive(0, Datagrams(C.Order));
    const TRun R = RunSeqchk(Sys, {"-numbered", "-count=1400", "-seed=7",
                                   std::string("-limit=") + C.Limits});
    EXPECT_EQ(LastLine(R.Err), C.Last) << R.Err;
    EXPECT_EQ(R.Status, std::string(C.Last).starts_with("Limits met") ? 0 : 1);
  }
}

// PRBS-23 from its start: Bytes of it, with the bits at Flips (bit
// offsets) inverted.
std::string Prbs23(std::size_t Bytes, const std::vector<std::size_t> &Flips) {
  const Masters::TPrbsStream Stream(Masters::ParsePrbsName("23")->Variant, 0);
  std::string Out(Bytes, '\0');
  Stream.Fill(0, reinterpret_cast<unsigned char *>(Out.data()), Bytes);
  for (const std::size_t Bit : Flips)
    Out[Bit / 8] = static_cast<char>(Out[Bit / 8] ^ (1 << (Bit % 8)));
  return Out;
}

// 12500 bytes are 10^5 bits, of which 10^5 - 23 - 64 = 99913 are judged
// once locked: one error is a rate of 1.0009e-5, not 1e-5. 125 clean
// bytes judge 913 bits, bounded at 95 % by 2.9957 / 913.
TEST(FigureLimits, PrbsBitErrorRateOverTheBitsJudged) {
  const struct {
    std::vector<std::string> Args;
    std::size_t Bytes;
    std::vector<std::size_t> Flips;
    std::vector<std::string> Tail;
  } Cases[] = {
      {{"-limit=ber:1.001e-5"},
       12500,
       {40000},
       {"Limits met: ber 1.0e-05 <= 1.001e-5"}},
      {{"-limit=ber:1e-5"},
       12500,
       {40000},
       {"Limits not met: ber 1.0e-05 > 1e-5"}},
      {{"-limit=ber:3.3e-3", "-confidence=95"},
       125,
       {},
       {"Bit error rate below 3.28e-03 at 95 % confidence",
        "Limits met: ber 3.28e-03 <= 3.3e-3"}},
      {{"-limit=ber:3.2e-3,es:0", "-confidence=95"},
       125,
       {},
       {"Bit error rate below 3.28e-03 at 95 % confidence",
        "Limits not met: ber 3.28e-03 > 3.2e-3"}},
      // Without -limit, the bound of a clean run follows its success line.
      {{"-confidence=95"},
       125,
       {},
       {"Bit error rate below 3.28e-03 at 95 % confidence"}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Args.front());
    TScriptedSystem Sys;
    Sys.Arrive(0, Prbs23(C.Bytes, C.Flips));
    std::vector<std::string> Args = C.Args;
    Args.insert(Args.begin(), "-prbs=23");
    const TRun R = RunSeqchk(Sys, Args);
    std::string Tail;
    for (const std::string &L : C.Tail)
      Tail += L + "\r\n";
    ASSERT_GE(R.Err.size(), Tail.size()) << R.Err;
    EXPECT_EQ(R.Err.substr(R.Err.size() - Tail.size()), Tail) << R.Err;
  }
}

// Under -prbs, -stop watches the seconds: a flip in the third second ends
// the run there.
TEST(FigureLimits, PrbsStopsAtTheErroredSecond) {
  constexpr std::size_t PerSecond = 4000;
  const std::string Bytes = Prbs23(6 * PerSecond, {(2 * PerSecond + 100) * 8});
  TScriptedSystem Sys;
  for (std::size_t K = 0; K < 6; ++K)
    Sys.Arrive(static_cast<std::int64_t>(K) * 1000 * Ms + 500 * Ms,
               Bytes.substr(K * PerSecond, PerSecond));
  Sys.EndAt = 5900 * Ms;
  const TRun R =
      RunSeqchk(Sys, {"-prbs=23", "-limit=es:0,ber:1", "-stop", "-keep=0"});
  const std::vector<std::string> Stops = LinesStarting(R.Err, "Stopped: ");
  ASSERT_EQ(Stops.size(), 1u) << R.Err;
  EXPECT_EQ(Stops[0], "Stopped: es 1 > 0");
  const std::vector<std::string> Checked = LinesStarting(R.Err, "Checked ");
  ASSERT_EQ(Checked.size(), 1u) << R.Err;
  EXPECT_TRUE(Checked[0].starts_with("Checked 12000 characters of PRBS-23"))
      << Checked[0];
  EXPECT_EQ(LastLine(R.Err), "Limits not met: es 1 > 0");
  EXPECT_EQ(R.Status, 1);
}

// A limit on a figure the run does not have is a bad limit: nothing is
// read.
TEST(FigureLimits, OnlyWhereTheRunHasTheFigure) {
  const std::string Bad = "Invalid limit specified\r\n";
  const struct {
    std::vector<std::string> Args;
    bool Valid;
  } Cases[] = {
      {{"-count=4", "-limit=p99:5ms"}, false},
      {{"-count=4", "-rate=1000", "-limit=max:1s"}, false},
      {{"-count=4", "-rate=1000", "-latency", "-limit=max:1s"}, true},
      {{"-count=4", "-limit=lost:0"}, false},
      {{"-count=4", "-limit=outoforder:0,ber:1"}, false},
      {{"-count=16", "-numbered", "-limit=duplicated:0"}, true},
      {{"-prbs=23", "-limit=places:0"}, false},
      {{"-prbs=23", "-limit=ber:1,changed:0"}, false},
      {{"-prbs=23", "-limit=missing:0"}, false},
      {{"-prbs=23", "-limit=extra:0"}, false},
      {{"-prbs=23", "-limit=lost:0"}, false},
      {{"-prbs=23", "-limit=ber:1e-9,es:0,ses:0,uas:0"}, true},
      {{"-prbs=23", "-rate=1000", "-latency", "-limit=p50:1s"}, true},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Args.back());
    TScriptedSystem Sys;
    Sys.Arrive(0, "abcdabcd");
    const TRun R = RunSeqchk(Sys, C.Args);
    if (C.Valid) {
      EXPECT_FALSE(R.Err.starts_with(Bad)) << R.Err;
    } else {
      EXPECT_TRUE(R.Err.starts_with(Bad)) << R.Err;
      EXPECT_NE(R.Err.find("Usage: "), std::string::npos);
      EXPECT_EQ(R.Out, "");
      EXPECT_EQ(R.Status, 2);
    }
  }
}

} // namespace
