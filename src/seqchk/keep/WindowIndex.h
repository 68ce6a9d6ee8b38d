// An index of the master's windows, for the damage tracker: finding where
// the input is back in step costs one lookup per few input bytes, never a
// scan of the master, and the phases that share a window are taken
// nearest first, so a master whose windows repeat (zeros, text, a short
// pattern whose period does not divide the count) costs no more than a
// random one.
#ifndef SEQCHK_SEQCHK_KEEP_WINDOWINDEX_H
#define SEQCHK_SEQCHK_KEEP_WINDOWINDEX_H

#include "masters/RepeatedMaster.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Seqchk {

// Phases are indexed every Sampling() phases of the master's period (and
// at every one of the last Stride() phases before it wraps), each by its
// window of Width() bytes; the input is looked up at every Stride()-th
// offset. Stride x Sampling <= 33 - Width, and the two share no factor,
// so every agreement of WindowSize bytes between input and master holds,
// at some offset no more than Reach() bytes into it, a looked-up input
// window that equals an indexed master window.
class TWindowIndex {
public:
  // The agreement that brings the input back in step, in bytes.
  static constexpr std::size_t WindowSize = 32;

  explicit TWindowIndex(const Masters::TRepeatedMaster &Pattern);

  // The shortest period of the master that divides its length.
  static std::size_t PeriodOf(const unsigned char *Master, std::size_t N);

  std::size_t Period() const noexcept { return FPeriod; }
  std::size_t Sampling() const noexcept { return FSampling; }
  std::size_t Stride() const noexcept { return FStride; }
  std::size_t Width() const noexcept { return FWidth; }
  std::size_t Reach() const noexcept { return WindowSize - FWidth; }

  // The indexed phases whose window equals the Width() bytes at a window.
  struct TGroup {
    const std::uint32_t *Lo = nullptr, *Hi = nullptr; // sorted by phase
    // In a large bucket, where each run ends, found once (else null).
    const std::uint32_t *const *RunEnds = nullptr;
    bool Empty() const noexcept { return Lo == Hi; }
  };
  TGroup Find(const unsigned char *Window) const {
    return FindHash(HashOf(Window));
  }
  // The same, with the window's hash, which Prefetch has had in advance:
  // a lookup's first access to memory is started before it is needed.
  std::uint64_t HashOf(const unsigned char *Window) const noexcept;
  void Prefetch(std::uint64_t H) const noexcept {
    __builtin_prefetch(FFilter.data() + Word(H));
  }
  // False when no indexed window has the hash H: most lookups end here.
  bool MayHold(std::uint64_t H) const noexcept {
    const std::uint64_t Bits = FilterBits(H);
    return (FFilter[Word(H)] & Bits) == Bits;
  }
  TGroup FindHash(std::uint64_t H) const;

  // The phases of a group fall into runs that share the master's bytes
  // from ContextBefore before them to ContextAfter after them (by their
  // hash, so a run's phases are checked before they are relied on), so an
  // agreement of WindowSize bytes that holds for one phase of a run holds
  // for all of them. Calls Visit(Lo, Hi) for each run, phases sorted, until
  // it returns true; true when it did. A master whose windows repeat has
  // few runs however many phases share a window.
  static constexpr std::size_t ContextBefore = 24;
  static constexpr std::size_t ContextAfter = 40;
  template <class TVisit>
  bool ForEachRun(const TGroup &Group, TVisit &&Visit) const {
    const std::uint32_t *const *Ends = Group.RunEnds;
    for (const std::uint32_t *Lo = Group.Lo; Lo < Group.Hi;) {
      const std::uint32_t *Hi = Ends ? *Ends++ : RunEnd(Lo, Group.Hi);
      if (Visit(Lo, Hi))
        return true;
      Lo = Hi;
    }
    return false;
  }

  // The phase of [Lo, Hi) (sorted) cyclically nearest to Target, the one
  // below on a tie.
  std::size_t NearestIn(const std::uint32_t *Lo, const std::uint32_t *Hi,
                        std::size_t Target) const;

private:
  std::size_t Bucket(std::uint64_t H) const noexcept {
    return static_cast<std::size_t>(H >> 20) & FMask;
  }
  std::size_t Word(std::uint64_t H) const noexcept {
    return FFilter.size() == 1 ? 0
                               : static_cast<std::size_t>(H >> FFilterShift);
  }
  static std::uint64_t FilterBits(std::uint64_t H) noexcept {
    return std::uint64_t{1} << ((H >> 2) & 63) |
           std::uint64_t{1} << ((H >> 8) & 63) |
           std::uint64_t{1} << ((H >> 14) & 63);
  }
  void Sort(std::size_t Bucket) const;
  const unsigned char *Context(std::uint32_t Q) const noexcept;
  std::uint64_t ContextHash(std::uint32_t Q) const noexcept;
  const std::uint32_t *RunEnd(const std::uint32_t *Lo,
                              const std::uint32_t *Hi) const;

  const unsigned char *FMaster;
  std::size_t FPeriod = 1;
  std::size_t FSampling = 1;
  std::size_t FStride = 16;
  std::size_t FWidth = 17;
  std::size_t FMask = 0;
  unsigned FFilterShift = 58;
  std::vector<std::uint64_t> FFilter;
  std::vector<std::uint32_t> FStart; // by bucket, into FEntries
  // Phases by bucket; within a bucket by window, context and phase once
  // the bucket is marked in FSorted, which FindHash sees to.
  mutable std::vector<std::uint32_t> FEntries;
  mutable std::vector<std::uint64_t> FSorted;
  // For the large buckets of a few kinds: each kind's window hash and
  // where its run ends, by bucket.
  struct TKinds {
    std::vector<std::uint64_t> Windows;
    std::vector<const std::uint32_t *> Ends;
  };
  mutable std::unordered_map<std::size_t, TKinds> FKinds;
};

} // namespace Seqchk

#endif
