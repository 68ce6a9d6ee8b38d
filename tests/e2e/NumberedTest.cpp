// -numbered end to end: seqgen's blocks through a pipe into seqchk, and
// the losses, repeats and late starts a datagram link makes, counted exactly.
#include "EndToEnd.h"

#include <string>
#include <vector>

namespace {

// seqgen's numbered stream, as it writes it.
std::string Generated(const std::vector<std::string> &Args) {
  TRunOptions O;
  O.Program = GeneratorPath();
  const TRunResult R = RunProgram(Args, O);
  // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure the
  // caller still goes on with whatever output there was.
  EXPECT_EQ(R.Status, 0) << R.Err;
  return R.Out;
}

TEST(Numbered, RoundTripsThroughAPipe) {
  // 70000 characters, more than the 65537 of the largest -count below, so the master is long
  // enough for a whole block.
  TempFile Master(Repeated("numbered blocks master file ", 70000));
  // None of the sizes is a multiple of its count, so each stream ends inside a block: 1000 is 62
  // blocks of 16 and 8 characters more. MASTER stands for a path known only at run time.
  const struct {
    std::vector<std::string> Generate, Check;
  } Cases[] = {
      {{"-numbered", "-count=16", "-size=1000"}, {"-numbered", "-count=16"}},
      {{"-numbered", "-count=4096", "-size=300000", "-seed=9"},
       {"-numbered", "-count=4096", "-seed=9"}},
      {{"-numbered", "-count=65537", "-size=200000", "-master=MASTER"},
       {"-numbered", "-count=65537", "-master=MASTER", "-keep"}},
  };
  for (const auto &C : Cases) {
    // Copies, since the table is const and the path has to be put in place of MASTER.
    std::vector<std::string> G = C.Generate, K = C.Check;
    for (auto *Args : {&G, &K})
      for (std::string &A : *Args)
        if (A == "-master=MASTER")
          A = "-master=" + Master.Path();
    const std::string Stream = Generated(G);
    TRunOptions Feed;
    Feed.Feed = FeedBytes(Stream);
    ExpectRun(RunProgram(K, Feed),
              Success(static_cast<long long>(Stream.size())), "", 0);
  }
}

TEST(Numbered, CountsWholeBlocksLostRepeatedAndLate) {
  constexpr std::size_t N = 4096;
  const std::string Clean =
      Generated({"-numbered", "-count=4096", "-size=1M", "-seed=7"});
  // 1M is 256 whole blocks of 4096. The offsets below rest on this size, so a wrong one ends the
  // test here.
  ASSERT_EQ(Clean.size(), 1048576u);
  // Takes out the third block, characters 8192 to 12287.
  std::string Dropped = Clean;
  Dropped.erase(2 * N, N);
  // Puts a copy of the third block right behind it, so the surplus starts at 12288.
  std::string Twice = Clean;
  Twice.insert(3 * N, Clean.substr(2 * N, N));
  // Blocks 5 and 6 change places. At 20480 the checker finds block 5 missing, and at 24576 it
  // turns up as 4096 extra, which makes two places for one swap.
  std::string Swapped = Clean;
  Swapped.replace(5 * N, 2 * N,
                  Clean.substr(6 * N, N) + Clean.substr(5 * N, N));
  // Cuts from the back so that the offsets of earlier cuts stay valid. In the shortened input, cut
  // D lies D * 2100 characters earlier than in the clean stream: D * 50000 + 1000 becomes D *
  // 47900 + 1000, so the second is reported at 48900.
  std::string TenDrops = Clean;
  for (int D = 9; D >= 0; --D)
    TenDrops.erase(static_cast<std::size_t>(D) * 50000 + 1000, 2100);
  const auto Place = [](long long At, const std::string &What) {
    return Line("Mismatch at " + std::to_string(At) + " character: " + What);
  };
  // Total counts the characters that arrived, repeats included. The changed count is fixed at 0
  // because the inputs only lose, repeat or move stretches and alter no character.
  const auto Summary = [](long long Total, int Places, long long Missing,
                          long long Extra) {
    return Line("Checked " + std::to_string(Total) +
                " characters: " + std::to_string(Places) +
                (Places == 1 ? " damaged place" : " damaged places") +
                ", 0 changed (0 bits), " + std::to_string(Missing) +
                " missing, " + std::to_string(Extra) +
                " extra, bit error rate 0.0e+00");
  };
  // What became of the stream's positions: H positions, R received, L
  // lost, O out of order, D duplicated.
  const auto Positions = [](long long H, long long R, long long L, long long O,
                            long long D) {
    // In each case below H is R + L. Characters out of order are part of R, while duplicates are
    // not: the block sent twice gives R = 1048576 and D = 4096, though 1052672 characters arrived.
    return Line("Stream: " + std::to_string(H) + " positions, " +
                std::to_string(R) + " received, " + std::to_string(L) +
                " lost, " + std::to_string(O) + " out of order, " +
                std::to_string(D) + " duplicated");
  };
  constexpr long long All = 1048576;
  std::string TenPlaces;
  for (int D = 0; D < 10; ++D)
    TenPlaces += Place(D * 47900 + 1000, "2100 missing");
  const struct {
    const char *Name;
    std::string Input, Err;
  } Cases[] = {
      {"a block lost", Dropped,
       Place(2 * N, "4096 missing") + Positions(All, All - N, N, 0, 0) +
           Summary(1048576 - N, 1, 4096, 0)},
      {"a block sent twice", Twice,
       Place(3 * N, "4096 extra") + Positions(All, All, 0, 0, N) +
           Summary(1048576 + N, 1, 0, 4096)},
      {"two blocks swapped", Swapped,
       Place(5 * N, "4096 missing") + Place(6 * N, "4096 extra") +
           Positions(All, All, 0, N, 0) + Summary(1048576, 2, 4096, 4096)},
      {"ten drops of 2100 bytes", TenDrops,
       TenPlaces + Positions(All, All - 21000, 21000, 0, 0) +
           Summary(1048576 - 21000, 10, 21000, 0)},
      {"a receiver that joins late", Clean.substr(3000),
       Place(0, "3000 missing") + Positions(All, All - 3000, 3000, 0, 0) +
           Summary(1048576 - 3000, 1, 3000, 0)},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TRunOptions Feed;
    Feed.Feed = FeedBytes(C.Input);
    // With -keep the run goes on past each damaged place. All lines go to standard error, and
    // -status turns the damage into exit status 1.
    ExpectRun(
        RunProgram({"-numbered", "-count=4096", "-seed=7", "-keep", "-status"},
                   Feed),
        "", C.Err, 1);
  }
  // Without -keep: the first difference, as with any known master.
  TRunOptions Feed;
  Feed.Feed = FeedBytes(Dropped);
  ExpectRun(RunProgram({"-numbered", "-count=4096", "-seed=7"}, Feed), "",
            Mismatch(2 * N), 0);
}

TEST(Numbered, Complaints) {
  // Five characters, too few for even the smallest block: -count=16 needs 8 from the master.
  TempFile Short("short");
  TRunOptions Feed;
  Feed.Feed = FeedBytes("x");
  const std::string Invalid = Line("Invalid count specified");
  // 15 is just below the smallest count allowed. 16 passes that check in the next run, which gets
  // as far as the length of the master.
  ExpectRun(RunProgram({"-numbered", "-count=15"}, Feed), "", BadCount, 0);
  ExpectRun(
      RunProgram({"-numbered", "-count=16", "-master=" + Short.Path()}, Feed),
      "", Line("Master file " + Short.Path() + " is shorter than 8 characters"),
      0);
  TRunOptions Gen;
  Gen.Program = GeneratorPath();
  EXPECT_EQ(RunProgram({"-numbered", "-count=15"}, Gen).Err.rfind(Invalid, 0),
            0u);
  const TRunResult Master =
      RunProgram({"-numbered", "-count=4096", "-master=" + Short.Path()}, Gen);
  // A block takes 8 characters fewer from the master than its count, so 4096 asks for 4088.
  EXPECT_EQ(Master.Err, Line("Master file " + Short.Path() +
                             " is shorter than 4088 characters"));
  // seqgen exits with 1 for this complaint, where seqchk without -status exits with 0.
  EXPECT_EQ(Master.Status, 1);
}

} // namespace
