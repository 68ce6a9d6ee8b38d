// -latency over a PRBS: where in the sequence a lock's register lies, and
// whole runs against a paced far sender on the scripted clock, clean, with
// a bit error and with a slip that loses the lock.
#include "PrbsModel.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "masters/Prbs.h"
#include "seqchk/prbs/PrbsPosition.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t Ms = TScriptedSystem::Ms;

const Masters::TPrbsSequence &SequenceNamed(const char *Name) {
  return Masters::ParsePrbsName(Name)->Variant.Sequence();
}

// The n bits b[Bit] .. b[Bit + n - 1] of the model, b[Bit] in bit 0.
std::uint64_t ModelState(const Masters::TPrbsSequence &S, std::size_t Bit) {
  const std::vector<int> B = PrbsModel::Bits(
      {S.Length, S.Tap, false, true}, Bit + static_cast<std::size_t>(S.Length));
  std::uint64_t State = 0;
  for (std::size_t I = 0; I < static_cast<std::size_t>(S.Length); ++I)
    State |= static_cast<std::uint64_t>(B[Bit + I]) << I;
  return State;
}

TEST(PrbsLatency, TheLocksRegisterIsFoundNearestTheGuess) {
  const struct {
    const char *Name;
    std::size_t Bit; // where the state lies
    std::uint64_t Near, Reach;
    std::optional<std::uint64_t> Want;
  } Cases[] = {
      {"31", 1000, 1000, 1 << 20, 1000},
      {"31", 1000, 1008, 1 << 20, 1000}, // a byte came twice
      {"31", 5000, 4990, 1 << 20, 5000}, // bits were lost
      {"23", 70000, 60000, 1 << 20, 70000},
      {"31", 3000, 5000, 1000, std::nullopt}, // farther than the reach
      // A short sequence repeats: the repeat nearest the guess is taken,
      // and none lies before the first bit.
      {"7", 3, 3 + 127 * 4 + 10, 1 << 20, 3 + 127 * 4},
      {"7", 3, 3 + 127 * 4 + 120, 1 << 20, 3 + 127 * 5},
      {"7", 100, 0, 1 << 20, 100},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + " at " + std::to_string(C.Bit) +
                 " near " + std::to_string(C.Near));
    const Masters::TPrbsSequence &S = SequenceNamed(C.Name);
    EXPECT_EQ(Seqchk::NearestPrbsBit(S, ModelState(S, C.Bit), C.Near, C.Reach),
              C.Want);
  }
}

// 1000 bytes of PRBS-7 in pieces of 100, sent at 1000 bytes a second: each
// piece's last byte p is due p ms after the start and comes Late ms after
// that, or after the piece before it. One piece stalls for 200 ms and
// holds up the next; the first is late by 4 ms against the rest. Flip: a
// bit of that input byte is flipped; Drop: that byte never came.
void Script(TScriptedSystem &Sys, std::size_t Flip = SIZE_MAX,
            std::size_t Drop = SIZE_MAX) {
  const std::vector<unsigned char> Bytes =
      PrbsModel::Pack(PrbsModel::Bits({7, 6, false, true}, 8000), true);
  const std::int64_t Late[] = {14, 10, 10, 10, 210, 10, 10, 10, 12, 10};
  std::int64_t At = 0;
  for (std::size_t I = 0; I < 10; ++I) {
    std::string Piece;
    for (std::size_t J = 100 * I; J < 100 * I + 100; ++J)
      if (J != Drop)
        Piece += static_cast<char>(Bytes[J] ^ (J == Flip ? 0x10 : 0));
    const auto Due = static_cast<std::int64_t>(100 * I + 99) * Ms;
    At = std::max(At, Due + Late[I] * Ms);
    Sys.Arrive(At, Piece);
  }
  Sys.EndAt = At;
}

