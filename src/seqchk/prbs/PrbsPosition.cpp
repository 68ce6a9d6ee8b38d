#include "seqchk/prbs/PrbsPosition.h"

namespace Seqchk {

std::optional<std::uint64_t> NearestPrbsBit(const Masters::TPrbsSequence &S,
                                            std::uint64_t State,
                                            std::uint64_t Near,
                                            std::uint64_t Reach) {
  const auto N = static_cast<unsigned>(S.Length);
  const auto M = static_cast<unsigned>(S.Tap);
  const std::uint64_t Mask = (1ull << N) - 1;
  State &= Mask;
  // The register is walked both ways from the guess, one bit at a time:
  // a slip of a few bits is found at once, and nothing is stored.
  const std::uint64_t Start = Masters::PrbsStateAt(S, Near);
  if (Start == State)
    return Near;
  std::uint64_t Ahead = Start, Behind = Start;
  for (std::uint64_t D = 1; D <= Reach; ++D) {
    if (D <= Near) {
      // b[s - 1] = b[s - 1 + n] XOR b[s - 1 + n - m].
      Behind = (Behind << 1 & Mask) |
               ((Behind >> (N - 1) ^ Behind >> (N - 1 - M)) & 1);
      if (Behind == State)
        return Near - D;
    }
    // b[s + n] = b[s] XOR b[s + n - m].
    Ahead = Ahead >> 1 | ((Ahead ^ Ahead >> (N - M)) & 1) << (N - 1);
    if (Ahead == State)
      return Near + D;
  }
  return std::nullopt;
}

} // namespace Seqchk
