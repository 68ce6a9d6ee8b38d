// The damaged places of an input against the stream of numbered blocks, by
// their plainest definition: brute force over every end offset O2 and
// every position Q that the two rules allow (a: the blocks around where
// the input was; b: the block whose number the input shows, matched for
// a whole block and the next number, for every block below 2^63), and
// over every spot for a missing or extra run.
#ifndef SEQCHK_TESTS_NUMBEREDMODEL_H
#define SEQCHK_TESTS_NUMBEREDMODEL_H

#include "DamageModel.h"
#include "masters/NumberedStream.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Seqchk::Testing {

inline std::vector<TModelPlace>
NumberedModelPlaces(const std::string &Input,
                    const Masters::TNumberedStream &Stream,
                    std::uint64_t HeadLimit = NoHeadLimit) {
  const std::uint64_t N = Stream.Count();
  const auto T = static_cast<std::int64_t>(Input.size());
  // E and every count are signed 64-bit numbers: none may pass this.
  constexpr auto Most = static_cast<std::uint64_t>(INT64_MAX);
  const auto X = [&](std::int64_t I) {
    return static_cast<unsigned char>(Input[static_cast<std::size_t>(I)]);
  };
  // Positions are unsigned: the input may go on in step past 2^63, into
  // the blocks after the last one a jump can reach.
  const auto St = [&](std::uint64_t Q) { return Stream.Byte(Q); };
  // The input from Try equals the stream from Q for Size bytes.
  const auto Equal = [&](std::int64_t Try, std::uint64_t Q, std::int64_t Size) {
    for (std::int64_t J = 0; J < Size; ++J)
      if (X(Try + J) != St(Q + static_cast<std::uint64_t>(J)))
        return false;
    return true;
  };
  std::vector<TModelPlace> Places;
  std::int64_t Pos = 0;
  std::uint64_t S = 0;
  while (Pos < T) {
    if (X(Pos) == St(S)) {
      ++Pos;
      ++S;
      continue;
    }
    const std::int64_t O = Pos;
    const std::uint64_t P = S, Block = P / N;
    std::int64_t O2 = T;
    std::vector<std::uint64_t> Qs;
    for (std::int64_t Try = O; Try + 32 <= T && Qs.empty(); ++Try) {
      // (a) the blocks around P.
      for (std::uint64_t Q = Block > 0 ? (Block - 1) * N : 0;
           Q < (Block + 2) * N; ++Q)
        if (Equal(Try, Q, 32))
          Qs.push_back(Q);
      // (b) the start of the block whose number is read at Try, through
      // the block and the next number, or to the end of the input; only a
      // block below 2^63, and not so far back that the extra bytes,
      // P + I - Q, would pass the most a count may be.
      std::uint64_t K = 0;
      for (int J = 7; J >= 0; --J)
        K = K << 8 | X(Try + J);
      const auto In = static_cast<std::uint64_t>(Try - O);
      if (K <= Most / N && !(P > K * N && P - K * N + In > Most)) {
        const std::uint64_t Q = K * N;
        // Never fewer than the 32 bytes that end any place.
        const std::int64_t Need = std::min(
            std::max<std::int64_t>(32, static_cast<std::int64_t>(N) + 8),
            T - Try);
        if (Need >= 32 && Equal(Try, Q, Need) &&
            std::find(Qs.begin(), Qs.end(), Q) == Qs.end())
          Qs.push_back(Q);
      }
      if (!Qs.empty())
        O2 = Try;
    }
    const std::int64_t I = O2 - O;
    std::int64_t E = I;
    bool First = true;
    for (const std::uint64_t Q : Qs) {
      const std::int64_t C = Q >= P ? static_cast<std::int64_t>(Q - P)
                                    : -static_cast<std::int64_t>(P - Q);
      const std::int64_t Dc = C > I ? C - I : I - C;
      const std::int64_t De = E > I ? E - I : I - E;
      if (First || Dc < De || (Dc == De && C < E))
        E = C;
      First = false;
    }
    // The place's bytes stand for the stream from P on.
    const auto From = [&](std::int64_t J) {
      return St(P + static_cast<std::uint64_t>(J));
    };
    Places.push_back(ModelPlace(O, I, E, 0, X, From, HeadLimit));
    Pos = O2;
    S = P + static_cast<std::uint64_t>(E);
  }
  return Places;
}

} // namespace Seqchk::Testing

#endif
