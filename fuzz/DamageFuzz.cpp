// The damage tracker against the brute-force model: a master repeated with
// damage of every kind, fed in pieces, all chosen by the fuzzer.
//
// Layout of the fuzzer's bytes: count (1), length (2), flags (1: known
// master, piece seed, top bit: small limits), then the master's bytes, then
// edits of 4 bytes each (kind 1, position 2, size or mask 1).
#include "DamageModel.h"
#include "FuzzInput.h"
#include "TrackPlaces.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data,
                                      std::size_t Size) {
  using namespace Seqchk::Testing;
  TFuzzInput In{Data, Size};
  // Small, so that the model's brute force stays quick; now and then a
  // longer master of low variety, whose windows stand at many phases.
  const std::uint32_t CountBits = In.Take(1);
  const std::size_t Count =
      CountBits & 0x80 ? 64 + (CountBits & 0x7F) * 37 : 1 + CountBits % 64;
  const std::size_t Length = Count + In.Take(2) % (Count > 64 ? 8000 : 1500);
  const std::uint32_t Flags = In.Take(1);
  const bool Known = Flags & 1;

  std::string Master(Count, '\0');
  if (Count > 64) {
    // A short pattern (its period rarely divides the count), or zeros
    // with a byte or two of the fuzzer's.
    const std::size_t Period = 1 + In.Take(1) % 12;
    for (std::size_t I = 0; I < Count; ++I)
      Master[I] = Flags & 2 ? static_cast<char>('0' + I % Period) : '\0';
    for (int I = 0; I < 2 && In.Pos + 3 <= Size; ++I)
      Master[In.Take(2) % Count] = static_cast<char>(In.Take(1));
  } else {
    for (std::size_t I = 0; I < Count; ++I)
      // Few distinct values make alike windows and periods likely.
      Master[I] = static_cast<char>(In.Pos < Size ? Data[In.Pos++] % 4 : I);
  }
  std::string Input;
  while (Input.size() < Length)
    Input += Master;
  Input.resize(Length);
  const std::size_t Start = Known ? 0 : Count;
  while (In.Pos + 4 <= Size && Input.size() > Start) {
    const std::uint32_t Kind = In.Take(1) % 4;
    const std::size_t At = Start + In.Take(2) % (Input.size() - Start);
    const std::uint32_t Arg = In.Take(1);
    const std::size_t K = 1 + Arg % 80;
    if (Kind == 0)
      Input[At] =
          static_cast<char>(static_cast<std::uint8_t>(Input[At]) ^ (Arg | 1));
    else if (Kind == 1)
      Input.erase(At, std::min(K, Input.size() - At));
    else if (Kind == 2)
      Input.insert(At, std::string(K, static_cast<char>(Arg)));
    else if (At >= K)
      Input.insert(At, Input.substr(At - K, K));
  }

  std::mt19937 Random(Flags >> 1);
  // Now and then limits of a few hundred bytes, under which the longer
  // places let their heads go.
  const Seqchk::TTrackerLimits Limits =
      Flags & 0x80 ? SmallRepeatedLimits : Seqchk::TTrackerLimits{};
  std::uint64_t Total = 0;
  const std::vector<TModelPlace> Got = TrackPlaces(
      Input, Master, Start, [&] { return std::size_t{1} + Random() % 97; },
      &Total, Limits);
  const std::vector<TModelPlace> Expected =
      ModelPlaces(Input, Master, Start, Limits.HeadLimit);
  if (Got != Expected || Total != Input.size()) {
    std::fprintf(stderr, "count %zu, start %zu\nmodel:\n", Count, Start);
    for (const auto &P : Expected)
      std::fprintf(stderr, "  %s\n", Describe(P).c_str());
    std::fprintf(stderr, "real:\n");
    for (const auto &P : Got)
      std::fprintf(stderr, "  %s\n", Describe(P).c_str());
    std::abort();
  }
  return 0;
}
