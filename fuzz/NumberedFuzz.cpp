// The tracker of numbered blocks against the brute-force model: the
// stream with damage of every kind it is for, fed in pieces, all chosen
// by the fuzzer.
//
// Layout of the fuzzer's bytes: count (1), length (2), flags (1: seed,
// piece seed, top bit: small limits), then edits of 5 bytes each (kind 1,
// position 2, size 2).
#include "FuzzInput.h"
#include "NumberedModel.h"
#include "TrackPlaces.h"
#include "masters/Generator.h"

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
  // Small, so that the model's brute force stays quick; long enough now
  // and then that a block number's last byte is always 0.
  const std::uint32_t CountBits = In.Take(1);
  const std::size_t Count =
      CountBits & 0x80 ? 256 + (CountBits & 0x7F) * 2 : 16 + CountBits % 64;
  const std::size_t Length =
      Count + In.Take(2) % (Count > 100 ? 4 * Count : 40 * Count);
  const std::uint32_t Flags = In.Take(1);
  Masters::TNumberedStream Stream(Count, Flags % 3);
  Masters::FillSeeded(Stream.Master(), Stream.MasterLength(), Flags % 3);
  const std::uint64_t Top = static_cast<std::uint64_t>(INT64_MAX) / Count;
  const auto Bytes = [&](std::uint64_t From, std::size_t N) {
    std::string S(N, '\0');
    Stream.Fill(From, reinterpret_cast<unsigned char *>(S.data()), N);
    return S;
  };
  std::string Input = Bytes(0, Length);
  while (In.Pos + 5 <= Size && !Input.empty()) {
    const std::uint32_t Kind = In.Take(1) % 6;
    const std::size_t At = In.Take(2) % Input.size();
    const std::size_t K = 1 + In.Take(2) % (3 * Count);
    if (Kind == 0)
      Input[At] =
          static_cast<char>(static_cast<std::uint8_t>(Input[At]) ^ (K | 1));
    else if (Kind == 1)
      Input.erase(At, std::min(K, Input.size() - At));
    else if (Kind == 2)
      Input.insert(At, Input.substr(At - std::min(At, K), K));
    else if (Kind == 3)
      Input.insert(At, Bytes(Count * (1 + K), Count));
    else if (Kind == 4)
      Input.erase(0, std::min(K, Input.size()));
    else
      // Up to three blocks from round the last one a jump can reach, the
      // last below 2^63, or the first past it.
      Input.insert(At, Bytes(Count * (Top - 3 + K % 6), K));
  }

  std::mt19937 Random(Flags >> 2);
  // Now and then limits of a few hundred bytes, under which the longer
  // places let their heads go.
  const Seqchk::TTrackerLimits Limits =
      Flags & 0x80 ? SmallNumberedLimits : Seqchk::NumberedLimits;
  std::uint64_t Total = 0;
  const std::vector<TModelPlace> Got = TrackNumbered(
      Input, Stream, [&] { return std::size_t{1} + Random() % 97; }, &Total,
      Limits);
  const std::vector<TModelPlace> Expected =
      NumberedModelPlaces(Input, Stream, Limits.HeadLimit);
  if (Got != Expected || Total != Input.size()) {
    std::fprintf(stderr, "count %zu\nmodel:\n", Count);
    for (const auto &P : Expected)
      std::fprintf(stderr, "  %s\n", Describe(P).c_str());
    std::fprintf(stderr, "real:\n");
    for (const auto &P : Got)
      std::fprintf(stderr, "  %s\n", Describe(P).c_str());
    std::abort();
  }
  return 0;
}
