// Phase arithmetic for a repeated master's candidates.
#ifndef SEQCHK_SEQCHK_KEEP_DAMAGEMATH_H
#define SEQCHK_SEQCHK_KEEP_DAMAGEMATH_H

#include <cstddef>
#include <cstdint>

namespace Seqchk {

// A modulo M in 0 .. M-1, for negative A too.
inline std::int64_t Mod(std::int64_t A, std::size_t M) {
  const auto Signed = static_cast<std::int64_t>(M);
  return (A % Signed + Signed) % Signed;
}

// The phase A places on from Phase, in a master of Length bytes.
inline std::size_t PhasePlus(std::size_t Phase, std::int64_t A,
                             std::size_t Length) {
  return static_cast<std::size_t>(
      Mod(static_cast<std::int64_t>(Phase) + A, Length));
}

// The nearest number to I that is congruent to R modulo M (0 <= R < M),
// the smaller on a tie.
inline std::int64_t NearestCongruent(std::int64_t I, std::int64_t R,
                                     std::int64_t M) {
  const std::int64_t Below = I - Mod(I - R, static_cast<std::size_t>(M));
  return I - Below <= Below + M - I ? Below : Below + M;
}

} // namespace Seqchk

#endif
