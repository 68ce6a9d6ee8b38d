// What the input is compared with where it is in step: the stream it
// should be, a byte at input offset O standing at stream position O plus
// a shift (the slips of the damaged places so far). A repeated master and
// the stream of numbered blocks are two such streams.
#ifndef SEQCHK_SEQCHK_CHECK_INSTEP_H
#define SEQCHK_SEQCHK_CHECK_INSTEP_H

#include "masters/NumberedStream.h"
#include "masters/RepeatedMaster.h"

#include <cstddef>
#include <cstdint>

namespace Seqchk {

class TInStep {
public:
  virtual ~TInStep() = default;
  // How many of the Size bytes at Bytes equal the stream from Position on.
  virtual std::size_t Match(const unsigned char *Bytes, std::size_t Size,
                            std::uint64_t Position) const noexcept = 0;
  // Size bytes of the stream from Position on.
  virtual void Fill(std::uint64_t Position, unsigned char *Out,
                    std::size_t Size) const noexcept = 0;
};

// The master over and over: position P stands for phase P mod its length.
class TRepeatedInStep final : public TInStep {
public:
  explicit TRepeatedInStep(const Masters::TRepeatedMaster &Pattern) noexcept
      : FPattern(Pattern) {}
  std::size_t Match(const unsigned char *Bytes, std::size_t Size,
                    std::uint64_t Position) const noexcept override {
    std::size_t Phase = static_cast<std::size_t>(Position % FPattern.Length());
    return FPattern.Match(Bytes, Size, Phase);
  }
  void Fill(std::uint64_t Position, unsigned char *Out,
            std::size_t Size) const noexcept override {
    for (std::size_t I = 0; I < Size; ++I)
      Out[I] = FPattern.Data()[(Position + I) % FPattern.Length()];
  }

private:
  const Masters::TRepeatedMaster &FPattern;
};

class TNumberedInStep final : public TInStep {
public:
  explicit TNumberedInStep(const Masters::TNumberedStream &Stream) noexcept
      : FStream(Stream) {}
  std::size_t Match(const unsigned char *Bytes, std::size_t Size,
                    std::uint64_t Position) const noexcept override {
    return FStream.Match(Bytes, Size, Position);
  }
  void Fill(std::uint64_t Position, unsigned char *Out,
            std::size_t Size) const noexcept override {
    FStream.Fill(Position, Out, Size);
  }

private:
  const Masters::TNumberedStream &FStream;
};

} // namespace Seqchk

#endif
