// A master repeated, as an expected stream. It has no start: position P
// is phase P mod the master's length, P read as a signed number, so an
// input that goes back past where the check began still has a position.
#ifndef SEQCHK_MASTERS_REPEATEDSTREAM_H
#define SEQCHK_MASTERS_REPEATEDSTREAM_H

#include "masters/ExpectedStream.h"
#include "masters/RepeatedMaster.h"

#include <algorithm>
#include <cstring>

namespace Masters {

class TRepeatedStream final : public TExpectedStream {
public:
  // Pattern must outlive the stream.
  explicit TRepeatedStream(const TRepeatedMaster &Pattern) noexcept
      : FPattern(Pattern) {}

  const TRepeatedMaster &Pattern() const noexcept { return FPattern; }

  // The master's phase at Position.
  std::size_t PhaseOf(std::uint64_t Position) const noexcept {
    const auto N = static_cast<std::int64_t>(FPattern.Length());
    const std::int64_t R = static_cast<std::int64_t>(Position) % N;
    return static_cast<std::size_t>(R < 0 ? R + N : R);
  }

  std::size_t Match(const unsigned char *Bytes, std::size_t Size,
                    std::uint64_t Position) const noexcept override {
    std::size_t Phase = PhaseOf(Position);
    return FPattern.Match(Bytes, Size, Phase);
  }
  void Fill(std::uint64_t Position, unsigned char *Out,
            std::size_t Size) const noexcept override {
    std::size_t Phase = PhaseOf(Position);
    while (Size > 0) {
      const std::size_t Part = std::min(Size, FPattern.Span() - Phase);
      std::memcpy(Out, FPattern.Data() + Phase, Part);
      Out += Part;
      Size -= Part;
      Phase = (Phase + Part) % FPattern.Length();
    }
  }
  unsigned char Byte(std::uint64_t Position) const noexcept override {
    return FPattern.Data()[PhaseOf(Position)];
  }
  const unsigned char *InPlace(std::uint64_t Position,
                               std::size_t Size) const noexcept override {
    const std::size_t Phase = PhaseOf(Position);
    return Size <= FPattern.Held() - Phase ? FPattern.Data() + Phase : nullptr;
  }

private:
  const TRepeatedMaster &FPattern;
};

} // namespace Masters

#endif
