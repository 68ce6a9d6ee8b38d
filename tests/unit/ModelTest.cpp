// Thousands of generated inputs, each delivered in random pieces and
// sometimes cut off by a failed read: the real verification must say
// exactly what the model says, every time.
#include "Model.h"
#include "ScriptedStream.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Seqchk::Testing;
using TRandom = std::mt19937_64;

std::size_t Uniform(TRandom &R, std::size_t Low, std::size_t High) {
  return std::uniform_int_distribution<std::size_t>(Low, High)(R);
}

template <class T> T Pick(TRandom &R, std::initializer_list<T> Choices) {
  return *(Choices.begin() + Uniform(R, 0, Choices.size() - 1));
}

constexpr std::size_t K256 = 256 * 1024; // the size of one read request

struct TCase {
  std::int32_t Count = 1;
  std::string Input;
  std::vector<std::size_t> Corrupted;
  std::size_t FailAt = NoFailure;
  std::string PieceMode;

  std::string Describe() const {
    std::ostringstream Text;
    Text << "count " << Count << ", length " << Input.size() << ", pieces "
         << PieceMode << ", fail at "
         << (FailAt == NoFailure ? std::string("never")
                                 : std::to_string(FailAt))
         << ", corrupted at";
    for (std::size_t At : Corrupted)
      Text << ' ' << At;
    return Text.str();
  }
};

std::int32_t DrawCount(TRandom &R) {
  const std::size_t Kind = Uniform(R, 0, 99);
  if (Kind < 60)
    return static_cast<std::int32_t>(Uniform(R, 1, 16));
  if (Kind < 85)
    return static_cast<std::int32_t>(Uniform(R, 17, 3000));
  if (Kind < 95)
    return Pick<std::int32_t>(R, {4095, 4096, 4097, 16383, 16384, 16385});
  return Pick<std::int32_t>(R, {65536, 262143, 262144, 262145, 300001});
}

std::size_t DrawLength(TRandom &R, std::size_t Count) {
  // Whole repetitions and a little more or less, up to a few hundred KiB.
  const std::size_t MaxBlocks = std::max<std::size_t>(1, 600000 / Count);
  const std::size_t Blocks =
      Uniform(R, 0, std::min<std::size_t>(MaxBlocks, 4000));
  const std::size_t Whole = Blocks * Count;
  switch (Uniform(R, 0, 3)) {
  case 0:
    return Whole == 0 ? 0 : Whole - 1;
  case 1:
    return Whole;
  case 2:
    return Whole + 1;
  default:
    return Whole + Uniform(R, 0, Count - 1);
  }
}

std::size_t DrawPlace(TRandom &R, std::size_t Count, std::size_t Length) {
  const std::size_t Blocks = Length / Count;
  switch (Uniform(R, 0, 4)) {
  case 0: // first byte of a block
    return Uniform(R, 0, Blocks == 0 ? 0 : Blocks - 1) * Count;
  case 1: // last byte of a block
    return Blocks == 0 ? Length - 1
                       : Uniform(R, 0, Blocks - 1) * Count + Count - 1;
  case 2: // inside the master
    return Uniform(R, 0, std::min(Count, Length) - 1);
  case 3: // in the tail
    return Uniform(R, Blocks * Count == Length ? Length - 1 : Blocks * Count,
                   Length - 1);
  default:
    return Uniform(R, 0, Length - 1);
  }
}

