// The verification against the model: the input is a master repeated with
// corruptions, delivered in pieces and perhaps cut off by a failed read,
// all chosen by the fuzzer.
//
// Layout of the fuzzer's bytes: count (2), length (3), piece seed (1),
// failure (4), then the master's bytes, then corruptions of 4 bytes each
// (position 3, xor 1).
#include "FuzzInput.h"
#include "Model.h"
#include "ScriptedStream.h"
#include "platform/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data,
                                      std::size_t Size) {
  using namespace Seqchk::Testing;
  TFuzzInput In{Data, Size};
  const std::uint32_t CountBits = In.Take(2);
  // Mostly small counts; the top bit asks for one around a read request.
  const std::int32_t Count =
      CountBits & 0x8000
          ? static_cast<std::int32_t>(262144 - 8 + (CountBits & 15))
          : static_cast<std::int32_t>(1 + (CountBits & 0x7FFF) % 2048);
  const std::uint32_t LengthBits = In.Take(3);
  // Mostly short inputs, so each run is quick; both top bits ask for one
  // that spans several read requests.
  const std::size_t Length = (LengthBits & 0xC00000) == 0xC00000
                                 ? (LengthBits & 0x3FFFFF) % 800000
                                 : (LengthBits & 0x3FFFFF) % 20000;
  const std::uint32_t Seed = In.Take(1);
  const std::uint32_t FailBits = In.Take(4);

  std::string Master(static_cast<std::size_t>(Count), '\0');
  for (std::size_t I = 0; I < Master.size(); ++I)
    Master[I] = static_cast<char>(In.Pos < Size ? Data[In.Pos++] : I * 37);
  // Doubling, not a piece per repetition: count 1 would cost a loop turn
  // per byte, and every turn is instrumented.
  std::string Input = Master.substr(0, Length);
  while (Input.size() < Length)
    Input.append(Input, 0, std::min(Input.size(), Length - Input.size()));
  while (In.Pos + 4 <= Size && Length > 0) {
    const std::size_t At = In.Take(3) % Length;
    const std::uint32_t Flip = In.Take(1);
    Input[At] = static_cast<char>(static_cast<std::uint8_t>(Input[At]) ^ Flip);
  }
  const std::size_t FailAt = FailBits & 0x80000000
                                 ? (FailBits & 0x7FFFFFFF) % (Length + 1)
                                 : NoFailure;

  auto Random = std::make_shared<std::mt19937>(Seed);
  // Tiny pieces for short inputs only: a read per byte of a long one would
  // spend the fuzzer's time on one input.
  const std::size_t Largest = Seed & 1 && Length < 50000 ? 17 : 300000;
  TScriptedStream Stream(
      Input,
      [Random, Largest] {
        return std::uniform_int_distribution<std::size_t>(1, Largest)(*Random);
      },
      FailAt);
  // As a disk file, read ahead on several threads.
  Stream.Positional = Seed & 2;
  const std::string Expected =
      ModelVerdict(Input, Count, FailAt, Rtl::SysErrorMessage(EIO));
  const std::string Got = Verify(Stream, Count);
  if (Got != Expected) {
    std::fprintf(stderr, "model:  %s\nreal:   %s\n", Expected.c_str(),
                 Got.c_str());
    std::abort();
  }
  return 0;
}
