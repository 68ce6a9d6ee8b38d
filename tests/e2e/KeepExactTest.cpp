// -keep on the inputs that once came out wrong: an insertion longer than
// what a long place kept, a place just under the old head limit, and
// masters above 16 MiB, whose index was sampled. The files are made here
// from seqgen's pseudorandom bytes, never checked in.
#include "EndToEnd.h"

#include <string>

namespace {

// Size pseudorandom bytes for Seed, from seqgen.
std::string Noise(std::size_t Size, int Seed) {
  TRunOptions Options;
  Options.Program = GeneratorPath();
  const TRunResult R = RunProgram({"-count=" + std::to_string(Size),
                                   "-seed=" + std::to_string(Seed),
                                   "-size=" + std::to_string(Size)},
                                  Options);
  EXPECT_EQ(R.Out.size(), Size);
  return R.Out;
}

std::string Times(const std::string &Bytes, std::size_t Size) {
  return Repeated(Bytes, Size);
}

char Flipped(char C, int Mask) { return static_cast<char>(C ^ Mask); }

std::string Summary(std::size_t Total, const std::string &Rest) {
  return Line("Checked " + std::to_string(Total) + " characters: " + Rest);
}

TEST(KeepExact, AnInsertionLongerThanAnyKeptTailComesOffWhole) {
  const std::size_t N = 9437184, P = 1 << 20;
  const std::string M = Noise(N, 3);
  std::string G = Noise(4500000, 5);
  G.front() = Flipped(M[P], 0xFF);
  G.back() = Flipped(M[P - 1], 0xFF);
  const TempFile File(M + M.substr(0, P) + G + M.substr(P, 1 << 20));
  ExpectRun(RunProgram({"-count=9437184", "-keep", "-file=" + File.Path()}), "",
            Line("Mismatch at 10485760 character: 4500000 extra") +
                Summary(16034336, "1 damaged place, 0 changed (0 bits), 0 "
                                  "missing, 4500000 extra, bit error rate "
                                  "0.0e+00"),
            0);
}

TEST(KeepExact, APlaceJustUnderFourMiBIsExactWhereverTheReadsFall) {
  // A drop of 100, then a flipped bit every 20 bytes, 4192301 bytes long.
  const std::size_t N = 4096, K = 100, J = 209616, I = 20 * (J - 1) + 1;
  const std::string M = Noise(N, 11);
  for (const std::size_t Shift : {1000, 2000}) {
    SCOPED_TRACE(Shift);
    const std::size_t O = N * 10 + Shift, P = O % N;
    const auto From = [&](std::size_t Q, std::size_t Size) {
      return Times(M.substr(Q % N) + M.substr(0, Q % N), Size);
    };
    std::string Body = From(P + K, I);
    for (std::size_t F = 0; F < J; ++F)
      Body[20 * F] = Flipped(Body[20 * F], 1 << (F % 8));
    const TempFile File(Times(M, O) + Body + From(P + K + I, 100000));
    ExpectRun(RunProgram({"-count=4096", "-keep", "-file=" + File.Path()}), "",
              Line("Mismatch at " + std::to_string(O) +
                   " character: 209616 changed (209616 bits), 100 missing") +
                  Summary(O + I + 100000,
                          "1 damaged place, 209616 changed (209616 "
                          "bits), 100 missing, 0 extra, bit error "
                          "rate 6.0e-03"),
              0);
  }
}

TEST(KeepExact, AboveSixteenMiBTheNearestPhaseIsFoundAmongAll) {
  // A run of 100 zero bytes in the master, and one flip inside it: every
  // phase of the run agrees after the flip, and the nearest is its own.
  const std::size_t N = (1 << 24) + 1;
  std::string M = Noise(N, 9);
  M.replace(1000000, 100, std::string(100, '\0'));
  std::string D = M + M.substr(0, 1 << 21);
  D[N + 1000010] = Flipped(D[N + 1000010], 0x20);
  const TempFile File(D);
  ExpectRun(RunProgram({"-count=16777217", "-keep", "-file=" + File.Path()}),
            "",
            Line("Mismatch at 17777227 character: 1 changed (1 bit)") +
                Summary(18874369, "1 damaged place, 1 changed (1 bit), 0 "
                                  "missing, 0 extra, bit error rate 6.6e-09"),
            0);
}

TEST(KeepExact, AboveSixteenMiBPlacesThirtyThreeBytesApartStayTwo) {
  const std::size_t N = (1 << 24) + 1, P = 1000;
  const std::string M = Noise(N, 4);
  std::string D = M + M.substr(0, P + 100000);
  D[N + P] = Flipped(D[N + P], 0x10);
  D[N + P + 33] = Flipped(D[N + P + 33], 0x01);
  const TempFile File(D);
  ExpectRun(RunProgram({"-count=16777217", "-keep", "-file=" + File.Path()}),
            "",
            Line("Mismatch at 16778217 character: 1 changed (1 bit)") +
                Line("Mismatch at 16778250 character: 1 changed (1 bit)") +
                Summary(16878217, "2 damaged places, 2 changed (2 bits), 0 "
                                  "missing, 0 extra, bit error rate 1.5e-08"),
            0);
}

TEST(KeepExact, PlacesRoundTheHeadLimitAtTheSmallestCounts) {
  // Zeros, just under, at and just over the 32 MiB that a place keeps
  // whole, in a master whose bytes each differ from zero by one bit. Past
  // the limit the place lets its head go and keeps its latest bytes' bits,
  // taken at the master's phase of each byte, which must wrap right at
  // counts of 1 to 3 too. The run a place ends with is one byte at most,
  // E being the nearest length of its phase, and every other byte is
  // changed wherever the run is put.
  const std::size_t Limit = 32 << 20, Before = 600, After = 4096;
  const std::string Master = "\x01\x02\x04";
  for (const std::size_t Count : {1, 2, 3}) {
    const std::string M = Master.substr(0, Count);
    for (const std::size_t L : {Limit - 1, Limit, Limit + 1}) {
      SCOPED_TRACE(std::to_string(Count) + ", " + std::to_string(L));
      const std::size_t Over = L % Count;
      // An odd length at count 2 is one extra byte (a tie goes to the
      // shorter); at count 3 one over is extra, two over one missing.
      const bool Extra = Over == 1, Missing = Over == 2;
      const std::size_t Changed = Extra ? L - 1 : L;
      const std::string C = std::to_string(Changed);
      const TempFile File(Times(M, Before) + std::string(L, '\0') +
                          Times(M, After));
      ExpectRun(RunProgram({"-count=" + std::to_string(Count), "-keep",
                            "-file=" + File.Path()}),
                "",
                Line("Mismatch at 600 character: " + C + " changed (" + C +
                     " bits)" +
                     (Extra     ? ", 1 extra"
                      : Missing ? ", 1 missing"
                                : "")) +
                    Summary(Before + L + After,
                            "1 damaged place, " + C + " changed (" + C +
                                " bits), " + (Missing ? "1" : "0") +
                                " missing, " + (Extra ? "1" : "0") +
                                " extra, bit error rate 1.2e-01"),
                0);
    }
  }
}

} // namespace