TCase Generate(TRandom &R) {
  TCase C;
  C.Count = DrawCount(R);
  const std::size_t Count = static_cast<std::size_t>(C.Count);
  std::string Master(Count, '\0');
  for (char &Byte : Master)
    Byte = static_cast<char>(Uniform(R, 0, 255)); // every byte value
  const std::size_t Length = DrawLength(R, Count);
  C.Input.reserve(Length);
  while (C.Input.size() < Length)
    C.Input += Master.substr(0, Length - C.Input.size());

  const std::size_t Corruptions =
      Length == 0 ? 0 : Pick<std::size_t>(R, {0, 0, 1, 1, 2, 5});
  for (std::size_t I = 0; I < Corruptions; ++I) {
    const std::size_t At = DrawPlace(R, Count, Length);
    C.Input[At] = static_cast<char>(C.Input[At] ^ Uniform(R, 1, 255));
    C.Corrupted.push_back(At);
  }
  if (Uniform(R, 0, 3) == 0) {
    // A failed read, often at a block edge or at the very end.
    C.FailAt = Pick<int>(R, {0, 1, 2}) == 0
                   ? Length
                   : std::min(Length, Uniform(R, 0, Length / Count) * Count +
                                          Pick<std::size_t>(R, {0, 1}));
    if (Uniform(R, 0, 1) == 0)
      C.FailAt = Uniform(R, 0, Length);
  }
  C.PieceMode =
      Length <= 20000
          ? Pick<const char *>(
                R, {"1", "small", "random", "edge", "whole", "mixed"})
          : Pick<const char *>(R, {"random", "edge", "whole", "mixed"});
  return C;
}

TScriptedStream::TPieces Pieces(const std::string &Mode,
                                std::shared_ptr<TRandom> R) {
  const auto Draw = [R](const std::string &Kind) -> std::size_t {
    if (Kind == "1")
      return 1;
    if (Kind == "small")
      return Uniform(*R, 1, 16);
    if (Kind == "random")
      return Uniform(*R, 1, 70000);
    if (Kind == "edge") // around the request size, so pieces straddle it
      return Pick<std::size_t>(*R, {K256 - 1, K256, K256 + 1, 4095, 4097});
    return SIZE_MAX;
  };
  if (Mode != "mixed")
    return [Draw, Mode] { return Draw(Mode); };
  return [Draw, R] {
    return Draw(
        Pick<const char *>(*R, {"1", "small", "random", "edge", "whole"}));
  };
}

TEST(Model, VerificationAgreesWithTheModelOnGeneratedCases) {
  constexpr int Cases = 6000;
  constexpr unsigned ReadThreads[] = {1, 2, 3, 8};
  TRandom R(20261222);
  const std::string Reason = Rtl::SysErrorMessage(EIO);
  int Disagreements = 0;
  std::size_t Bytes = 0;
  int Failures = 0, Mismatches = 0, Successes = 0, Shorts = 0;
  for (int I = 0; I < Cases && Disagreements < 5; ++I) {
    const TCase C = Generate(R);
    TScriptedStream Stream(
        C.Input, Pieces(C.PieceMode, std::make_shared<TRandom>(R())), C.FailAt);
    // Every other case as a disk file, read ahead on one thread, two, an
    // odd number or more than the chunks a small file has, in turn.
    Stream.Positional = I % 2 == 1;
    const unsigned Threads = Stream.Positional ? ReadThreads[I / 2 % 4] : 0;
    const std::string Expected =
        ModelVerdict(C.Input, C.Count, C.FailAt, Reason);
    const std::string Got = Verify(Stream, C.Count, Threads);
    if (Got != Expected) {
      ++Disagreements;
      ADD_FAILURE() << "case " << I << ": " << C.Describe()
                    << (Threads ? ", read on " + std::to_string(Threads) +
                                      " threads"
                                : std::string())
                    << "\n  model: " << Expected << "\n  real:  " << Got;
    }
    Bytes += C.Input.size();
    Failures += Expected.find("Failed to read input") != std::string::npos;
    Mismatches += Expected.find("Mismatch") != std::string::npos;
    Shorts += Expected.find("master sequence") != std::string::npos;
    Successes += Expected.rfind("out: ", 0) == 0;
  }
  // Every kind of outcome must have been tried, or the generator is broken.
  EXPECT_GT(Failures, Cases / 20);
  EXPECT_GT(Mismatches, Cases / 5);
  EXPECT_GT(Shorts, Cases / 100);
  EXPECT_GT(Successes, Cases / 5);
  std::cout << "[ model    ] " << Cases << " cases, " << Bytes
            << " bytes: " << Successes << " successes, " << Mismatches
            << " mismatches, " << Shorts << " short masters, " << Failures
            << " read failures\n";
}

} // namespace
