// The set of distinct windows of a master of low variety, for the damage
// tracker. On such a master (a 1 and then zeros, a short text repeated)
// one window of the index stands for nearly every phase, and an input that
// agrees with the master for fewer bytes than a window at a time would
// make every lookup try all of its contexts at every offset of its reach:
// this set says at once that most of those offsets cannot agree at all.
#ifndef SEQCHK_SEQCHK_KEEP_WINDOWSET_H
#define SEQCHK_SEQCHK_KEEP_WINDOWSET_H

#include "Bytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Seqchk {

class TWindowSet {
public:
  // The agreement that brings the input back in step, in bytes.
  static constexpr std::size_t WindowSize = 32;
  // A master with more distinct windows than this has variety enough: it
  // gets no set.
  static constexpr std::size_t MostWindows = 4096;

  // The windows of WindowSize bytes at each phase below Period of Master,
  // which is readable for Period + WindowSize - 1 bytes; Built() false
  // where they are more than MostWindows.
  TWindowSet(const unsigned char *Master, std::size_t Period);

  bool Built() const noexcept { return !FBits.empty(); }
  // False when the WindowSize bytes at Window equal no window of the
  // master; true may be a false alarm, which a comparison settles.
  bool MayHold(const unsigned char *Window) const noexcept {
    const auto H =
        static_cast<std::size_t>(HashOf(Window) >> (64 - FilterBits));
    return FBits[H / 64] >> (H % 64) & 1;
  }

private:
  static constexpr unsigned FilterBits = 18;
  // Asked of nearly every input byte while a place is open: a few
  // multiplications, enough to spread a few thousand windows.
  static std::uint64_t HashOf(const unsigned char *W) noexcept {
    const std::uint64_t H = (Load64(W) * 0x9E3779B97F4A7C15u ^
                             Load64(W + 8) * 0xC2B2AE3D27D4EB4Fu) +
                            (Load64(W + 16) * 0x165667B19E3779F9u ^
                             Load64(W + 24) * 0x27D4EB2F165667C5u);
    return H ^ (H >> 29) * 0x9E3779B97F4A7C15u;
  }
  std::vector<std::uint64_t> FBits; // a filter of 2^18 bits, one per hash
};

} // namespace Seqchk

#endif