TEST(PrbsLatency, TheDelayVariationOfAPacedPrbs) {
  const std::string Checked =
      "Checked 1000 characters of PRBS-7 (not inverted, "
      "least significant bit first): ";
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::size_t Flip;
    std::string Out, Err;
  } Cases[] = {
      {"clean",
       {"-prbs=7", "-latency", "-rate=1000"},
       SIZE_MAX,
       "Successfully verified 1000 characters\r\n",
       "Delay variation: 10 samples, p50 0 us, p90 100 ms, p99 200 ms, "
       "p99.9 200 ms, max 200 ms\r\n"},
      {"clean, before the seconds and the Checked line",
       {"-prbs=7", "-latency", "-rate=1000", "-keep", "-seconds"},
       SIZE_MAX,
       Checked + "0 bit errors in 0 bytes, 0 sync losses, 0 unlocked bits, "
                 "bit error rate 0.0e+00\r\n",
       "Delay variation: 10 samples, p50 0 us, p90 100 ms, p99 200 ms, "
       "p99.9 200 ms, max 200 ms\r\n"
       "Seconds: 2 checked, 2 error-free, 0 errored, 0 severely errored, 0 "
       "unavailable\r\n"},
      // The read that brought the bit error gives no sample: the stall.
      {"a bit error",
       {"-prbs=7", "-latency", "-rate=1000", "-keep"},
       499,
       "",
       "Bit errors at 499: 10 (1 bit)\r\n"
       "Delay variation: 9 samples, p50 0 us, p90 100 ms, p99 100 ms, "
       "p99.9 100 ms, max 100 ms\r\n" +
           Checked +
           "1 bit error in 1 byte, 0 sync losses, 0 unlocked bits, bit "
           "error rate 1.3e-04\r\n"},
      {"not after a mismatch",
       {"-prbs=7", "-latency", "-rate=1000"},
       499,
       "",
       "Mismatch at 499 character\r\n"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TScriptedSystem Sys;
    Script(Sys, C.Flip);
    const TRun R = RunSeqchk(Sys, C.Args);
    EXPECT_EQ(R.Out, C.Out);
    EXPECT_EQ(R.Err, C.Err);
  }
}

TEST(PrbsLatency, AfterASlipTheBytesStandWhereTheNewLockFoundThem) {
  // Byte 250 is lost: the window after it is lost, the pieces up to the
  // lock again give no sample, and each byte after it stands for the one
  // after its offset. Were it taken at its offset, every later delay
  // would be 1 ms longer than the first pieces'.
  TScriptedSystem Sys;
  Script(Sys, SIZE_MAX, 250);
  const TRun R = RunSeqchk(Sys, {"-prbs=7", "-latency", "-rate=1000", "-keep"});
  EXPECT_EQ(LinesStarting(R.Err, "Delay variation: "),
            std::vector<std::string>{
                "Delay variation: 8 samples, p50 0 us, p90 200 ms, p99 200 "
                "ms, p99.9 200 ms, max 200 ms"});
  EXPECT_EQ(LinesStarting(R.Err, "Checked ").size(), 1u);
  EXPECT_NE(R.Err.find(" 1 sync loss, "), std::string::npos) << R.Err;
}

TEST(PrbsLatency, AReadInsideALostWindowGivesNoSample) {
  // Pieces of 50 bytes, each 10 ms after its last byte was due. Bytes 140
  // to 179 come inverted: the window from bit 1095 on to 2119 is lost. The
  // piece of bytes 200 to 249 lies in it whole and is clean, but stands
  // for nothing; the lock comes again before the piece after it ends.
  const std::vector<unsigned char> Bytes =
      PrbsModel::Pack(PrbsModel::Bits({7, 6, false, true}, 8000), true);
  TScriptedSystem Sys;
  for (std::size_t I = 0; I < 20; ++I) {
    std::string Piece;
    for (std::size_t J = 50 * I; J < 50 * I + 50; ++J)
      Piece += static_cast<char>(J >= 140 && J < 180 ? ~Bytes[J] : Bytes[J]);
    Sys.Arrive(static_cast<std::int64_t>(50 * I + 49 + 10) * Ms, Piece);
  }
  Sys.EndAt = 1100 * Ms;
  const TRun R = RunSeqchk(Sys, {"-prbs=7", "-latency", "-rate=1000", "-keep"});
  EXPECT_EQ(LinesStarting(R.Err, "Delay variation: "),
            std::vector<std::string>{
                "Delay variation: 17 samples, p50 0 us, p90 0 us, p99 0 us, "
                "p99.9 0 us, max 0 us"});
  EXPECT_NE(R.Err.find(" 0 bit errors in 0 bytes, 1 sync loss, "),
            std::string::npos)
      << R.Err;
}

TEST(PrbsLatency, TheFiguresAreInTheStatus) {
  TScriptedSystem Sys;
  Script(Sys);
  const TRun R =
      RunSeqchk(Sys, {"-prbs=7", "-latency", "-rate=1000", "-progress=1"});
  const std::vector<std::string> Status = LinesStarting(R.Err, "Progress: ");
  ASSERT_FALSE(Status.empty());
  EXPECT_NE(Status.back().find(", p99 200 ms"), std::string::npos)
      << Status.back();
}

} // namespace
