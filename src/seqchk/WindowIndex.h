// An index of the master's windows, for the damage tracker: finding where
// the input is back in step costs one lookup per few input bytes, never a
// scan of the master.
#ifndef SEQCHK_SEQCHK_WINDOWINDEX_H
#define SEQCHK_SEQCHK_WINDOWINDEX_H

#include "masters/RepeatedMaster.h"
#include "seqchk/Bytes.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Seqchk {

// An index of the master's windows, so that finding where the input is
// back in step costs one lookup per few input bytes, never a scan of the
// master. A 32-byte stretch of agreement that starts at input offset t
// holds, for each of the Stride offsets t .. t+Stride-1, a window of
// Width = 33 - Stride bytes; one of those offsets is a multiple of Stride.
// So only those input offsets are looked up, and every master window of
// Width bytes is in the index. A master with a shorter period is indexed
// over one period. A period too long for the index has only every
// Sampling-th window in it; every input offset is then looked up with the
// full 32 bytes, and a place may end up to Sampling bytes late.
class TWindowIndex {
public:
  // The agreement that brings the input back in step, in bytes.
  static constexpr std::size_t WindowSize = 32;
  static constexpr std::size_t MaxEntries = std::size_t{1} << 24;

  explicit TWindowIndex(const Masters::TRepeatedMaster &Pattern);

  std::size_t Period() const noexcept { return FPeriod; }
  std::size_t Stride() const noexcept { return FStride; }
  std::size_t Sampling() const noexcept { return FSampling; }

  // Calls Found(Q) for every indexed phase Q whose window equals the
  // Width bytes at Window.
  template <class TFound>
  void Lookup(const unsigned char *Window, TFound &&Found) const {
    const std::uint64_t H = Hash(Window);
    const std::size_t Bit = FilterBit(H);
    if (!(FFilter[Bit / 64] >> (Bit % 64) & 1))
      return;
    const std::uint32_t WantTag = Tag(H);
    const std::size_t B = Bucket(H);
    for (std::uint32_t I = FStart[B]; I < FStart[B + 1]; ++I) {
      const std::uint32_t Entry = FEntries[I];
      if ((Entry >> 24) != WantTag)
        continue;
      const std::size_t Q = (Entry & 0xFFFFFFu) * FSampling;
      if (std::memcmp(Window, FMaster + Q, FWidth) == 0)
        Found(Q);
    }
  }

private:
  // The shortest period of the master that divides its length.
  static std::size_t PeriodOf(const unsigned char *Master, std::size_t N);

  // Of a window of Width bytes: 17, or 32 for a sampled index.
  std::uint64_t Hash(const unsigned char *P) const noexcept {
    const std::uint64_t A = Load64(P), B = Load64(P + 8);
    std::uint64_t H =
        A * 0x9E3779B97F4A7C15u ^ std::rotl(B * 0xC2B2AE3D27D4EB4Fu, 23);
    if (FWidth == 32)
      H ^= std::rotl(Load64(P + 16) * 0x165667B19E3779F9u, 41) ^
           Load64(P + 24) * 0xD6E8FEB86659FD93u;
    else
      H ^= P[16] * 0xD6E8FEB86659FD93u;
    return MixBits(H);
  }
  std::size_t FilterBit(std::uint64_t H) const noexcept {
    return static_cast<std::size_t>((H * 0xD6E8FEB86659FD93u) >> FFilterShift);
  }
  std::size_t Bucket(std::uint64_t H) const noexcept {
    return static_cast<std::size_t>(H >> 20) & FMask;
  }
  static std::uint32_t Tag(std::uint64_t H) noexcept {
    return static_cast<std::uint32_t>(H >> 56);
  }

  const unsigned char *FMaster;
  std::size_t FPeriod = 1;
  std::size_t FSampling = 1;
  std::size_t FStride = 16;
  std::size_t FWidth = 17;
  std::size_t FMask = 0;
  unsigned FFilterShift = 58;
  std::vector<std::uint64_t> FFilter;
  std::vector<std::uint32_t> FStart;
  std::vector<std::uint32_t> FEntries;
};

} // namespace Seqchk

#endif
